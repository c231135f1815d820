#include "core/in_time.h"

#include "core/guard.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcInTime, "velmora.in_time")

namespace velmora::core::in_time {

namespace {

using Clock = std::chrono::steady_clock;

// One caller of probe().
struct Waiter {
    QPointer<QObject> context;
    QVariant late;
    std::function<void(const QVariant &)> done;
    bool answered = false; // GUI thread only
};

// One running look and who waits for it.
struct Running {
    Clock::time_point started = Clock::now();
    std::vector<std::shared_ptr<Waiter>> waiters; // probe()'s callers
    bool finished = false;
    std::optional<QVariant> value; // set when the look answered
    std::condition_variable ended; // wait()'s callers
};

std::mutex g_lock;
std::map<std::pair<QString, QString>, std::shared_ptr<Running>> g_running; // by (kind, path)

// GUI thread: the first answer a waiter gets is the one it keeps.
void answer(const std::shared_ptr<Waiter> &w, const QVariant &value) {
    if (w->answered || !w->context)
        return;
    w->answered = true;
    auto done = std::move(w->done);
    w->done = nullptr;
    core::guard::call([&] { done(value); });
}

// The look of this kind and path, started unless one runs; waiter (when given) joins it. Answers
// the look and how long it has run.
std::pair<std::shared_ptr<Running>, Clock::duration> join(const QString &kind, const Test &test, const QString &path,
                                                          const std::shared_ptr<Waiter> &waiter) {
    const std::pair<QString, QString> key(kind, path);
    std::shared_ptr<Running> run;
    bool fresh = false;
    {
        const std::lock_guard lock(g_lock);
        std::shared_ptr<Running> &slot = g_running[key];
        if (!slot) {
            slot = std::make_shared<Running>();
            fresh = true;
        }
        run = slot;
        if (waiter)
            run->waiters.push_back(waiter);
    }
    if (fresh) {
        // The look touches nothing of its callers: its answer reaches probe()'s callers through the
        // application object, where each waiter's context decides whether it is still wanted.
        QThreadPool::globalInstance()->start([key, test, run] {
            std::optional<QVariant> value;
            try {
                const QVariant v = test(key.second);
                if (v.isValid())
                    value = v;
            } catch (...) {
                qCWarning(lcInTime).noquote()
                    << "folder check" << QStringLiteral("\n") + core::guard::describe(std::current_exception()).text();
            }
            std::vector<std::shared_ptr<Waiter>> waiters;
            {
                const std::lock_guard lock(g_lock);
                run->finished = true;
                run->value = value;
                waiters = std::move(run->waiters);
                const auto it = g_running.find(key);
                if (it != g_running.end() && it->second == run)
                    g_running.erase(it);
            }
            run->ended.notify_all();
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return;
            for (const auto &waiter : waiters)
                QMetaObject::invokeMethod(
                    app, [waiter, value] { answer(waiter, value.value_or(waiter->late)); }, Qt::QueuedConnection);
        });
    }
    return {run, Clock::now() - run->started};
}

} // namespace

QVariant wait(const QString &kind, const Test &test, const QString &path, const QVariant &late,
              std::chrono::milliseconds limit) {
    const std::shared_ptr<Running> run = join(kind, test, path, nullptr).first;
    std::unique_lock lock(g_lock);
    run->ended.wait_until(lock, run->started + limit, [&] { return run->finished; });
    return run->finished && run->value ? *run->value : late;
}

void probe(QObject *context, const QString &kind, const Test &test, const QString &path, const QVariant &late,
           std::chrono::milliseconds limit, std::function<void(const QVariant &)> done) {
    auto w = std::make_shared<Waiter>();
    w->context = context;
    w->late = late;
    w->done = std::move(done);
    const Clock::duration elapsed = join(kind, test, path, w).second;
    const auto rest =
        std::max(std::chrono::milliseconds(0), limit - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed));
    QTimer::singleShot(rest, context, [w] { answer(w, w->late); });
}

} // namespace velmora::core::in_time
