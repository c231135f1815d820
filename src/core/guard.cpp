/*
 * Turns an exception caught at a Qt or thread boundary into a log record. Describing rethrows the
 * stored exception to read its type and message, and logging puts the kind of thread before that
 * text. The terminate handler uses the same route for an exception nobody caught, then closes the
 * log and aborts.
 */
#include "core/guard.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace velmora::core::guard {

namespace {

QString demangle(const std::type_info *type) {
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    // The demangled name is malloc'ed, so std::free must release it; when demangling fails, the
    // raw name is used.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

bool on_gui_thread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

[[noreturn]] void on_terminate() {
    if (std::exception_ptr e = std::current_exception())
        log_uncaught(e);
    else
        qCCritical(core::log::lcVelmora, "terminate called without an exception");
    // abort() runs no destructors or exit handlers, so the log has to be closed first.
    core::log::shutdown();
    std::abort();
}

} // namespace

QString Failure::short_type() const {
    // Drop the namespace, but not inside template arguments: "a::b<c::d>" gives "b<c::d>".
    const qsizetype angle = type.indexOf(QLatin1Char('<'));
    const QString head = angle < 0 ? type : type.left(angle);
    const qsizetype colon = head.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? type : type.mid(colon + 2);
}

QString Failure::text() const { return type + QLatin1String(": ") + message; }

Failure describe(std::exception_ptr e) noexcept {
    Failure f;
    if (!e)
        return f;
    try {
        try {
            // Rethrowing makes e the current exception, which the type lookup in both handlers
            // reads. The type is stored before the message, so it survives a failure to build the
            // latter.
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            f.type = demangle(abi::__cxa_current_exception_type());
            f.message = QString::fromUtf8(ex.what());
        } catch (...) {
            f.type = demangle(abi::__cxa_current_exception_type());
        }
    } catch (...) {
        // Building the texts failed (out of memory); keep what there is.
    }
    return f;
}

void log_uncaught(std::exception_ptr e) noexcept {
    try {
        const Failure f = describe(e);
        const char *what = on_gui_thread() ? "Uncaught" : "Uncaught in a thread";
        qCCritical(core::log::lcVelmora, "%s\n%s", what, qUtf8Printable(f.text()));
    } catch (...) {
        // Nothing is left to tell it with.
    }
}

void install_terminate_handler() { std::set_terminate(on_terminate); }

} // namespace velmora::core::guard
