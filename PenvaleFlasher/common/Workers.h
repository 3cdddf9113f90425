// Background work, in one place: two pools of worker threads, one per priority, and the way a
// result gets back to the main thread.
//
// The rule for "the model may be gone when the result arrives": work captures a QPointer to its
// model, created on the main thread, and the result is handed over on the main thread only if
// the pointer still holds. A coroutine checks its QPointer after every co_await the same way.
// Nothing dereferences a model off the main thread.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

class Workers {
public:
    enum class Priority {
        utility,       // work nobody waits for (automatic backups): low priority, one at a time
        userInitiated, // work a person started and watches: normal priority
    };

    // Made on the main thread, whose event loop receives the results.
    Workers();
    // Waits for the work in progress.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs work() on a worker; then done(model, result) on the main thread, unless the model
    // is gone by then.
    template <typename Model, typename Work, typename Done>
    void run(Priority priority, Model* model, Work work, Done done) {
        QPointer<Model> target(model);
        pool(priority).start([target, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            toMain(target, [done = std::move(done), result = std::move(result)](Model& m) mutable {
                done(m, std::move(result));
            });
        });
    }

    // Runs work() on a worker and gives its result as a future (for a coroutine to co_await).
    template <typename Work>
    auto future(Priority priority, Work work) -> QFuture<std::invoke_result_t<Work>> {
        using Result = std::invoke_result_t<Work>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> result = promise->future();
        promise->start();
        pool(priority).start([promise, work = std::move(work)]() mutable {
            promise->addResult(work());
            promise->finish();
        });
        return result;
    }

    // Runs fn(model) on the main thread, in the order posted, unless the model is gone by
    // then. Any thread may call it: how work in progress reports to its model.
    template <typename Model, typename Fn>
    static void toMain(QPointer<Model> model, Fn fn) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, fn = std::move(fn)]() mutable {
                if (model) fn(*model);
            },
            Qt::QueuedConnection);
    }

    QThreadPool& pool(Priority priority) {
        return priority == Priority::utility ? utility_ : userInitiated_;
    }

    // Until no work is left in either pool, and every result has been handed over.
    void waitForDone();

private:
    QThreadPool utility_;
    QThreadPool userInitiated_;
};
