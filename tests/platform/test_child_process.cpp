// The one child-process runner, with /bin/sh and the usual tools as children.
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {

// One option each (designated initializers would leave GCC warning about the others).
Platform::ChildOptions mergingErrors() {
    Platform::ChildOptions options;
    options.mergeErrors = true;
    return options;
}
Platform::ChildOptions withInput(const QByteArray& input) {
    Platform::ChildOptions options;
    options.input = input;
    return options;
}
Platform::ChildOptions limitedTo(std::chrono::milliseconds limit) {
    Platform::ChildOptions options;
    options.timeLimit = limit;
    return options;
}

TEST(RunChild, AProgramThatCannotStartSaysSo) {
    const Platform::ChildResult missing = Platform::runChild(u"/no/such/program"_s, {u"x"_s});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.finished);
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_TRUE(missing.output.isEmpty());
    EXPECT_FALSE(missing.succeeded());
}

TEST(RunChild, TheExitCodeAndTheOutputWithOrWithoutErrors) {
    const QStringList script{u"-c"_s, u"echo out; echo err >&2; echo more; exit 3"_s};
    const Platform::ChildResult apart = Platform::runChild(u"/bin/sh"_s, script);
    EXPECT_TRUE(apart.started);
    EXPECT_TRUE(apart.finished);
    EXPECT_EQ(apart.exitCode, 3);
    EXPECT_EQ(apart.output, "out\nmore\n"); // the errors go nowhere
    EXPECT_FALSE(apart.succeeded());

    const Platform::ChildResult merged = Platform::runChild(u"/bin/sh"_s, script, mergingErrors());
    EXPECT_EQ(merged.exitCode, 3);
    EXPECT_EQ(merged.output, "out\nerr\nmore\n");

    // Arguments reach the program as they are: nothing is a shell's business.
    const Platform::ChildResult plain =
        Platform::runChild(u"/bin/echo"_s, {u"$HOME"_s, u"a b"_s, u"*"_s, u"; exit 1"_s});
    EXPECT_TRUE(plain.succeeded());
    EXPECT_EQ(plain.output, "$HOME a b * ; exit 1\n");
}

TEST(RunChild, InputIsWrittenAndThenClosed) {
    QByteArray input(1 << 20, 'x'); // more than a pipe holds, in both directions
    input[7] = '\0';
    input.append("\nend");
    const Platform::ChildResult echoed = Platform::runChild(u"/bin/cat"_s, {}, withInput(input));
    EXPECT_TRUE(echoed.succeeded());
    EXPECT_EQ(echoed.output, input);

    // Without input the child reads the end at once instead of waiting for more; the limit is
    // only there so that a child left waiting fails the test instead of hanging it.
    const Platform::ChildResult none = Platform::runChild(u"/bin/cat"_s, {}, limitedTo(60s));
    EXPECT_TRUE(none.succeeded());
    EXPECT_TRUE(none.output.isEmpty());
}

TEST(RunChild, AChildOverItsTimeLimitOrCrashedHasNotFinished) {
    const Platform::ChildResult killed = Platform::runChild(
        u"/bin/sh"_s, {u"-c"_s, u"echo before; exec sleep 30"_s}, limitedTo(200ms));
    EXPECT_TRUE(killed.started);
    EXPECT_FALSE(killed.finished);
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_EQ(killed.output, "before\n"); // what it printed before is kept
    EXPECT_FALSE(killed.succeeded());

    const Platform::ChildResult crashed =
        Platform::runChild(u"/bin/sh"_s, {u"-c"_s, u"kill -9 $$"_s});
    EXPECT_TRUE(crashed.started);
    EXPECT_FALSE(crashed.finished);
    EXPECT_EQ(crashed.exitCode, -1);
}

} // namespace
