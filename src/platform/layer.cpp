// What every layer has: the single-instance lock, the drag's start point, files and the Trash,
// and the neutral answers of the operations a system may lack.
#include "platform/layer.h"

#include "platform/log.h"
#include "platform/rules.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora::sysutil {

namespace {

// The open lock file of the single-instance lock; kept open until the process ends.
int g_lockFd = -1;

QString homeDir() {
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

} // namespace

Layer::~Layer() = default;

namespace {

// What every layer has.
constexpr std::string_view kEveryLayer[] = {
    "already_running", "process_running", "cursor_pos", "move_mouse", "left_down", "left_up",
    "drag_source", "foreground_window", "is_own", "activate_widget", "set_foreground", "prepare_app",
    "has_permissions", "Hotkey", "reveal", "trash", "locked_by", "TRAY_PLACE"};

// What a layer of a desktop system offers besides.
constexpr std::string_view kDesktop[] = {
    "can_read_screen", "front_app_name", "own_app_in_front", "dj_in_front", "traktor_in_front",
    "traktor_version", "traktor_window", "visible_rect", "ui_scale", "grab_window", "grab_screen",
    "GRAB_WINDOW_ALWAYS", "usable_rect", "keep_off_dock", "click", "press_keys", "get_clipboard_text",
    "set_clipboard_text", "paste_text", "wait_modifiers_up", "keyboard_english", "keyboard_restore",
    "RB_SEARCH_KEY", "RB_TAG_SETTING"};

bool listed(std::string_view name, const auto &names) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

} // namespace

bool Layer::offers(std::string_view name) const { return listed(name, kEveryLayer); }

bool offers_desktop(std::string_view name) { return listed(name, kEveryLayer) || listed(name, kDesktop); }

QString lock_file_path() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = homeDir() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Velmora/instance.lock");
}

bool Layer::already_running() {
    const QString path = lock_file_path();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw PlatformError("cannot create the folder " + dir.toStdString());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw PlatformError("cannot open " + path.toStdString() + ": " + std::strerror(errno));
    if (g_lockFd >= 0)
        ::close(g_lockFd);
    g_lockFd = fd;
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0;
}

bool Layer::is_own(const std::optional<AppHandle> &handle, const QWidget *) {
    return !handle || handle->pid == ::getpid();
}

QPoint Layer::cursor_pos() { return QCursor::pos(); }

QPoint Layer::drag_source(const QWidget *widget) {
    std::optional<QRect> available;
    if (QScreen *s = widget->screen())
        available = s->availableGeometry();
    return rules::drag_point(widget->frameGeometry(), available);
}

void Layer::press_keys(const QString &) { throw PlatformError("this system cannot type keys"); }

QString Layer::TRAY_PLACE() const {
    return QStringLiteral("באזור המגש שבלוח המערכת");
}

void Layer::reveal(const QString &path) {
    const QString abs = QFileInfo(path).absoluteFilePath();
    // The desktop's file manager selects the item itself when it offers the standard call.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded)} << QString();
        if (bus.send(call))
            return;
    }
    // Otherwise the folder that holds it; arguments go to the program as they are, no shell.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(abs).absolutePath()}))
        throw PlatformError("cannot start xdg-open");
}

bool Layer::trash(const QString &path) {
    QFile file(path);
    if (!file.moveToTrash()) {
        qCWarning(lcLayer, "trash %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }
    const QFileInfo left(path);
    return !left.exists() && !left.isSymLink();
}

} // namespace velmora::sysutil
