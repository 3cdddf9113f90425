// pv-devserver: the account and update server for development and tests, on this machine only.
// It listens on 127.0.0.1 and prints its address as the first line, so a test can start it on
// port 0 and read where it went.
#include "AccountApi.h"
#include "Accounts.h"
#include "Answer.h"
#include "Releases.h"

#include <QCoreApplication>
#include <QStringList>

#include <sodium.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The defaults named here are those of Options; a change to one needs the same change in the
// other.
const char usage[] =
    "usage: pv-devserver [--port N] [--user EMAIL:PASSWORD]... [--state FILE] [--releases DIR]\n"
    "                    [--token-ttl SECONDS]\n"
    "  --port N         port on 127.0.0.1 (default 8750; 0 picks a free one)\n"
    "  --user E:P       an account; may be repeated (kept hashed, also in the state file)\n"
    "  --state FILE     keep accounts, sessions, drives and statistics in this JSON file\n"
    "  --releases DIR   offer the releases described by DIR/*.json\n"
    "  --token-ttl S    how long a session lasts (default 86400)\n";

// users keeps the EMAIL:PASSWORD arguments whole; main splits them once the accounts are loaded.
struct Options {
    int port = 8750;
    QStringList users;
    QString stateFile;
    QString releases;
    qint64 tokenLifetime = 86400;
};

// Each option takes exactly one value, so the arguments are read in pairs after the program name.
// A lone last word, such as --help, therefore fails and brings up the usage text.
bool parse(const QStringList& args, Options& options) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size()) return false;
        const QString value = args[++i];
        bool ok = true;
        if (arg == u"--port"_s) {
            // toInt gives 0 for text that is no number, and 0 is a valid choice here, so ok has to
            // be kept alongside the range test.
            options.port = value.toInt(&ok);
            ok = ok && options.port >= 0 && options.port <= 65535;
        } else if (arg == u"--user"_s) {
            // The colon must not come first, so the email has at least one character.
            ok = value.indexOf(u':') > 0;
            options.users << value;
        } else if (arg == u"--state"_s) {
            options.stateFile = value;
        } else if (arg == u"--releases"_s) {
            options.releases = value;
        } else if (arg == u"--token-ttl"_s) {
            options.tokenLifetime = value.toLongLong(&ok);
            ok = ok && options.tokenLifetime > 0;
        } else {
            return false;
        }
        if (!ok) return false;
    }
    return true;
}

void install(httplib::Server& server) {
    server.set_payload_max_length(1 << 20);
    // One request per connection: an idle kept-alive connection would hold a worker, and with
    // it a clean stop, for the whole keep-alive time-out. On loopback reconnecting costs nothing.
    server.set_keep_alive_max_count(1);
    // Requests are logged to stderr because stdout carries the address that a test reads.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib calls this for any error status, also those set by answerMessage. A body that is
        // already there stays, so the handlers' own sentences reach the client.
        if (!res.body.empty()) return;
        answerMessage(res, res.status,
                      res.status == 404   ? u"There is nothing at that address."_s
                      : res.status == 413 ? u"That request is too large."_s
                                          : u"The server could not answer that request."_s);
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            // The client gets this fixed sentence; what the exception said is not passed on.
            answerMessage(res, 500, u"The server could not answer that request."_s);
        });
}

// SIGINT and SIGTERM stop the server cleanly, so a state file is never left half written.
void stopOnSignals(httplib::Server& server) {
    // Threads inherit the signal mask of the one that starts them. Blocking must therefore come
    // before the server starts its workers, or a signal could end the process through one of them
    // instead of waiting for sigwait.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, &server] {
        int signal = 0;
        sigwait(&set, &signal);
        // This runs in an ordinary thread, not in a signal handler, so it is free to call
        // functions that a handler may not.
        server.stop();
    }).detach();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // A result of 1 means libsodium was already started, so only a negative one is a failure. It
    // comes before addUser, which hashes passwords.
    if (sodium_init() < 0) {
        std::fputs("pv-devserver: libsodium could not start\n", stderr);
        return 1;
    }
    // Set before Accounts can create anything: a file asked for with mode 0666 then gets 0600.
    umask(077); // the state file holds the drives' upload keys

    Accounts accounts(options.stateFile, options.tokenLifetime);
    QString error;
    // Loading comes before the --user accounts, so a password on the command line replaces the one
    // stored for the same email.
    if (!accounts.load(error)) {
        std::fprintf(stderr, "pv-devserver: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString& user : options.users) {
        const qsizetype colon = user.indexOf(u':');
        accounts.addUser(user.left(colon), user.mid(colon + 1));
    }

    httplib::Server server;
    stopOnSignals(server);
    install(server);
    const char* host = "127.0.0.1";
    // The two bind calls report differently, one with a port and one with a bool. Both are brought
    // to a port number, or -1 on failure, for the single test below.
    const int port = options.port == 0
                         ? server.bind_to_any_port(host)
                         : (server.bind_to_port(host, options.port) ? options.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "pv-devserver: cannot listen on %s:%d\n", host, options.port);
        return 1;
    }
    // With --port 0 the number is known only after binding, so the address and the routes that
    // need it come after that and before listening.
    const QString baseUrl = u"http://%1:%2"_s.arg(QLatin1StringView(host)).arg(port);
    AccountApi::install(server, accounts, baseUrl);
    Releases::install(server, options.releases, baseUrl);

    std::printf("%s\n", qPrintable(baseUrl));
    // Into a pipe stdout is fully buffered; without the flush a waiting test would not see the
    // address while the server runs.
    std::fflush(stdout);
    if (accounts.userCount() == 0)
        std::fputs("pv-devserver: no accounts yet; add one with --user EMAIL:PASSWORD\n", stderr);
    // Blocks until stop() is called from the signal thread, then returns true, which makes a stop
    // by signal exit with 0.
    return server.listen_after_bind() ? 0 : 1;
}
