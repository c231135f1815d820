/*
 * Checks how an exception is turned into a type name and a message, and how a guarded call or
 * callback stops it and logs it instead. The first test feeds ready-made exception pointers to
 * describe; the others throw through call, on the main thread and on a second one, and through
 * wrap inside a running event loop. Their log file is opened before anything throws, and its text
 * is compared afterwards.
 */
#include "core/guard.h"

#include "helpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace velmora;

namespace deck::loading {
// Lives in a nested namespace so that the full and the short name differ:
// deck::loading::DropMissed against DropMissed.
struct DropMissed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The name of an instance has :: inside its angle brackets too, so cutting at the last :: would
// leave a piece of the argument instead of Wrapped<...>.
template <class T> struct Wrapped : std::logic_error {
    Wrapped() : std::logic_error("inner") {}
};
} // namespace deck::loading

TEST(Guard, DescribesTypeAndMessage) {
    const struct {
        std::exception_ptr e;
        const char *type;
        const char *short_type;
        const char *message;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("disk full")), "std::runtime_error", "runtime_error", "disk full"},
        {std::make_exception_ptr(deck::loading::DropMissed("deck B")), "deck::loading::DropMissed", "DropMissed",
         "deck B"},
        {std::make_exception_ptr(deck::loading::Wrapped<std::string>()), nullptr, nullptr, "inner"},
        {std::make_exception_ptr(std::invalid_argument("")), "std::invalid_argument", "invalid_argument", ""},
        {std::make_exception_ptr(42), "int", "int", ""},
        {std::make_exception_ptr(std::runtime_error("ש\xc3\xa9")), "std::runtime_error", "runtime_error", "שé"},
    };
    for (const auto &c : cases) {
        const core::guard::Failure f = core::guard::describe(c.e);
        // The full name is left out for the template row, because the spelling of std::string
        // inside the brackets depends on the standard library.
        if (c.type) {
            EXPECT_EQ(f.type, QString::fromUtf8(c.type));
            EXPECT_EQ(f.short_type(), QString::fromUtf8(c.short_type));
            // The separator stays even when the message is empty: the int row gives "int: ".
            EXPECT_EQ(f.text(), QString::fromUtf8(c.type) + QStringLiteral(": ") + QString::fromUtf8(c.message));
        } else {
            // Template arguments keep their namespaces; only the class's own is dropped.
            EXPECT_TRUE(f.short_type().startsWith(QStringLiteral("Wrapped<"))) << f.short_type().toStdString();
        }
        EXPECT_EQ(f.message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(core::guard::describe(nullptr).type, QString());
}

TEST(Guard, CallLogsUncaughtOnTheGuiThreadAndInAThread) {
    test::LogFile log;
    EXPECT_TRUE(core::guard::call([] {}));
    EXPECT_FALSE(core::guard::call([] { throw std::runtime_error("slot failed"); }));
    // Starts as true, so the false expected below can only come from the call inside the thread.
    bool worker_result = true;
    std::thread worker([&] { worker_result = core::guard::call([] { throw std::out_of_range("worker failed"); }); });
    // The join makes the worker's result and its log record visible before either is read.
    worker.join();
    EXPECT_FALSE(worker_result);
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("ERROR velmora: Uncaught\nstd::runtime_error: slot failed\n")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("ERROR velmora: Uncaught in a thread\nstd::out_of_range: worker failed\n")))
        << text.toStdString();
}

TEST(Guard, WrappedTimerCallbackKeepsTheEventLoopGoing) {
    test::LogFile log;
    QEventLoop loop;
    int after = 0;
    // Due before the 5 ms timer that ends the loop, so exec returns normally only if the exception
    // is stopped inside the wrapper.
    QTimer::singleShot(0, &loop, core::guard::wrap([] { throw std::runtime_error("tick failed"); }));
    QTimer::singleShot(5, &loop, [&] {
        ++after;
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(log.contains("Uncaught\nstd::runtime_error: tick failed"));

    // Arguments reach the wrapped callable.
    int sum = 0;
    auto add = core::guard::wrap([&](int a, int b) { sum = a + b; });
    add(2, 3);
    EXPECT_EQ(sum, 5);
}
