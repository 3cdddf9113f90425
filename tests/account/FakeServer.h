// A loopback HTTP server with canned answers, for the answers pv-devserver never gives (an HTML
// error page, a success without a token) and to see exactly what the client sent.
#pragma once

#include <QString>

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };
    struct Request {
        std::string method, path, body;
        httplib::Headers headers;
    };

    FakeServer(); // listening, with PV_SERVER pointed at it
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // The answer to requests whose path matches pathPattern (a regular expression); unmatched
    // requests get a 404 with a message.
    void answer(const std::string& method, const std::string& pathPattern, Answer answer);
    std::vector<Request> requests() const;
    const QString& url() const { return url_; }

private:
    void serve(const httplib::Request& req, httplib::Response& res);

    struct Rule {
        std::string method, pattern;
        Answer answer;
    };
    httplib::Server server_;
    std::thread thread_;
    QString url_;
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<Request> requests_;
};
