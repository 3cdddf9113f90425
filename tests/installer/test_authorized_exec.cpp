// The privileged launch with PV_ELEVATE acting out the password dialog: dismissed, refused,
// granted; and the channel as the tool sees it.
#include "EnvironmentGuard.h"

#include <pv_core.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Shell scripts play both the elevation helper and the tool, so every outcome is decided by a
// script's exit code and output, with no real password prompt.
class AuthorizedExec : public ::testing::Test {
protected:
    // An executable shell script in the test's folder.
    std::string script(const QString& name, const QByteArray& body) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body + "\n");
        // Closed before any launch, because Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path.toStdString();
    }

    void elevateWith(const std::string& tool) { elevate_.set(QByteArray::fromStdString(tool)); }

    // Reads until end of file, which comes once the tool's side is closed, then closes the
    // channel, so the caller must not touch it again.
    std::vector<std::string> readAll(FILE* channel) {
        std::vector<std::string> lines;
        char buf[1024];
        while (std::fgets(buf, sizeof buf, channel)) lines.emplace_back(buf);
        std::fclose(channel);
        return lines;
    }

    QTemporaryDir dir_;
    EnvironmentGuard elevate_{"PV_ELEVATE", std::nullopt};
};

TEST_F(AuthorizedExec, DismissedAndRefusedDialogsStartNothing) {
    // $0 is the script's own path, so a run would leave tool.ran beside it; the check after the
    // loop relies on that mark.
    const std::string tool = script(u"tool"_s, "echo HELLO; touch \"$0.ran\"");
    struct Case {
        QByteArray elevate;
        int32_t status;
    } cases[] = {
        {"exit 126", PV_AUTH_CANCELED},
        {"echo 'Not authorized' >&2; exit 127", PV_AUTH_DENIED},
        {"exit 1", PV_AUTH_DENIED},
        {"exit 0", PV_AUTH_DENIED}, // ended without the tool's first line
    };
    for (const Case& c : cases) {
        elevateWith(script(u"elevate"_s, c.elevate));
        // A non-null marker that is compared but not dereferenced: it tells a channel left alone
        // from one that was set to null.
        FILE* channel = reinterpret_cast<FILE*>(0x1);
        EXPECT_EQ(pv_authorized_exec(tool.c_str(), "a", "b", &channel), c.status)
            << c.elevate.constData();
        EXPECT_EQ(channel, reinterpret_cast<FILE*>(0x1)) << "the channel is left alone";
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tool) + u".ran"_s));
    // A helper that cannot be started at all is a tool failure, distinct from a helper that ran
    // and refused.
    elevateWith(dir_.filePath(u"no-such-elevate"_s).toStdString());
    FILE* channel = nullptr;
    EXPECT_EQ(pv_authorized_exec(tool.c_str(), "a", "b", &channel), PV_AUTH_TOOL_FAILED);
    EXPECT_EQ(pv_authorized_exec(nullptr, "a", "b", &channel), PV_AUTH_INVALID_POINTER);
    EXPECT_EQ(pv_authorized_exec(tool.c_str(), "a", "b", nullptr), PV_AUTH_INVALID_POINTER);
}

TEST_F(AuthorizedExec, AGrantedLaunchHandsOverTheToolsOutput) {
    // exec replaces the helper's shell with the tool, which inherits its standard input and output
    // directly.
    elevateWith(script(u"elevate"_s, "exec \"$@\""));
    const std::string tool = script(
        u"tool"_s,
        "echo HELLO; echo \"P 1 2\"; printf 'args %s|%s|%s\\n' \"$#\" \"$1\" \"$2\"; echo DONE");
    FILE* channel = nullptr;
    ASSERT_EQ(pv_authorized_exec(tool.c_str(), "/images/with space.img.gz", "/dev/sdb", &channel),
              PV_AUTH_OK);
    ASSERT_NE(channel, nullptr);
    // HELLO is absent because the launch consumes that first line as proof of the start. The count
    // of 2 shows that the path with a space arrived as one argument.
    EXPECT_EQ(readAll(channel),
              (std::vector<std::string>{"P 1 2\n", "args 2|/images/with space.img.gz|/dev/sdb\n",
                                        "DONE\n"}));
}

TEST_F(AuthorizedExec, ClosingTheChannelTellsTheToolItsParentWent) {
    elevateWith(script(u"elevate"_s, "exec \"$@\""));
    const QString mark = dir_.filePath(u"gone"_s);
    // cat blocks until its standard input ends, so the mark named by $1 appears only after the
    // parent closes the channel.
    const std::string tool = script(u"tool"_s, "echo HELLO; cat >/dev/null; touch \"$1\"");
    FILE* channel = nullptr;
    ASSERT_EQ(pv_authorized_exec(tool.c_str(), mark.toUtf8().constData(), "x", &channel),
              PV_AUTH_OK);
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(mark)) << "the tool waits while its parent listens";
    std::fclose(channel);
    QElapsedTimer timer;
    // The mark is made by another process some time after fclose returns, so it is polled for up
    // to 5 seconds.
    timer.start();
    while (!QFile::exists(mark) && timer.elapsed() < 5000) QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(mark));
}

TEST_F(AuthorizedExec, AsRootTheToolRunsDirectly) {
    if (geteuid() != 0) GTEST_SKIP() << "not root: the launch would ask pkexec";
    const std::string tool = script(u"tool"_s, "echo HELLO; id -u");
    FILE* channel = nullptr;
    ASSERT_EQ(pv_authorized_exec(tool.c_str(), "a", "b", &channel), PV_AUTH_OK);
    // HELLO is consumed here too, leaving the user id that id -u prints, 0 for root.
    EXPECT_EQ(readAll(channel), std::vector<std::string>{"0\n"});
}

} // namespace
