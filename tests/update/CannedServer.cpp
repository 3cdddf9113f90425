/*
 * Answers GET requests on a loopback port with what the test has prepared, and points PV_SERVER at
 * itself while it lives. The handler runs on the server's side, recording the request and looking
 * up its path, while the test adds answers and reads the record; mutex_ guards both containers. A
 * path without an answer is recorded too and gets a 404.
 */
#include "CannedServer.h"

#include <chrono>

CannedServer::CannedServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        requests_.push_back({req.path, {req.params.begin(), req.params.end()}});
        const auto found = answers_.find(req.path);
        if (found == answers_.end()) {
            res.status = 404;
            res.set_content(R"({"message":"nothing here"})", "application/json");
            return;
        }
        res.status = found->second.status;
        res.set_content(found->second.body, found->second.type);
    });
    server_.set_keep_alive_max_count(1); // stop() then never waits out an idle connection
    // Bound before the thread starts, so the port is known for the URL.
    const int port = server_.bind_to_any_port("127.0.0.1");
    url_ = QString("http://127.0.0.1:%1").arg(port);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, which would leave the thread in
    // accept() for good.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qputenv("PV_SERVER", url_.toUtf8());
}

CannedServer::~CannedServer() {
    qunsetenv("PV_SERVER");
    server_.stop();
    // Returns only once stop() has ended the listening loop.
    thread_.join();
}

void CannedServer::answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::vector<CannedServer::Request> CannedServer::requests() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so later requests do not change it.
    return requests_;
}

size_t CannedServer::requestsFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Request& r : requests_) n += r.path == path;
    return n;
}
