// The worker pools: work runs off the main thread, its result comes back on the main thread,
// and a model that went away meanwhile receives nothing.
#include "common/Workers.h"
#include "models/ObservableModel.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>

using namespace Qt::StringLiterals;

namespace {

// Records what arrives and on which thread, so the tests can follow a result from a pool thread
// back to the main one. Work is started on a pool, its result is posted to the main thread, and
// the receiver gets it only while it still exists. Nothing posted arrives until the main thread
// handles its events, so the tests wait in ways that do so.
class Receiver : public ObservableModel {
public:
    QList<int> received;
    QList<QThread*> threads;
};

// Handles events while it waits, since a plain blocking wait would hold up the very deliveries it
// waits for. Gives up after 10 seconds and returns false.
bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

} // namespace

TEST(Workers, RunsOffTheMainThreadAndDeliversOnIt) {
    Workers workers;
    Receiver model;
    std::atomic<QThread*> workedOn = nullptr;
    for (const auto priority : {Workers::Priority::utility, Workers::Priority::userInitiated}) {
        workers.run(
            priority, &model,
            [&] {
                workedOn = QThread::currentThread();
                return 7;
            },
            [](Receiver& m, int value) {
                m.received.append(value);
                m.threads.append(QThread::currentThread());
            });
        ASSERT_TRUE(waitFor([&] { return model.received.size() == 1; }));
        EXPECT_NE(workedOn.load(), QThread::currentThread());
        EXPECT_EQ(model.threads.value(0), QThread::currentThread());
        // Emptied so that a size of 1 marks the second priority's delivery too, not the first
        // one's leftover.
        model.received.clear();
        model.threads.clear();
    }
}

TEST(Workers, AModelGoneBeforeTheResultReceivesNothing) {
    Workers workers;
    auto model = std::make_unique<Receiver>();
    // Holds the work back until the model is destroyed, so the result is certain to come too late.
    std::binary_semaphore release(0);
    std::atomic<bool> delivered = false, finished = false;
    workers.run(
        Workers::Priority::userInitiated, model.get(),
        [&] {
            release.acquire();
            finished = true;
            return 1;
        },
        [&](Receiver&, int) { delivered = true; });
    model.reset(); // while the work still waits
    release.release();
    // The work must have ended before the posted results are flushed; only then does an unset flag
    // show that the delivery was dropped.
    ASSERT_TRUE(waitFor([&] { return finished.load(); }));
    workers.waitForDone(); // hands over whatever was posted
    EXPECT_FALSE(delivered);
}

TEST(Workers, ReportsFromInsideTheWorkArriveInOrder) {
    Workers workers;
    Receiver model;
    QPointer<Receiver> target(&model);
    workers.pool(Workers::Priority::userInitiated).start([target] {
        for (int i = 0; i < 50; i++) Workers::toMain(target, [i](Receiver& m) { m.received << i; });
    });
    ASSERT_TRUE(waitFor([&] { return model.received.size() == 50; }));
    for (int i = 0; i < 50; i++) EXPECT_EQ(model.received[i], i);
}

TEST(Workers, AFutureCanBeAwaited) {
    Workers workers;
    std::optional<QString> got;
    // The closure needs a name: the coroutine reaches its captures through the closure object
    // after it resumes, and a temporary would be gone by then.
    auto task = [&]() -> QCoro::Task<> {
        QFuture<QString> future =
            workers.future(Workers::Priority::userInitiated, [] { return u"done"_s; });
        got = co_await future;
    };
    task();
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, u"done"_s);
}

TEST(Workers, UtilityWorkRunsOneAtATime) {
    Workers workers;
    std::atomic<int> running = 0, most = 0, done = 0;
    for (int i = 0; i < 4; i++)
        workers.pool(Workers::Priority::utility).start([&] {
            most = std::max(most.load(), ++running);
            // Keeps each job busy long enough for a second one to overlap it; then running would
            // reach 2 and most would record it.
            QThread::msleep(20);
            --running;
            ++done;
        });
    workers.waitForDone();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(most, 1);
}
