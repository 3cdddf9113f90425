/*
 * Runs an HTTP server on its own thread and answers each GET or POST from a list of rules that the
 * test can change while it runs. Requests are recorded before a rule is looked up, so unmatched
 * ones are in the record too. The server's threads and the test share the rules and the record, so
 * both are touched only under the mutex.
 */
#include "CannedServer.h"

#include <chrono>

using namespace Qt::StringLiterals;

CannedServer::CannedServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.set_keep_alive_max_count(1); // so stop() does not wait out an idle connection
    // Bound before the thread starts, so the port is known here.
    const int port = server_.bind_to_any_port("127.0.0.1");
    url_ = u"http://127.0.0.1:%1"_s.arg(port);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, which would leave the thread in
    // accept() for good.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    serverSetting_.emplace("PV_SERVER", url_.toUtf8());
}

CannedServer::~CannedServer() {
    server_.stop();
    // The thread uses server_, so it must have ended before the members are destroyed.
    thread_.join();
}

void CannedServer::answer(const std::string& method, const std::string& pathPattern,
                          Answer answer) {
    std::lock_guard lock(mutex_);
    for (Rule& rule : rules_) {
        if (rule.method == method && rule.pattern == pathPattern) {
            // Replaced in place, so the rule keeps its position in the search order.
            rule.answer = std::move(answer);
            return;
        }
    }
    rules_.push_back({method, pathPattern, std::regex(pathPattern), std::move(answer)});
}

std::vector<CannedServer::Request> CannedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t CannedServer::requestsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Request& r : requests_) n += r.path == path;
    return n;
}

void CannedServer::serve(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    requests_.push_back(
        {req.method, req.path, {req.params.begin(), req.params.end()}, req.body, req.headers});
    for (const Rule& rule : rules_) {
        // The whole path must match: "/a" does not answer "/a/b".
        if (rule.method == req.method && std::regex_match(req.path, rule.path)) {
            res.status = rule.answer.status;
            res.set_content(rule.answer.body, rule.answer.type);
            for (const auto& [name, value] : rule.answer.headers) res.set_header(name, value);
            return;
        }
    }
    res.status = 404;
    res.set_content(R"({"message":"nothing canned here"})", "application/json");
}
