// The roles' shared defaults (Qt's screens, real-time pauses) and the layer's memory.
#include "platform/layer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <thread>

namespace velmora::platform {

Windows::~Windows() = default;
Input::~Input() = default;
Capture::~Capture() = default;
Redraw::~Redraw() = default;
ClipboardFiles::~ClipboardFiles() = default;
Shortcuts::~Shortcuts() = default;
Processes::~Processes() = default;
DropAnswers::~DropAnswers() = default;

Layer::Layer() : m_memory(std::make_unique<Memory>()) {}
Layer::~Layer() = default;

bool Layer::pressed() const { return m_memory->pressed; }
std::uint64_t Layer::dj_window_number() const { return m_memory->dj_window; }
bool Layer::asked_screen() const { return m_memory->asked_screen; }
int Layer::cached_names() const {
    std::lock_guard lock(m_memory->names_mutex);
    return m_memory->names.size();
}

void Input::pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::chrono::steady_clock::time_point Input::now() { return std::chrono::steady_clock::now(); }

namespace {

bool on_gui_thread() {
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Qt's screens as the GUI thread read them last; other threads use this copy.
struct ScreenCache {
    std::mutex mutex;
    std::vector<rules::Screen> screens;
    bool filled = false;
};

ScreenCache &screen_cache() {
    static ScreenCache cache;
    return cache;
}

// In the display's own pixels, as windows, pictures and the pointer are: Qt's screens are in its
// logical units, which differ from them on a scaled desktop.
std::vector<rules::Screen> read_screens() {
    std::vector<rules::Screen> now;
    for (QScreen *s : QGuiApplication::screens()) {
        const QRectF g(s->geometry());
        const double ratio = s->devicePixelRatio();
        now.push_back({rules::device_rect(g, g, ratio), rules::device_rect(QRectF(s->availableGeometry()), g, ratio)});
    }
    ScreenCache &cache = screen_cache();
    std::lock_guard lock(cache.mutex);
    cache.screens = now;
    cache.filled = true;
    return now;
}

// Keeps the copy fresh when screens come, go or change (GUI thread, once).
void watch_screens() {
    static bool watching = false;
    if (watching || !qGuiApp)
        return;
    watching = true;
    auto watch = [](QScreen *s) {
        QObject::connect(s, &QScreen::geometryChanged, qGuiApp, [] { read_screens(); });
        QObject::connect(s, &QScreen::availableGeometryChanged, qGuiApp, [] { read_screens(); });
    };
    for (QScreen *s : QGuiApplication::screens())
        watch(s);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [watch](QScreen *s) {
        watch(s);
        read_screens();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, [] { read_screens(); });
}

} // namespace

std::vector<rules::Screen> Windows::screens() {
    if (!qGuiApp)
        return {};
    if (on_gui_thread()) {
        watch_screens();
        return read_screens();
    }
    ScreenCache &cache = screen_cache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.filled)
            return cache.screens;
    }
    // Never read yet: ask the GUI thread once.
    std::vector<rules::Screen> out;
    QMetaObject::invokeMethod(
        qGuiApp,
        [&] {
            watch_screens();
            out = read_screens();
        },
        Qt::BlockingQueuedConnection);
    return out;
}

} // namespace velmora::platform

namespace velmora::platform {

std::vector<AppHandle> Windows::shown_windows() {
    std::vector<AppHandle> out;
    for (const RunningApp &a : app_windows())
        out.push_back({a.pid, a.window});
    return out;
}

} // namespace velmora::platform
