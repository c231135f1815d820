/*
 * Carries clipboard contents and file requests from whichever thread asks to Qt and the desktop.
 * Clipboard work passes through one helper that runs it on the GUI thread and waits, so results
 * come back as plain return values. A copy taken earlier can be handed back later to restore what
 * was there, with null standing for an empty clipboard.
 */
#include "platform/qtfiles.h"

#include "platform/log.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QUrl>

namespace velmora::platform {

namespace {

// Runs f on the GUI thread and waits for it (at once when already there).
template <class F> void on_gui(F &&f) {
    auto *app = QCoreApplication::instance();
    // A blocking queued call made from the GUI thread itself would wait for itself forever, so
    // that case runs directly. Because the other case blocks too, callers may capture their locals
    // by reference.
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

} // namespace

std::unique_ptr<QMimeData> QtClipboardFiles::clipboard_copy() {
    std::unique_ptr<QMimeData> copy;
    on_gui([&] {
        const QMimeData *now = QGuiApplication::clipboard()->mimeData();
        if (!now || now->formats().isEmpty())
            return;
        copy = std::make_unique<QMimeData>();
        // The clipboard's own object may change or vanish with the next copy, so the bytes of each
        // format are taken now.
        for (const QString &f : now->formats())
            copy->setData(f, now->data(f));
    });
    return copy;
}

bool QtClipboardFiles::clipboard_put(std::unique_ptr<QMimeData> data) {
    QMimeData *raw = data.release();
    on_gui([raw] {
        if (raw)
            QGuiApplication::clipboard()->setMimeData(raw); // the clipboard owns it now
        else
            QGuiApplication::clipboard()->clear();
    });
    return true;
}

bool QtClipboardFiles::clipboard_set_text(const QString &text) {
    bool ok = false;
    on_gui([&] {
        QClipboard *cb = QGuiApplication::clipboard();
        cb->clear();
        cb->setText(text);
        // Reading the text back makes the result tell whether the clipboard really holds it;
        // paste_text sends no keys otherwise.
        ok = cb->text() == text;
    });
    return ok;
}

bool QtClipboardFiles::reveal(const QString &path) {
    const QString abs = QFileInfo(path).absoluteFilePath();
    // The desktop's file manager selects the item itself when it offers the standard call.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded)} << QString();
        // send only queues the message and awaits no reply, so true means the request went out.
        if (bus.send(call))
            return true;
    }
    return false; // the caller opens the folder that holds it as an address
}

bool QtClipboardFiles::trash(const QString &path) {
    QFile file(path);
    if (!file.moveToTrash()) {
        qCWarning(lcLayer, "trash %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }
    const QFileInfo left(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    return !left.exists() && !left.isSymLink();
}

} // namespace velmora::platform
