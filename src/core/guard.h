#pragma once
// Failures at the edges where control returns to Qt or a thread ends.
//
// Code inside the program lets exceptions travel to its caller. The caller that sits on a Qt or
// thread boundary (a slot, a timer callback, an event handler, a worker thread's entry, a hook a
// window calls) runs its body through core::guard::call (or a lambda made by core::guard::wrap): a failure is
// logged as "Uncaught" (GUI thread) or "Uncaught in a thread" with its type and message, and the
// program goes on. No exception may reach Qt.
#include <QString>
#include <exception>
#include <utility>

namespace velmora::core::guard {

struct Failure {
    QString type;    // the thrown type as written in code, e.g. "std::runtime_error"
    QString message; // what() for std::exception, else empty
    // The class name without its namespace: "runtime_error".
    QString short_type() const;
    // "std::runtime_error: message": the traceback text of log records.
    QString text() const;
};

// Type and message of a caught failure. Never throws.
Failure describe(std::exception_ptr e) noexcept;
// Logs e under the logger "velmora" at error level: "Uncaught" on the GUI thread (or when there is
// no application), "Uncaught in a thread" elsewhere, followed by the failure's text. Never throws.
void log_uncaught(std::exception_ptr e) noexcept;

// Runs f; true when it returned normally, false when it threw (the failure is logged).
template <class F> bool call(F &&f) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        log_uncaught(std::current_exception());
        return false;
    }
}

// A callable that runs f with the same arguments through call(): connect(timer, &QTimer::timeout,
// this, core::guard::wrap([this] { tick(); })).
template <class F> auto wrap(F f) {
    return [f = std::move(f)](auto &&...args) mutable { call([&] { f(std::forward<decltype(args)>(args)...); }); };
}

// A slot that runs f through call() and drops whatever arguments the signal brings:
// connect(action, &QAction::triggered, this, core::guard::guarded([this] { open(); })).
template <class F> auto guarded(F f) {
    return [f = std::move(f)](auto &&...) mutable { call(f); };
}

// Last resort for an exception that escapes a thread nobody guarded: std::terminate logs it like
// log_uncaught, flushes the log and aborts.
void install_terminate_handler();

} // namespace velmora::core::guard
