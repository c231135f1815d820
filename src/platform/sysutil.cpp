// The operating-system functions, written once over the roles of the running layer: the
// selector, the single-instance lock, permissions, focus, the captures and their fallback,
// mouse and key sequences, the paste, the wait for the modifiers, the layout switch, files.
// What the DJ programs are lives in djprograms.cpp.
#include "platform/sysutil.h"

#include "core/fileio.h"
#include "core/osflags.h"
#include "platform/layer.h"
#include "platform/log.h"
#include "platform/portable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryFile>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::platform {

// ---- the selector --------------------------------------------------------------------------

namespace {

std::atomic<Layer *> g_override{nullptr};

Layer &system_layer() {
    // Chosen once, on first use, and kept until the process ends.
    static Layer *const chosen = make_system_layer().release();
    return *chosen;
}

} // namespace

Layer &layer() {
    if (Layer *l = g_override.load())
        return *l;
    return system_layer();
}

ScopedLayer::ScopedLayer(Layer &l) : m_old(g_override.exchange(&l)) {}
ScopedLayer::~ScopedLayer() { g_override.store(m_old); }

namespace portable {

QString describe(const std::exception &e) { return QString::fromUtf8(e.what()); }

std::vector<RunningApp> running_apps(Layer &l) {
    std::vector<RunningApp> out;
    if (Windows *w = l.windows())
        out = w->app_windows();
    if (Processes *p = l.processes())
        for (RunningApp &app : p->list())
            out.push_back(std::move(app));
    return out;
}

std::optional<AppHandle> front(Layer &l) {
    Windows *w = l.windows();
    if (!w)
        return std::nullopt;
    try {
        return w->front();
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "front app: %s", qUtf8Printable(describe(e)));
        return std::nullopt;
    }
}

} // namespace portable

using portable::describe;

// ---- start ---------------------------------------------------------------------------------

namespace {

// The open lock file of the single-instance lock; kept open until the process ends.
int g_lock_fd = -1;

QString home_dir() {
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

} // namespace

QString lock_file_path() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = home_dir() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Velmora/instance.lock");
}

bool already_running() {
    const QString path = lock_file_path();
    const QString dir = QFileInfo(path).absolutePath();
    if (!core::fileio::make_private_dir(dir))
        throw PlatformError("cannot create the folder " + dir.toStdString());
    // Only its lock counts: whatever a crashed copy left in it goes. Never opened through a link
    // at its name, so nothing elsewhere is ever emptied.
    const int fd = core::fileio::open_own(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        throw PlatformError("cannot open " + path.toStdString() + ": " + std::strerror(errno));
    if (g_lock_fd >= 0)
        ::close(g_lock_fd);
    g_lock_fd = fd;
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0;
}

void prepare_app(QCoreApplication *app) {
    if (Processes *p = layer().processes())
        p->prepare_app(app);
}

// ---- permissions and capabilities ----------------------------------------------------------

bool has_permissions(bool) {
    Input *in = layer().input();
    if (!in)
        return true;
    try {
        return in->allowed();
    } catch (const std::exception &e) {
        // A check that cannot be made is reported as missing, so the DJ hears what to fix.
        qCCritical(lcLayer, "accessibility check: %s", qUtf8Printable(describe(e)));
        return false;
    }
}

bool can_read_screen(bool prompt) {
    Layer &l = layer();
    Capture *cap = l.capture();
    if (!cap)
        return false;
    try {
        if (cap->preflight())
            return true;
        if (prompt && !l.memory().asked_screen.exchange(true))
            cap->request();
        return false;
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "screen permission check: %s", qUtf8Printable(describe(e)));
        return false;
    }
}

bool can_find_windows() { return layer().windows() != nullptr; }

bool can_type_keys() { return layer().input() != nullptr; }

// ---- applications and focus ----------------------------------------------------------------

bool process_running(const QString &prefix) {
    const QString p = prefix.toLower();
    for (const RunningApp &app : portable::running_apps(layer()))
        if (app.name.toLower().startsWith(p))
            return true;
    return false;
}

std::optional<AppHandle> foreground_window() { return portable::front(layer()); }

bool is_own(const std::optional<AppHandle> &handle, const QWidget *) { return !handle || handle->pid == ::getpid(); }

void activate_widget(QWidget *widget) {
    if (Windows *w = layer().windows())
        w->activate_own(widget);
}

void set_foreground(const std::optional<AppHandle> &handle) {
    Windows *w = layer().windows();
    if (!w || !handle || handle->pid == ::getpid())
        return;
    w->activate(*handle);
}

QString front_app_name() {
    Layer &l = layer();
    Windows *w = l.windows();
    if (!w)
        return QStringLiteral("?");
    const std::optional<AppHandle> f = portable::front(l);
    if (!f)
        return {};
    if (f->pid <= 0)
        return w->window_app_name(f->window);
    Layer::Memory &mem = l.memory();
    {
        std::lock_guard lock(mem.names_mutex);
        if (auto known = mem.names.find(f->pid); known && !known->isEmpty())
            return *known;
    }
    QString name;
    if (Processes *p = l.processes())
        name = p->process_name(f->pid);
    if (name.isEmpty())
        name = w->window_app_name(f->window);
    std::lock_guard lock(mem.names_mutex);
    mem.names.store(f->pid, name);
    return name;
}

bool own_app_in_front() {
    const auto f = portable::front(layer());
    return f && f->pid > 0 && f->pid == ::getpid();
}

// ---- windows, screens and captures ---------------------------------------------------------

namespace {

// The part of rect that the display showing most of it shows, when more than `more_than` pixels
// each way.
std::optional<Rect> shown_part(const Rect &rect, int more_than) {
    Windows *w = layer().windows();
    if (!w)
        return std::nullopt;
    std::vector<Rect> displays;
    for (const rules::Screen &s : w->screens()) {
        const QRect g = s.frame.toRect();
        displays.push_back({g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
    }
    return rules::visible_part(rect, displays, more_than);
}

} // namespace

std::optional<Rect> visible_rect(const Rect &rect) { return shown_part(rect, 200); }

std::optional<Rect> capture_rect(const Rect &window) {
    // The window's own pixels need no part of it in sight, only some (a window no display shows
    // is not read); what is dropped on must show, which the drop point's check sees to.
    // A picture of the screen shows a part only, but the shot places it in the whole window.
    if (GRAB_WINDOW_ALWAYS())
        return shown_part(window, 0) ? std::optional<Rect>(window) : std::nullopt;
    return visible_rect(window) ? std::optional<Rect>(window) : std::nullopt;
}

namespace {

// The windows in front of the DJ program's window (all of them where it is not in the list), those
// no window manager frames first, with `of_itself` telling for each whether the DJ program's own
// process shows it (a dialog of its own); none while the DJ program has no window. This program's
// windows do not count
// here: the search window is hidden before a drag starts (the drop point's front window is checked
// again then, ours included), and a notice lets the pointer through.
std::optional<std::vector<QRect>> windows_over_dj(Layer &l, Windows &w, std::vector<bool> *of_itself = nullptr) {
    if (!traktor_window())
        return std::nullopt;
    const std::uint64_t dj = l.memory().dj_window;
    std::vector<std::uint64_t> own;
    if (qApp && QThread::currentThread() == qApp->thread())
        for (const QWidget *t : QApplication::topLevelWidgets())
            if (t->testAttribute(Qt::WA_WState_Created))
                own.push_back(std::uint64_t(t->winId()));
    std::vector<QRect> over;
    std::optional<std::int64_t> dj_pid;
    auto add = [&](const rules::WindowRecord &r) {
        if (std::find(own.begin(), own.end(), r.number) != own.end())
            return;
        over.emplace_back(r.x, r.y, r.width, r.height);
        if (of_itself) {
            if (!dj_pid) {
                const std::optional<WindowFacts> f = w.window_facts(dj);
                dj_pid = f ? f->pid : 0;
            }
            const std::optional<WindowFacts> f = w.window_facts(r.number);
            of_itself->push_back(*dj_pid > 0 && f && f->pid == *dj_pid);
        }
    };
    // Windows no window manager frames (another program's notices) stand over every framed one.
    for (const rules::WindowRecord &r : w.unframed_over(dj))
        add(r);
    for (const rules::WindowRecord &r : w.window_list()) { // front to back
        if (r.number == dj)
            break;
        add(r);
    }
    return over;
}

} // namespace

Sight dj_window_sight(double x, double y) {
    Layer &l = layer();
    Windows *w = l.windows();
    if (!w)
        return Sight::Shown;
    const std::vector<rules::Screen> screens = w->screens();
    if (!screens.empty() && !rules::usable_rect(screens, x, y))
        return Sight::OffScreen;
    std::vector<bool> of_itself;
    const std::optional<std::vector<QRect>> over = windows_over_dj(l, *w, &of_itself);
    if (!over)
        return Sight::Shown;
    // The window in front at the point decides whose it is.
    for (std::size_t i = 0; i < over->size(); ++i) {
        const QRect &r = (*over)[i];
        if (r.x() <= x && x < r.x() + r.width() && r.y() <= y && y < r.y() + r.height())
            return of_itself[i] ? Sight::CoveredByItself : Sight::Covered;
    }
    return Sight::Shown;
}

std::optional<QPoint> dj_window_shown_point(const Rect &area, double x, double y, int margin) {
    Layer &l = layer();
    Windows *w = l.windows();
    const QPoint near(rules::round_even(x), rules::round_even(y));
    if (!w)
        return near;
    std::vector<QRect> usable;
    for (const rules::Screen &s : w->screens())
        usable.push_back(s.available.toRect());
    const std::optional<std::vector<QRect>> over = windows_over_dj(l, *w);
    if (usable.empty())
        return near;
    return rules::nearest_shown(QRect(area.left, area.top, area.width(), area.height()), near, usable,
                                over.value_or(std::vector<QRect>{}), margin);
}

double ui_scale(const Rect &rect, double px_per_coord) {
    Capture *cap = layer().capture();
    return cap ? cap->ui_scale(rect, px_per_coord) : px_per_coord;
}

std::optional<QImage> grab_window(const std::optional<Rect> &, const Rect &rect) {
    Layer &l = layer();
    Capture *cap = l.capture();
    const std::uint64_t wid = l.memory().dj_window;
    if (!cap || wid == 0)
        return std::nullopt;
    QImage img;
    try {
        img = cap->window_image(wid, rect);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (img.isNull())
        return std::nullopt;
    return img;
}

namespace {

QImage capture_with_tool(const QString &program, const Rect &rect) {
    // A fresh file of our own for each run, so a stale or foreign file is never taken for the
    // screen; it is removed when this function returns.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/velmora-capture-XXXXXX.png"));
    if (!file.open())
        throw PlatformError("cannot create a temporary file for the screen capture");
    file.close();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(program, rules::capture_tool_args(rect, file.fileName()));
    if (!tool.waitForStarted(5000))
        throw PlatformError("cannot start " + program.toStdString());
    if (!tool.waitForFinished(5000)) {
        tool.kill();
        tool.waitForFinished(1000);
        throw PlatformError(program.toStdString() + " did not finish within 5 s");
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    QImageReader reader(file.fileName(), "png");
    return reader.read();
}

} // namespace

QImage grab_screen(const Rect &rect) {
    Capture *cap = layer().capture();
    if (!cap)
        return {};
    QImage img;
    try {
        img = cap->screen_image(rect);
    } catch (const std::exception &) {
        img = QImage();
    }
    if (!img.isNull())
        return img;
    return capture_with_tool(cap->capture_tool(), rect);
}

namespace {

// A top-level widget's place in the display's own pixels.
Rect device_frame(const QWidget *w) {
    QRectF g(w->frameGeometry());
    if (const QScreen *s = w->screen())
        g = rules::device_rect(g, QRectF(s->geometry()), s->devicePixelRatio());
    const QRect r = g.toAlignedRect();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

std::optional<Rect> overlap(const Rect &a, const Rect &b) {
    const Rect o{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return o.left < o.right && o.top < o.bottom ? std::optional<Rect>(o) : std::nullopt;
}

} // namespace

QImage grab_screen_clear(const Rect &rect) {
    if (!qApp || QThread::currentThread() != qApp->thread())
        return grab_screen(rect);
    std::vector<QPointer<QWidget>> aside;
    std::vector<Rect> uncovered;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (const std::optional<Rect> o = overlap(device_frame(w), rect)) {
                aside.emplace_back(w);
                uncovered.push_back(*o);
            }
    if (aside.empty())
        return grab_screen(rect);
    const QPointer<QWidget> active = QApplication::activeWindow();
    Capture *cap = layer().capture();
    const std::unique_ptr<Redraw> watch = cap ? cap->watch_redraw() : nullptr;
    // Back as they were whatever happens to the picture.
    const auto back = qScopeGuard([&] {
        for (const QPointer<QWidget> &w : aside)
            if (w)
                w->show();
        if (active && std::find(aside.begin(), aside.end(), active) != aside.end())
            activate_widget(active);
    });
    for (const QPointer<QWidget> &w : aside)
        w->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (watch) {
        if (!watch->wait(uncovered, REDRAW_WAIT_MS)) {
            qCInfo(lcLayer,
                   "the windows under this program's did not draw what they uncovered within %d ms; no "
                   "picture of the screen",
                   REDRAW_WAIT_MS);
            return {};
        }
    } else {
        QThread::msleep(100);
    }
    return grab_screen(rect);
}

bool GRAB_WINDOW_ALWAYS() {
    Capture *cap = layer().capture();
    return cap && cap->window_capture_first();
}

std::optional<RectF> usable_rect(double x, double y) {
    Windows *w = layer().windows();
    if (!w)
        return std::nullopt;
    try {
        return rules::usable_rect(w->screens(), x, y);
    } catch (const std::exception &e) {
        qCCritical(lcLayer, "usable_rect: %s", qUtf8Printable(describe(e)));
        return std::nullopt;
    }
}

QPointF keep_off_dock(double x, double y, double margin) {
    return rules::keep_off_dock(usable_rect(x, y), x, y, margin);
}

// ---- mouse ---------------------------------------------------------------------------------

namespace {

// A point in Qt's logical units (a widget's place, Qt's pointer) in the display's own pixels.
QPoint from_qt(QPoint p, QScreen *screen = nullptr) {
    if (!screen)
        screen = QGuiApplication::screenAt(p);
    if (!screen)
        return p;
    const QPointF d = rules::device_point(p, QRectF(screen->geometry()), screen->devicePixelRatio());
    return {rules::round_even(d.x()), rules::round_even(d.y())};
}

} // namespace

QPoint cursor_pos() {
    Input *in = layer().input();
    if (!in)
        return from_qt(QCursor::pos());
    const QPointF p = in->pointer();
    return {rules::round_even(p.x()), rules::round_even(p.y())};
}

void move_mouse(double x, double y) {
    Layer &l = layer();
    if (Input *in = l.input())
        in->post_mouse(l.memory().pressed ? Input::Mouse::Dragged : Input::Mouse::Moved, x, y);
}

void left_down() {
    Layer &l = layer();
    if (Input *in = l.input()) {
        l.memory().pressed = true;
        const QPoint p = cursor_pos();
        in->post_mouse(Input::Mouse::Down, p.x(), p.y());
    }
}

void left_up() {
    Layer &l = layer();
    if (Input *in = l.input()) {
        l.memory().pressed = false;
        const QPoint p = cursor_pos();
        in->post_mouse(Input::Mouse::Up, p.x(), p.y());
    }
}

void click(double x, double y) {
    Layer &l = layer();
    Input *in = l.input();
    if (!in)
        return;
    in->post_mouse(Input::Mouse::Moved, x, y);
    in->pause(30);
    in->post_mouse(Input::Mouse::Down, x, y);
    in->pause(30);
    in->post_mouse(Input::Mouse::Up, x, y);
    l.memory().pressed = false;
}

QPoint drag_source(const QWidget *widget) {
    QScreen *s = widget->screen();
    std::optional<QRect> available;
    if (s)
        available = s->availableGeometry();
    const QPoint p = rules::drag_point(widget->frameGeometry(), available);
    return s ? from_qt(p, s) : p;
}

Qt::DropAction exec_drag(QDrag *drag, Qt::DropActions allowed, Qt::DropAction preferred) {
    const std::unique_ptr<QObject> mend = layer().drag_pointer();
    return drag->exec(allowed, preferred);
}

bool watch_drop_answers() {
    Layer &l = layer();
    if (!l.memory().drop_answers)
        l.memory().drop_answers = l.drop_answers();
    return l.memory().drop_answers != nullptr;
}

std::optional<DropAnswer> drop_answer() {
    if (DropAnswers *a = layer().memory().drop_answers)
        return a->newest();
    return std::nullopt;
}

// ---- keyboard and clipboard ----------------------------------------------------------------

void press_keys(const QString &combo) {
    Input *in = layer().input();
    if (!in)
        throw PlatformError("this system cannot type keys");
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
    for (std::uint32_t m : mods) {
        in->post_key(m, true);
        in->pause(20);
    }
    in->post_key(*key, true);
    in->pause(30);
    in->post_key(*key, false);
    in->pause(20);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
        in->post_key(*it, false);
        in->pause(20);
    }
}

std::optional<QString> get_clipboard_text() {
    ClipboardFiles *cf = layer().clipboard_files();
    if (!cf)
        return std::nullopt;
    const auto data = cf->clipboard_copy();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

bool set_clipboard_text(const QString &text) {
    ClipboardFiles *cf = layer().clipboard_files();
    return cf && cf->clipboard_set_text(text);
}

bool paste_text(const QString &text) {
    Layer &l = layer();
    ClipboardFiles *cf = l.clipboard_files();
    Input *in = l.input();
    if (!cf || !in)
        return false;
    // Everything the DJ had copied (text, pictures, files) is kept and put back afterwards.
    std::unique_ptr<QMimeData> old = cf->clipboard_copy();
    if (!cf->clipboard_set_text(text))
        return false;
    in->pause(30);
    press_keys(core::is_mac ? QStringLiteral("cmd+v") : QStringLiteral("ctrl+v"));
    in->pause(250);
    cf->clipboard_put(std::move(old));
    return true;
}

bool wait_modifiers_up(double timeout) {
    Input *in = layer().input();
    if (!in)
        return true;
    const auto end = in->now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(timeout));
    while (in->now() < end) {
        if (!in->modifiers_held())
            return true;
        in->pause(20);
    }
    return false;
}

std::optional<InputSource> keyboard_english() {
    Input *in = layer().input();
    if (!in)
        return std::nullopt;
    try {
        const auto cur = in->active_group();
        const auto latin = in->latin_group();
        if (!cur || !latin || *cur == *latin)
            return std::nullopt;
        if (!in->select_group(*latin)) {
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

void keyboard_restore(const std::optional<InputSource> &old) {
    Layer &l = layer();
    if (!old || !l.input())
        return;
    const int group = old->group;
    // The layer in use now does the switch, even when the GUI thread gets to it later.
    auto back = [&l, group] {
        try {
            if (Input *in = l.input())
                in->select_group(group);
            qCInfo(lcLayer, "keyboard: layout restored");
        } catch (const std::exception &e) {
            qCCritical(lcLayer, "keyboard_restore: %s", qUtf8Printable(describe(e)));
        }
    };
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        back();
    else
        QMetaObject::invokeMethod(app, back, Qt::QueuedConnection);
}

QString TRAY_PLACE() {
    return core::is_mac ? QStringLiteral("בשורת התפריטים למעלה") : QStringLiteral("באזור המגש שבלוח המערכת");
}

// ---- files ---------------------------------------------------------------------------------

bool reveal(const QString &path) {
    ClipboardFiles *cf = layer().clipboard_files();
    if (!cf)
        throw PlatformError("this system cannot show files");
    return cf->reveal(path);
}

bool trash(const QString &path) {
    ClipboardFiles *cf = layer().clipboard_files();
    return cf && cf->trash(path);
}

QStringList locked_by(const QString &path) {
    ClipboardFiles *cf = layer().clipboard_files();
    return cf ? cf->locked_by(path) : QStringList();
}

} // namespace velmora::platform

// ---- processes and the computer's load ------------------------------------------------------

namespace velmora::platform {

std::vector<ProcessFacts> process_facts() {
    Processes *p = layer().processes();
    return p ? p->facts() : std::vector<ProcessFacts>{};
}

std::optional<ProcessFacts> process_facts(std::int64_t pid) {
    Processes *p = layer().processes();
    return p && pid > 0 ? p->facts_of(pid) : std::nullopt;
}

std::optional<MemoryFacts> memory_facts() {
    Processes *p = layer().processes();
    return p ? p->memory() : std::nullopt;
}

PowerFacts power_facts() {
    Processes *p = layer().processes();
    return p ? p->power() : PowerFacts{};
}

std::vector<AppHandle> shown_windows() {
    Windows *w = layer().windows();
    return w ? w->shown_windows() : std::vector<AppHandle>{};
}

bool request_close(std::uint64_t window) {
    Windows *w = layer().windows();
    return w && window != 0 && w->request_close(window);
}

bool stop_process(std::int64_t pid, StopSignal signal) {
    Processes *p = layer().processes();
    // Never this process, and never a group or every process (0 and negative ids).
    return p && pid > 0 && pid != QCoreApplication::applicationPid() && p->stop(pid, signal);
}

} // namespace velmora::platform
