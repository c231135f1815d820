/*
 * Builds window, capture, mouse, keyboard, clipboard and layout operations out of a few virtual
 * primitives that a subclass supplies. traktor_window() picks the DJ program's window and leaves
 * its number in m_djWid, which grab_window() then reads, so the search has to come before the
 * capture. left_down() and left_up() share m_pressed with move_mouse() in the same way. Calls may
 * come from worker threads: clipboard work is handed to the GUI thread, screen geometry is served
 * from a locked copy, and the name and version caches have a mutex each. Many primitives may
 * throw, and several methods turn that into a log line and an empty answer.
 */
#include "platform/desktop.h"

#include "core/djsoft.h"
#include "platform/log.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryFile>
#include <QThread>

#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace velmora::sysutil {

namespace {

// Without an application object the answer is false as well, so callers that must tell the two
// cases apart test instance() too.
bool onGuiThread() {
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs f on the GUI thread and waits for it (at once when already there).
template <class F>
void onGui(F &&f) {
    // A blocking queued call from the GUI thread to itself would deadlock, and without an
    // application there is no event loop to queue on; in both cases f runs right here.
    if (onGuiThread() || !QCoreApplication::instance()) {
        f();
        return;
    }
    // Blocking is what lets callers capture their locals by reference. The caller must not hold a
    // lock that f, or anything else the GUI thread is busy with, needs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::BlockingQueuedConnection);
}

QString describe(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

DesktopLayer::DesktopLayer() = default;
DesktopLayer::~DesktopLayer() = default;

bool DesktopLayer::offers(std::string_view name) const { return offers_desktop(name); }

// ---- permissions ---------------------------------------------------------------------------

bool DesktopLayer::has_permissions(bool) {
    try {
        return input_allowed();
    } catch (const std::exception &e) {
        // A check that cannot be made is reported as missing, so the DJ hears what to fix.
        qCCritical(lcLayer, "accessibility check: %s", qUtf8Printable(describe(e)));
        return false;
    }
}

bool DesktopLayer::can_read_screen(bool prompt) {
    try {
        if (screen_preflight())
            return true;
        // exchange() returns the former value, so the system request goes out at most once per
        // layer object, even when two threads ask together. With prompt false the flag stays
        // untouched and a later prompting call can still ask.
        if (prompt && !m_askedScreen.exchange(true))
            screen_request();
        // False also right after the request: the user's answer shows up in a later call's
        // preflight.
        return false;
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "screen permission check: %s", qUtf8Printable(describe(e)));
        return false;
    }
}

// ---- applications and focus ----------------------------------------------------------------

QString DesktopLayer::dj_process() const { return QString(djsoft::current().process); }

std::optional<std::int64_t> DesktopLayer::front_pid() {
    try {
        const auto f = front();
        // A pid of 0 means the process is unknown and counts as no answer here, although
        // foreground_window() still returns such a handle for its window.
        if (f && f->pid > 0)
            return f->pid;
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "front app: %s", qUtf8Printable(describe(e)));
    }
    return std::nullopt;
}

bool DesktopLayer::process_running(const QString &prefix) {
    const QString p = prefix.toLower();
    // Both sides are lowered, so case does not matter. An empty prefix matches the first program
    // in the list.
    for (const RunningApp &app : running_apps())
        if (app.name.toLower().startsWith(p))
            return true;
    return false;
}

std::optional<AppHandle> DesktopLayer::foreground_window() {
    std::optional<AppHandle> f;
    try {
        f = front();
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "front app: %s", qUtf8Printable(describe(e)));
        return std::nullopt;
    }
    return f;
}

void DesktopLayer::activate_widget(QWidget *widget) { activate_own(widget); }

void DesktopLayer::set_foreground(const std::optional<AppHandle> &handle) {
    // Our own process is left alone here; our widgets are raised through activate_widget().
    if (!handle || handle->pid == ::getpid())
        return;
    activate(*handle);
}

void DesktopLayer::set_foreground_dj(const std::optional<Rect> &djWindow) {
    // The rectangle only says that a DJ window was found; its coordinates are not used, and the
    // program is looked up again by name.
    if (!djWindow)
        return;
    const QString prefix = dj_process();
    for (const RunningApp &app : running_apps()) {
        if (!app.name.toLower().startsWith(prefix))
            continue;
        // The first match ends the search even when it is our own process, in which case nothing
        // is activated.
        if (app.pid != ::getpid())
            activate({app.pid, app.window});
        return;
    }
}

int DesktopLayer::cached_names() const {
    std::lock_guard lock(m_namesMutex);
    return m_pidNames.size();
}

QString DesktopLayer::front_app_name() {
    std::optional<AppHandle> f;
    try {
        f = front();
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "front app: %s", qUtf8Printable(describe(e)));
    }
    if (!f)
        return {};
    // Without a pid there is no key for the cache, so the window is asked for its name on each
    // call.
    if (f->pid <= 0)
        return window_app_name(f->window);
    {
        // The lock covers just the look-up and is free again while the name is fetched, so a slow
        // system call does not hold up other threads. Two threads may then both fetch the same pid
        // and store it twice. A cached empty name does not count as known and is fetched again.
        std::lock_guard lock(m_namesMutex);
        if (auto known = m_pidNames.find(f->pid); known && !known->isEmpty())
            return *known;
    }
    QString name = proc_name(f->pid);
    if (name.isEmpty())
        name = window_app_name(f->window);
    std::lock_guard lock(m_namesMutex);
    m_pidNames.store(f->pid, name);
    return name;
}

// The name is lowered but the prefix is taken as it stands, so the prefix has to be lower case to
// match.
bool DesktopLayer::traktor_in_front() { return front_app_name().toLower().startsWith(dj_process()); }

bool DesktopLayer::own_app_in_front() {
    const auto pid = front_pid();
    return pid && *pid == ::getpid();
}

std::optional<Version> DesktopLayer::traktor_version() {
    const auto running = traktor_processes();
    // The process list is gathered before locking. The lock spans the rules call because that call
    // is handed m_traktorSeen itself.
    std::lock_guard lock(m_seenMutex);
    return rules::traktor_version(running, m_traktorSeen);
}

// ---- the DJ program's window ---------------------------------------------------------------

std::optional<Rect> DesktopLayer::traktor_window() {
    const auto best = rules::pick_dj_window(window_list(), dj_process());
    // Written on each search, also with 0 when nothing was found, so that grab_window() does not
    // go on capturing a window that has gone.
    m_djWid = best ? best->number : 0;
    if (!best)
        return std::nullopt;
    return rules::rect_of(*best);
}

std::optional<Rect> DesktopLayer::visible_rect(const Rect &rect) { return rules::visible_part(rect, displays()); }

namespace {

// Qt's screens as the GUI thread read them last; other threads use this copy.
struct ScreenCache {
    std::mutex mutex;
    std::vector<rules::Screen> screens;
    // Tells "never read" from "read, and there were no screens", which an empty vector alone could
    // not.
    bool filled = false;
};

ScreenCache &screenCache() {
    static ScreenCache cache;
    return cache;
}

// Has to run on the GUI thread, where the QScreen objects live. The list is built first and the
// mutex taken just for the copy, so readers wait briefly.
std::vector<rules::Screen> readScreens() {
    std::vector<rules::Screen> now;
    for (QScreen *s : QGuiApplication::screens())
        now.push_back({QRectF(s->geometry()), QRectF(s->availableGeometry())});
    ScreenCache &cache = screenCache();
    std::lock_guard lock(cache.mutex);
    cache.screens = now;
    cache.filled = true;
    return now;
}

// Keeps the copy fresh when screens come, go or change (GUI thread, once).
void watchScreens() {
    static bool watching = false;
    // A plain bool is enough because callers are on the GUI thread. Without an application it
    // stays false, so a later call can still connect.
    if (watching || !qGuiApp)
        return;
    watching = true;
    auto watch = [](QScreen *s) {
        // With qGuiApp as context the lambda runs on its thread, and the connection ends when
        // either the screen or the application goes.
        QObject::connect(s, &QScreen::geometryChanged, qGuiApp, [] { readScreens(); });
        QObject::connect(s, &QScreen::availableGeometryChanged, qGuiApp, [] { readScreens(); });
    };
    for (QScreen *s : QGuiApplication::screens())
        watch(s);
    // A new screen needs its own geometry connections as well as a fresh reading; without watch(s)
    // its later changes would be missed.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [watch](QScreen *s) {
        watch(s);
        readScreens();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, [] { readScreens(); });
}

} // namespace

std::vector<rules::Screen> DesktopLayer::screens() {
    if (!qGuiApp)
        return {};
    // On the GUI thread the screens are read afresh each time, which also renews the copy for the
    // other threads.
    if (onGuiThread()) {
        watchScreens();
        return readScreens();
    }
    ScreenCache &cache = screenCache();
    {
        // This scope must close before onGui() below: readScreens() takes the same mutex on the
        // GUI thread, and waiting for it with the lock held would deadlock.
        std::lock_guard lock(cache.mutex);
        if (cache.filled)
            return cache.screens;
    }
    // Never read yet: ask the GUI thread once.
    std::vector<rules::Screen> out;
    onGui([&] {
        watchScreens();
        out = readScreens();
    });
    return out;
}

std::vector<Rect> DesktopLayer::displays() {
    std::vector<Rect> out;
    for (const rules::Screen &s : screens()) {
        const QRect g = s.frame.toRect();
        // The third and fourth values are the edges just past the screen, x + width and y +
        // height. A 1920 x 1080 screen at (1920, 0) gives {1920, 0, 3840, 1080}, where
        // QRect::right() would say 3839.
        out.push_back({g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
    }
    return out;
}

std::optional<QImage> DesktopLayer::grab_window(const std::optional<Rect> &, const Rect &rect) {
    // The window comes from the last traktor_window() call, not from the unnamed first argument.
    // It is read once, so the test for 0 and the capture use the same number even if another
    // thread searches meanwhile.
    const std::uint64_t wid = m_djWid;
    if (wid == 0)
        return std::nullopt;
    QImage img;
    try {
        img = window_image(wid, rect);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (img.isNull())
        return std::nullopt;
    return img;
}

// A primitive that throws and one that returns a null image both lead to the external tool. That
// second way can itself throw PlatformError, which passes on to the caller; a null image means the
// tool ran but gave no picture.
QImage DesktopLayer::grab_screen(const Rect &rect) {
    QImage img;
    try {
        img = screen_image(rect);
    } catch (const std::exception &) {
        img = QImage();
    }
    if (!img.isNull())
        return img;
    return capture_with_tool(rect);
}

QImage DesktopLayer::capture_with_tool(const Rect &rect) {
    // A fresh file of our own for each run, so a stale or foreign file is never taken for the
    // screen; it is removed when this function returns.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/velmora-capture-XXXXXX.png"));
    if (!file.open())
        throw PlatformError("cannot create a temporary file for the screen capture");
    // Closing gives up the handle but keeps the file, so the tool can write to the name; the
    // QTemporaryFile object still removes it at the end.
    file.close();
    QProcess tool;
    // The tool's messages go straight to our own output, so no pipe has to be emptied while we
    // wait.
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(capture_tool(), rules::capture_tool_args(rect, file.fileName()));
    if (!tool.waitForStarted(5000))
        throw PlatformError("cannot start " + capture_tool().toStdString());
    // Starting and finishing have 5 s each, so the caller can be blocked for about 10 s. After
    // kill() the short wait collects the process before the QProcess object is destroyed.
    if (!tool.waitForFinished(5000)) {
        tool.kill();
        tool.waitForFinished(1000);
        throw PlatformError(capture_tool().toStdString() + " did not finish within 5 s");
    }
    // A tool that ran and failed gives a null image, while one that could not start or hung
    // throws. A file it left empty also reads as a null image.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    QImageReader reader(file.fileName(), "png");
    return reader.read();
}

std::optional<RectF> DesktopLayer::usable_rect(double x, double y) {
    try {
        return rules::usable_rect(screens(), x, y);
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "usable_rect: %s", qUtf8Printable(describe(e)));
        return std::nullopt;
    }
}

QPointF DesktopLayer::keep_off_dock(double x, double y, double margin) {
    return rules::keep_off_dock(usable_rect(x, y), x, y, margin);
}

// ---- mouse ---------------------------------------------------------------------------------

QPoint DesktopLayer::cursor_pos() {
    const QPointF p = pointer();
    return {rules::round_even(p.x()), rules::round_even(p.y())};
}

// Between left_down() and left_up() a move is sent as a drag.
void DesktopLayer::move_mouse(double x, double y) { post_mouse(m_pressed ? Mouse::Dragged : Mouse::Moved, x, y); }

void DesktopLayer::left_down() {
    // The press lands where the pointer is now, so a caller moves the mouse first. The flag is set
    // before the event, so a move that follows is already a drag.
    m_pressed = true;
    const QPoint p = cursor_pos();
    post_mouse(Mouse::Down, p.x(), p.y());
}

void DesktopLayer::left_up() {
    m_pressed = false;
    const QPoint p = cursor_pos();
    post_mouse(Mouse::Up, p.x(), p.y());
}

// Takes its own coordinates and sends move, press and release 30 ms apart. It also clears
// m_pressed, so moves after a click are plain moves even if a left_down() came before it.
void DesktopLayer::click(double x, double y) {
    post_mouse(Mouse::Moved, x, y);
    pause(30);
    post_mouse(Mouse::Down, x, y);
    pause(30);
    post_mouse(Mouse::Up, x, y);
    m_pressed = false;
}

// ---- keyboard and clipboard ----------------------------------------------------------------

void DesktopLayer::pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// wait_modifiers_up() sets its deadline with now() and waits with pause(), so a layer that
// replaces one must keep the other in step or the loop may not end on time.
std::chrono::steady_clock::time_point DesktopLayer::now() { return std::chrono::steady_clock::now(); }

void DesktopLayer::press_keys(const QString &combo) {
    const rules::Combo c = rules::split_combo(combo);
    // Every name is resolved before the first key goes down, so a bad name leaves no key held.
    std::vector<std::uint32_t> mods;
    for (const QString &m : c.modifiers) {
        const auto sym = rules::modifier_sym(m);
        if (!sym)
            throw std::invalid_argument("unknown modifier: " + m.toStdString());
        mods.push_back(*sym);
    }
    const auto key = rules::key_sym(c.key);
    if (!key)
        throw std::invalid_argument("unknown key: " + c.key.toStdString());
    // For "ctrl+v": ctrl down, 20 ms, v down, 30 ms, v up, 20 ms, ctrl up, 20 ms, which is 90 ms
    // in all. The modifiers must be down before the key for the program to see a combination.
    for (std::uint32_t m : mods) {
        post_key(m, true);
        pause(20);
    }
    post_key(*key, true);
    pause(30);
    post_key(*key, false);
    pause(20);
    // Modifiers are released in reverse order, the last one pressed first.
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
        post_key(*it, false);
        pause(20);
    }
}

std::unique_ptr<QMimeData> DesktopLayer::clipboard_copy() {
    std::unique_ptr<QMimeData> copy;
    onGui([&] {
        // This object belongs to the clipboard and may go at its next change, so the data is
        // copied format by format into one we own.
        const QMimeData *now = QGuiApplication::clipboard()->mimeData();
        if (!now || now->formats().isEmpty())
            return;
        copy = std::make_unique<QMimeData>();
        for (const QString &f : now->formats())
            copy->setData(f, now->data(f));
    });
    return copy;
}

bool DesktopLayer::clipboard_put(std::unique_ptr<QMimeData> data) {
    // Ownership leaves the unique_ptr here and passes to the clipboard. Null is how paste_text()
    // puts back a clipboard that was empty before.
    QMimeData *raw = data.release();
    onGui([raw] {
        if (raw)
            QGuiApplication::clipboard()->setMimeData(raw);  // the clipboard owns it now
        else
            QGuiApplication::clipboard()->clear();
    });
    return true;
}

bool DesktopLayer::clipboard_set_text(const QString &text) {
    bool ok = false;
    onGui([&] {
        QClipboard *cb = QGuiApplication::clipboard();
        cb->clear();
        cb->setText(text);
        // Reading the text back shows whether the clipboard took it; on a mismatch paste_text()
        // stops before pressing any key.
        ok = cb->text() == text;
    });
    return ok;
}

std::optional<QString> DesktopLayer::get_clipboard_text() {
    const auto data = clipboard_copy();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

bool DesktopLayer::set_clipboard_text(const QString &text) { return clipboard_set_text(text); }

bool DesktopLayer::paste_text(const QString &text) {
    // Everything the DJ had copied (text, pictures, files) is kept and put back afterwards.
    std::unique_ptr<QMimeData> old = clipboard_copy();
    if (!clipboard_set_text(text))
        return false;
    pause(30);
    press_keys(PASTE_KEY());
    // The other program handles the key press in its own time and reads the clipboard then.
    // Putting the old content back too early would make it paste that instead.
    pause(250);
    clipboard_put(std::move(old));
    return true;
}

// The timeout is in seconds: 0.5 allows about 25 polls of 20 ms. With zero or less the loop is not
// entered and the answer is false, even if no modifier is held.
bool DesktopLayer::wait_modifiers_up(double timeout) {
    const auto end = now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(timeout));
    while (now() < end) {
        if (!modifiers_held())
            return true;
        pause(20);
    }
    return false;
}

// A value comes back only after a real switch and names the layout to return to. None means there
// is nothing for keyboard_restore() to undo, for instance because the Latin layout was already
// active.
std::optional<InputSource> DesktopLayer::keyboard_english() {
    try {
        const auto cur = active_group();
        const auto latin = latin_group();
        if (!cur || !latin || *cur == *latin)
            return std::nullopt;
        if (!select_group(*latin)) {
            qCWarning(lcLayer, "keyboard: switch to English failed (%d)", *latin);
            return std::nullopt;
        }
        qCInfo(lcLayer, "keyboard: switched to English for Rekordbox");
        return InputSource{*cur};
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "keyboard_english: %s", qUtf8Printable(describe(e)));
        return std::nullopt;
    }
}

void DesktopLayer::keyboard_restore(const std::optional<InputSource> &old) {
    if (!old)
        return;
    // Copied out because the queued call may run after the caller's optional is gone. The layer
    // itself must still exist by then.
    const int group = old->group;
    auto back = [this, group] {
        // Caught inside the lambda, since in the queued case it runs from the event loop and no
        // caller is left to catch anything.
        try {
            select_group(group);
            qCInfo(lcLayer, "keyboard: layout restored");
        } catch (const std::exception &e) {
            qCCritical(lcLayer, "keyboard_restore: %s", qUtf8Printable(describe(e)));
        }
    };
    // Off the GUI thread the restore is queued and not waited for, so the old layout may come back
    // a little after this returns.
    if (onGuiThread() || !QCoreApplication::instance())
        back();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), back, Qt::QueuedConnection);
}

} // namespace velmora::sysutil
