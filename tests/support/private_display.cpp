#include "private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace velmora::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Marks a program that already runs where it should: "own" inside its namespaces, "shared" where
// the system refused them.
constexpr const char *SPACE_VAR = "VELMORA_TEST_SPACE";
// The screen's size ("3840x2160"; 1920x1080 when unset) and the Xft.dpi its resource database
// states (none when unset), for a test run on a desktop of another size and scale.
constexpr const char *SCREEN_VAR = "VELMORA_TEST_SCREEN";
constexpr const char *XFT_DPI_VAR = "VELMORA_TEST_XFT_DPI";
// Monitors over the screen ("WxH+X+Y,..."), made before any program asks for them.
constexpr const char *MONITORS_VAR = "VELMORA_TEST_MONITORS";
// The desktop as other machines set it up: the window manager (openbox when unset; see
// window_manager_command), a compositing manager started after it ("xcompmgr", "picom"), the
// screen's depth in bits (24 when unset) and the X Composite extension switched off ("off").
constexpr const char *WM_VAR = "VELMORA_TEST_WM";
constexpr const char *COMPOSITOR_VAR = "VELMORA_TEST_COMPOSITOR";
constexpr const char *DEPTH_VAR = "VELMORA_TEST_DEPTH";
constexpr const char *COMPOSITE_VAR = "VELMORA_TEST_COMPOSITE";
// A busy machine starts a server slowly; past this the display is given up.
constexpr auto START_LIMIT = 60s;

std::string env_or(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

// Starts a program with its output thrown away (fd 3 of the child is `pass_fd` when given), in a
// process group of its own (so that what it starts ends with it); -1 when it could not be started.
pid_t spawn_quiet(const std::vector<std::string> &args, int pass_fd = -1) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (pass_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Ends the program and what it started in its group (a window manager's session bus); one that
// has not ended 5 s after the request (fluxbox can deadlock in its own handler of it) is killed.
void stop(pid_t &pid) {
    if (pid <= 0)
        return;
    ::kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            wait_status(pid);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid = -1;
}

// The command that starts the named window manager; empty for "none" or a name not known. GNOME's,
// KDE's and Xfce's window managers want a session bus of their own (xfwm4 reads its settings
// through one and quits at once without it).
std::vector<std::string> window_manager_command(const std::string &name) {
    if (name == "openbox")
        return {"openbox", "--sm-disable"};
    if (name == "mutter")
        return {"dbus-run-session", "--", "mutter", "--x11", "--replace"};
    if (name == "kwin")
        return {"dbus-run-session", "--", "kwin_x11", "--replace"};
    if (name == "metacity")
        return {"metacity", "--replace"};
    if (name == "icewm")
        return {"icewm"};
    if (name == "fluxbox")
        return {"fluxbox"};
    if (name == "xfwm4")
        return {"dbus-run-session", "--", "xfwm4", "--replace"};
    return {};
}

std::vector<std::string> compositor_command(const std::string &name) {
    if (name == "xcompmgr")
        return {"xcompmgr"};
    if (name == "picom")
        return {"picom", "--backend", "xrender", "--no-fading-openclose"};
    return {};
}

// A compositing manager is up once it holds the screen's _NET_WM_CM_S0 selection.
bool compositor_up(Display *d) {
    return XGetSelectionOwner(d, XInternAtom(d, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(d))).c_str(), False)) !=
           None;
}

std::vector<std::string> unshare_command() {
    std::vector<std::string> cmd{"unshare"};
    if (::geteuid() != 0) // a user namespace gives an ordinary user the right to the other two
        cmd.insert(cmd.end(), {"--user", "--map-current-user"});
    cmd.insert(cmd.end(), {"--pid", "--fork", "--mount-proc", "--kill-child"});
    return cmd;
}

pid_t g_tests = -1;

void pass_on(int signal) {
    if (g_tests > 0)
        ::kill(g_tests, signal);
}

// Process 1 of the namespace: the tests run in a child; orphans are reaped as they end, and the
// namespace (whatever still runs in it) ends with this process.
void run_tests_below_init() {
    g_tests = ::fork();
    if (g_tests < 0) {
        std::perror("fork");
        std::_Exit(1);
    }
    if (g_tests == 0)
        return;
    // Process 1 has no default action for these: without passing them on they would be lost.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        std::signal(s, pass_on);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, 0);
        if (done < 0 && errno != EINTR)
            std::_Exit(1);
        if (done == g_tests)
            std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

bool window_manager_up(Display *d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool up = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                       &after, &data) == Success &&
                    count == 1;
    if (data)
        XFree(data);
    return up;
}

bool alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

// Splits the screen into the monitors of the list ("WxH+X+Y,..."), as a desktop of two screens
// side by side shows to its programs; false when the list cannot be read or RandR refuses it.
bool make_monitors(Display *d, const std::string &list) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(d, &event, &error) || !XRRQueryVersion(d, &major, &minor) || major * 100 + minor < 105)
        return false;
    // The first monitor takes the screen's one output, so that the server's own monitor of the
    // whole screen (made from that output) gives way to the listed ones.
    RROutput output = None;
    if (XRRScreenResources *res = XRRGetScreenResources(d, DefaultRootWindow(d))) {
        if (res->noutput > 0)
            output = res->outputs[0];
        XRRFreeScreenResources(res);
    }
    size_t at = 0;
    for (int n = 0; at <= list.size(); ++n) {
        const size_t end = std::min(list.find(',', at), list.size());
        int w = 0, h = 0, x = 0, y = 0;
        if (std::sscanf(list.substr(at, end - at).c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4)
            return false;
        XRRMonitorInfo *m = XRRAllocateMonitor(d, n == 0 && output != None ? 1 : 0);
        if (m->noutput > 0)
            m->outputs[0] = output;
        m->name = XInternAtom(d, ("TEST-" + std::to_string(n + 1)).c_str(), False);
        m->primary = n == 0;
        m->automatic = False;
        m->x = x, m->y = y, m->width = w, m->height = h;
        m->mwidth = w / 4, m->mheight = h / 4; // 0.25 mm a pixel: about 100 dpi
        XRRSetMonitor(d, DefaultRootWindow(d), m);
        XRRFreeMonitors(m);
        at = end + 1;
    }
    XSync(d, False);
    return true;
}

// openbox names itself on the root window before it has finished starting, and a window mapped
// in between is never managed, so never shown. It is up once a window mapped now gets its frame; a
// probe that got none in its time is dropped and another one given twice as long.
bool frames_new_windows(Display *d, pid_t wm, Clock::time_point deadline) {
    const Window root = DefaultRootWindow(d);
    for (auto wait = Clock::duration(100ms); alive(wm) && Clock::now() < deadline;
         wait = std::min<Clock::duration>(2 * wait, 2s)) {
        const Window probe = XCreateSimpleWindow(d, root, 0, 0, 16, 16, 0, 0, 0);
        XSelectInput(d, probe, StructureNotifyMask);
        XMapWindow(d, probe);
        XFlush(d);
        bool framed = false;
        const auto until = std::min(deadline, Clock::now() + wait);
        while (!framed && Clock::now() < until) {
            while (!framed && XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                framed = e.type == ReparentNotify && e.xreparent.window == probe && e.xreparent.parent != root;
            }
            if (!framed)
                std::this_thread::sleep_for(5ms);
        }
        XDestroyWindow(d, probe);
        XSync(d, False);
        if (framed)
            return true;
    }
    return false;
}

} // namespace

void enter_own_process_space(int argc, char **argv) {
    if (const char *space = std::getenv(SPACE_VAR)) {
        if (std::strcmp(space, "own") == 0 && ::getpid() == 1)
            run_tests_below_init();
        return;
    }
    std::vector<std::string> probe = unshare_command();
    probe.emplace_back("true");
    const pid_t p = spawn_quiet(probe);
    if (p < 0 || wait_status(p) != 0) {
        std::fprintf(stderr, "no process namespace allowed here: this test program shares the system's process list\n");
        ::setenv(SPACE_VAR, "shared", 1);
        return;
    }
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    exe[n] = '\0';
    std::vector<std::string> cmd = unshare_command();
    cmd.emplace_back(exe);
    for (int i = 1; i < argc; ++i)
        cmd.emplace_back(argv[i]);
    std::vector<char *> args;
    for (std::string &a : cmd)
        args.push_back(a.data());
    args.push_back(nullptr);
    ::setenv(SPACE_VAR, "own", 1);
    std::fflush(nullptr);
    ::execvp(args[0], args.data());
    std::perror("unshare");
    ::setenv(SPACE_VAR, "shared", 1);
}

namespace {
const PrivateDisplay *g_display = nullptr;
} // namespace

const PrivateDisplay *private_display() { return g_display; }

bool PrivateDisplay::hold_window_manager(bool held) const {
    return m_wm > 0 && ::kill(-m_wm, held ? SIGSTOP : SIGCONT) == 0;
}

PrivateDisplay::PrivateDisplay() {
    g_display = this;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        return;
    }
    // Above the descriptors the child gets, so that its fd 3 is a fresh copy without close-on-exec.
    const int write_end = ::fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(pipe_fds[1]);
    const std::string screen = env_or(SCREEN_VAR, "1920x1080") + "x" + env_or(DEPTH_VAR, "24");
    // Without -noreset the server starts afresh whenever its last client leaves: on a desktop
    // without a window manager, as soon as this constructor lets go of it. The resource database
    // and the monitors made here were lost, and the tests' program, connecting meanwhile, at
    // times found no server.
    std::vector<std::string> server{"Xvfb", "-displayfd", "3",          "-screen", "0",          screen, "-nolisten",
                                    "tcp",  "-noreset",   "+extension", "XTEST",   "+extension", "RANDR"};
    if (env_or(COMPOSITE_VAR, "on") == "off")
        server.insert(server.end(), {"-extension", "Composite"});
    m_server = spawn_quiet(server, write_end);
    ::close(write_end);
    std::string number;
    const auto deadline = Clock::now() + START_LIMIT;
    while (m_server > 0 && number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd pfd{pipe_fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 200) <= 0)
            continue;
        char buf[16];
        const ssize_t got = ::read(pipe_fds[0], buf, sizeof buf);
        if (got <= 0)
            break;
        number.append(buf, size_t(got));
    }
    ::close(pipe_fds[0]);
    if (number.find('\n') == std::string::npos) {
        std::fprintf(stderr, "Xvfb did not start: the test display is missing\n");
        return;
    }
    number.pop_back();
    const std::string name = ":" + number;
    ::setenv("DISPLAY", name.c_str(), 1);

    Display *d = XOpenDisplay(name.c_str());
    // The desktop's scale is in the resource database before any program reads it.
    if (const char *dpi = std::getenv(XFT_DPI_VAR); d && dpi && *dpi) {
        const std::string resources = std::string("Xft.dpi:\t") + dpi + "\n";
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "RESOURCE_MANAGER", False), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(resources.data()),
                        int(resources.size()));
        XSync(d, False);
    }
    if (const char *monitors = std::getenv(MONITORS_VAR); d && monitors && *monitors && !make_monitors(d, monitors)) {
        std::fprintf(stderr, "the monitors %s could not be made on the test display\n", monitors);
        XCloseDisplay(d);
        return;
    }
    const std::string wm = env_or(WM_VAR, "openbox");
    const std::vector<std::string> wm_command = window_manager_command(wm);
    if (wm_command.empty() && wm != "none") {
        std::fprintf(stderr, "no window manager is known as %s\n", wm.c_str());
        if (d)
            XCloseDisplay(d);
        return;
    }
    if (!wm_command.empty()) {
        m_wm = spawn_quiet(wm_command);
        while (d && m_wm > 0 && alive(m_wm) && !window_manager_up(d) && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        m_ok = d && m_wm > 0 && window_manager_up(d) && frames_new_windows(d, m_wm, deadline);
    } else {
        m_ok = d != nullptr;
    }
    if (m_ok) {
        if (const std::string compositor = env_or(COMPOSITOR_VAR, ""); !compositor.empty()) {
            const std::vector<std::string> command = compositor_command(compositor);
            m_compositor = command.empty() ? -1 : spawn_quiet(command);
            while (m_compositor > 0 && alive(m_compositor) && !compositor_up(d) && Clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
            m_ok = m_compositor > 0 && compositor_up(d);
            if (!m_ok)
                std::fprintf(stderr, "the compositing manager %s did not come up on the test display %s\n",
                             compositor.c_str(), name.c_str());
        }
    } else {
        std::fprintf(stderr, "%s did not come up on the test display %s\n", wm.c_str(), name.c_str());
    }
    if (d)
        XCloseDisplay(d);
}

PrivateDisplay::~PrivateDisplay() {
    g_display = nullptr;
    stop(m_compositor);
    stop(m_wm);
    stop(m_server);
}

} // namespace velmora::test
