/*
 * Plays the desktop behind the platform interfaces, with answers set by the test. The role classes
 * share one FakeLayer: they read its fields as the state of the desktop and put many of the
 * actions asked of them into its events list, in call order. The layer builds its roles once and
 * hands out pointers to them, or null where the matching offered flag is off. Input advances a
 * clock that the layer owns, and shortcuts fill the layer's handle tables, from which
 * press_shortcut finds the id to deliver.
 */
#include "fakelayer.h"

#include "text/hotkeys.h"

#include <algorithm>

namespace velmora::platform {

namespace {

// Lets a test's flag make a role throw PlatformError, the way a caller would see a desktop that
// gives no answer.
void fail_when(bool fail, const char *what) {
    if (fail)
        throw PlatformError(what);
}

class FakeWindows : public Windows {
public:
    explicit FakeWindows(FakeLayer &f) : f(f) {}
    std::optional<AppHandle> front() override {
        fail_when(f.fail_front, "no answer about the front program");
        return f.front_app;
    }
    QString window_app_name(std::uint64_t window) override {
        auto it = f.window_names.find(window);
        return it == f.window_names.end() ? QString() : it->second;
    }
    // An entry of apps with a window is listed here, one with window 0 by FakeProcesses::list, so
    // no entry appears in both.
    std::vector<RunningApp> app_windows() override {
        std::vector<RunningApp> out;
        for (const RunningApp &a : f.apps)
            if (a.window != 0)
                out.push_back(a);
        return out;
    }
    std::vector<rules::WindowRecord> window_list() override { return f.window_list; }
    void activate(const AppHandle &app) override {
        f.events.push_back({QStringLiteral("activate"), double(app.pid), double(app.window)});
    }
    void activate_own(QWidget *) override { f.events.push_back({QStringLiteral("activate_own")}); }
    std::vector<rules::Screen> screens() override { return f.screen_list; }
    // An empty list hands the question to the base class, so it does not mean that no window is
    // shown.
    std::vector<AppHandle> shown_windows() override { return f.shown.empty() ? Windows::shown_windows() : f.shown; }
    // The request is recorded even when it is refused. FakeProcesses::stop looks up pids in the
    // same refuse set, so a number in it refuses both a window and a process.
    bool request_close(std::uint64_t window) override {
        f.events.push_back({QStringLiteral("close"), double(window)});
        return !f.refuse.contains(window);
    }
    std::optional<WindowFacts> window_facts(std::uint64_t window) override {
        // With no facts set at all, any window gets default facts; once the map has an entry, a
        // window missing from it gets none.
        if (f.facts.empty())
            return WindowFacts{};
        auto it = f.facts.find(window);
        return it == f.facts.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::uint64_t> window_at(double x, double y) override {
        return f.front_at ? f.front_at(x, y) : std::nullopt;
    }

private:
    FakeLayer &f;
};

class FakeInput : public Input {
public:
    FakeInput(FakeLayer &f, std::chrono::steady_clock::time_point &clock) : f(f), clock(clock) {}
    bool allowed() override {
        fail_when(f.fail_permissions, "cannot ask");
        return f.input_ok;
    }
    QPointF pointer() override { return f.pointer_at; }
    void post_mouse(Mouse kind, double x, double y) override {
        // Indexed by the value of kind, so the order must match the Mouse enumerators.
        static const char *const names[] = {"move", "drag", "down", "up"};
        f.events.push_back({QString::fromLatin1(names[int(kind)]), x, y});
    }
    void post_key(std::uint32_t keysym, bool down) override {
        f.events.push_back({QStringLiteral("key"), 0, 0, keysym, down});
    }
    // Counts down the polls before the modifiers are let go: with modifiers_down true and
    // modifiers_down_polls at 2, two calls answer true and the third false. A negative count
    // leaves modifiers_down as the test set it.
    bool modifiers_held() override {
        if (f.modifiers_down_polls >= 0) {
            if (f.modifiers_down_polls == 0)
                f.modifiers_down = false;
            else
                --f.modifiers_down_polls;
        }
        return f.modifiers_down;
    }
    std::optional<int> active_group() override { return f.group; }
    std::optional<int> latin_group() override { return f.latin; }
    bool select_group(int g) override {
        if (!f.group_switch_ok)
            return false;
        f.group = g;
        f.events.push_back({QStringLiteral("group"), double(g)});
        return true;
    }
    // Moves the fake clock instead of sleeping, so a wait timed with now() takes no real time.
    void pause(int ms) override {
        f.events.push_back({QStringLiteral("pause"), double(ms)});
        clock += std::chrono::milliseconds(ms);
    }
    std::chrono::steady_clock::time_point now() override { return clock; }

private:
    FakeLayer &f;
    std::chrono::steady_clock::time_point &clock;
};

class FakeCapture : public Capture {
public:
    explicit FakeCapture(FakeLayer &f) : f(f) {}
    bool preflight() override {
        fail_when(f.fail_permissions, "cannot ask");
        return f.screen_ok;
    }
    void request() override { ++f.screen_requests; }
    QImage window_image(std::uint64_t, const Rect &) override {
        // Counted before the failure check, so an attempt that throws is counted too.
        ++f.window_captures;
        fail_when(f.fail_capture, "display gone");
        return f.window_picture;
    }
    QImage screen_image(const Rect &) override {
        ++f.screen_captures;
        fail_when(f.fail_capture, "display gone");
        return f.screen_picture;
    }
    QString capture_tool() const override { return f.tool; }
    double ui_scale(const Rect &, double px_per_coord) override { return px_per_coord * f.ui_zoom; }
    bool window_capture_first() const override { return f.window_first; }

private:
    FakeLayer &f;
};

// The clipboard in memory; files as the desktop's own (a test's private home holds the
// Trash), except that showing a file is only recorded.
class FakeClipboardFiles : public QtClipboardFiles {
public:
    explicit FakeClipboardFiles(FakeLayer &f) : f(f) {}
    // Copies each format into a new object, so the caller owns its data apart from the stored
    // clipboard.
    std::unique_ptr<QMimeData> clipboard_copy() override {
        if (!f.clipboard)
            return nullptr;
        auto copy = std::make_unique<QMimeData>();
        for (const QString &format : f.clipboard->formats())
            copy->setData(format, f.clipboard->data(format));
        return copy;
    }
    bool clipboard_put(std::unique_ptr<QMimeData> data) override {
        f.clipboard = std::move(data);
        return true;
    }
    bool clipboard_set_text(const QString &text) override {
        // The old content goes before the writable check, so a failed write leaves the clipboard
        // empty.
        f.clipboard.reset();
        if (!f.clipboard_writable)
            return false;
        f.clipboard = std::make_unique<QMimeData>();
        f.clipboard->setText(text);
        return true;
    }
    bool reveal(const QString &path) override {
        f.events.push_back({QStringLiteral("reveal"), 0, 0, 0, false, path});
        return true;
    }

private:
    FakeLayer &f;
};

class FakeShortcuts : public Shortcuts {
public:
    FakeShortcuts(FakeLayer &f, std::map<std::uintptr_t, std::uint32_t> &ids, std::uintptr_t &next)
        : f(f), ids(ids), next(next) {}
    // A refused spec uses up no handle. A grab enters the same handle in both maps and ungrab
    // removes it from both, which press_shortcut relies on.
    std::optional<std::uintptr_t> grab(const QString &spec, std::uint32_t id) override {
        if (f.refused_shortcuts.contains(spec))
            return std::nullopt;
        const std::uintptr_t h = next++;
        f.grabbed[h] = spec;
        ids[h] = id;
        return h;
    }
    void ungrab(std::uintptr_t handle) override {
        f.grabbed.erase(handle);
        ids.erase(handle);
    }

private:
    FakeLayer &f;
    std::map<std::uintptr_t, std::uint32_t> &ids;
    std::uintptr_t &next;
};

class FakeProcesses : public Processes {
public:
    explicit FakeProcesses(FakeLayer &f) : f(f) {}
    std::vector<RunningApp> list() override {
        std::vector<RunningApp> out;
        for (const RunningApp &a : f.apps)
            if (a.window == 0)
                out.push_back(a);
        return out;
    }
    QString process_name(std::int64_t pid) override {
        auto it = f.proc_names.find(pid);
        return it == f.proc_names.end() ? QString() : it->second;
    }
    std::optional<bool> own(std::int64_t pid) override { return !f.other_users.contains(pid); }
    std::optional<bool> stopped(std::int64_t pid) override { return f.stopped.contains(pid); }
    std::optional<QString> version_text(std::int64_t pid) override {
        auto it = f.versions.find(pid);
        return it == f.versions.end() ? std::nullopt : std::optional(it->second);
    }
    std::vector<ProcessFacts> facts() override {
        if (f.looks.empty())
            return {};
        // Successive calls step through the looks and then repeat the last: two looks give indexes
        // 0, 1, 1. The empty case has returned above, as size() - 1 would wrap around there.
        const size_t at = std::min(f.looks_taken, f.looks.size() - 1);
        ++f.looks_taken;
        return f.looks[at];
    }
    std::optional<ProcessFacts> facts_of(std::int64_t pid) override {
        if (f.looks.empty())
            return std::nullopt;
        // Reads the look that facts() gave last without moving on: after two calls looks_taken is
        // 2 and index 1 is used. Before the first call it is index 0.
        const size_t at = std::min(f.looks_taken == 0 ? 0 : f.looks_taken - 1, f.looks.size() - 1);
        for (const ProcessFacts &p : f.looks[at])
            if (p.pid == pid)
                return p;
        return std::nullopt;
    }
    std::optional<MemoryFacts> memory() override { return f.memory_now; }
    PowerFacts power() override { return f.power_now; }
    bool stop(std::int64_t pid, StopSignal signal) override {
        FakeLayer::Event e{QStringLiteral("stop"), double(pid)};
        // The event's down flag tells the signals apart: true for Kill, false otherwise.
        e.down = signal == StopSignal::Kill;
        f.events.push_back(e);
        if (f.refuse.contains(std::uint64_t(pid)))
            return false;
        // The process is taken out of all looks, including those not yet given, so later facts no
        // longer show it. Without stop_ends it stays listed although the stop is answered with
        // true.
        if (f.stop_ends)
            for (auto &look : f.looks)
                std::erase_if(look, [pid](const ProcessFacts &p) { return p.pid == pid; });
        return true;
    }

private:
    FakeLayer &f;
};

} // namespace

// The roles keep references into the layer that owns them, so they are of use only while that
// layer lives.
struct FakeLayer::Roles {
    Roles(FakeLayer &f, std::chrono::steady_clock::time_point &clock, std::map<std::uintptr_t, std::uint32_t> &ids,
          std::uintptr_t &next)
        : windows(f), input(f, clock), capture(f), files(f), shortcuts(f, ids, next), processes(f) {}
    FakeWindows windows;
    FakeInput input;
    FakeCapture capture;
    FakeClipboardFiles files;
    FakeShortcuts shortcuts;
    FakeProcesses processes;
};

FakeLayer::FakeLayer() : m_roles(std::make_unique<Roles>(*this, m_clock, m_ids, m_next)) {}
// Defined here because unique_ptr needs the complete Roles type to delete it.
FakeLayer::~FakeLayer() = default;

Windows *FakeLayer::windows() { return offered.windows ? &m_roles->windows : nullptr; }
Input *FakeLayer::input() { return offered.input ? &m_roles->input : nullptr; }
Capture *FakeLayer::capture() { return offered.capture ? &m_roles->capture : nullptr; }
ClipboardFiles *FakeLayer::clipboard_files() { return offered.clipboard_files ? &m_roles->files : nullptr; }
Shortcuts *FakeLayer::shortcuts() { return offered.shortcuts ? &m_roles->shortcuts : nullptr; }
Processes *FakeLayer::processes() { return offered.processes ? &m_roles->processes : nullptr; }

std::vector<FakeLayer::Event> FakeLayer::events_of(const QString &kind) const {
    std::vector<Event> out;
    for (const Event &e : events)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

// Only the spec passed in is normalised, so it matches a grab that was made with the normal form.
// False when nothing matches, otherwise whatever the delivery answers.
bool FakeLayer::press_shortcut(const QString &spec) {
    const QString want = text::hotkeys::normal(spec);
    // Returning straight after the delivery ends the loop, so a handler that changes the grabs
    // does not upset the iteration.
    for (const auto &[h, s] : grabbed)
        if (s == want)
            return deliver_hotkey_press(HOTKEY_SIGNATURE, m_ids[h]);
    return false;
}

} // namespace velmora::platform
