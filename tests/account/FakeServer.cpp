/*
 * Runs an HTTP server on its own thread, which records what it is sent and answers from a list of
 * rules. The constructor returns once the server is running and PV_SERVER names it; the destructor
 * unsets the variable, then stops and joins the thread. The test adds rules and reads requests
 * while the server thread is in serve, so one mutex guards both lists.
 */
#include "FakeServer.h"

#include <chrono>
#include <regex>

FakeServer::FakeServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.set_keep_alive_max_count(1); // so stop() does not wait out an idle connection
    // Binding before the thread starts makes the port known for url_.
    const int port = server_.bind_to_any_port("127.0.0.1");
    url_ = QString("http://127.0.0.1:%1").arg(port);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, which would leave the thread in
    // accept() for good.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qputenv("PV_SERVER", url_.toUtf8());
}

FakeServer::~FakeServer() {
    qunsetenv("PV_SERVER");
    server_.stop();
    thread_.join();
}

void FakeServer::answer(const std::string& method, const std::string& pathPattern, Answer answer) {
    std::lock_guard lock(mutex_);
    rules_.push_back({method, pathPattern, std::move(answer)});
}

std::vector<FakeServer::Request> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeServer::serve(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    requests_.push_back({req.method, req.path, req.body, req.headers});
    // The first matching rule wins, so a later one for the same path is not reached. The pattern
    // must match the whole path.
    for (const Rule& rule : rules_) {
        if (rule.method == req.method && std::regex_match(req.path, std::regex(rule.pattern))) {
            res.status = rule.answer.status;
            res.set_content(rule.answer.body, rule.answer.type);
            return;
        }
    }
    res.status = 404;
    res.set_content(R"({"message":"fake: nothing canned here"})", "application/json");
}
