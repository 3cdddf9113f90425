// A loopback HTTP server with canned answers for the update tests: answers that pv-devserver
// never gives (a malformed offer, an archive a byte short), replaceable between steps, and a
// record of what was asked. Sets PV_SERVER to itself while it lives.
#pragma once

#include <QString>

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CannedServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };
    struct Request {
        std::string path;
        std::multimap<std::string, std::string> query;
    };

    CannedServer();
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    // The answer to GET path from now on; other paths get 404.
    void answer(const std::string& path, Answer answer);
    std::vector<Request> requests() const;
    size_t requestsFor(const std::string& path) const;
    const QString& url() const { return url_; }

private:
    httplib::Server server_;
    std::thread thread_;
    QString url_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
};
