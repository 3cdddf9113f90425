// A loopback HTTP server with canned answers, for the answers pv-devserver never gives (an HTML
// error page, a malformed offer, an archive a byte short), replaceable between steps, and a
// record of exactly what the client sent. Points PV_SERVER at itself while it lives.
#pragma once

#include "EnvironmentGuard.h"

#include <QString>

#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

class CannedServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string type = "application/json";
        httplib::Headers headers = {}; // more of them, such as a redirect's Location
    };
    struct Request {
        std::string method, path;
        std::multimap<std::string, std::string> query;
        std::string body;
        httplib::Headers headers;
    };

    CannedServer(); // listening, with PV_SERVER pointed at it until it is gone
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    // The answer from now on to method requests whose whole path matches pathPattern (a regular
    // expression); it replaces the answer given earlier for the same method and pattern. The
    // first matching rule answers; unmatched requests get a 404 with a message.
    void answer(const std::string& method, const std::string& pathPattern, Answer answer);
    std::vector<Request> requests() const;
    size_t requestsFor(const std::string& path) const;
    const QString& url() const { return url_; }

private:
    void serve(const httplib::Request& req, httplib::Response& res);

    struct Rule {
        std::string method, pattern;
        std::regex path;
        Answer answer;
    };
    httplib::Server server_;
    std::thread thread_;
    QString url_;
    std::optional<EnvironmentGuard> serverSetting_;
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<Request> requests_;
};
