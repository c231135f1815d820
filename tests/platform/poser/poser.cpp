// velmora_poser: a plain Qt window that poses as another program for tests on an X display.
//
// Options (all optional):
//   --class NAME        WM_CLASS of the window (both parts) and the process's own name as
//                       /proc/<pid>/comm shows it (first 15 bytes), e.g. "Traktor".
//   --title TEXT        window title (default: the class).
//   --geometry WxH+X+Y  size and place of the window (default 640x480+100+100).
//   --color #RRGGBB     colour the window is filled with (default #204080); a 40 x 40 block of
//                       #F0C020 is painted at (20, 20) of the window, so captures can be checked.
//   --kind normal|utility|notice  window type (utility windows are not a program's main window;
//                       a notice stays on top of every window, framed by no window manager, as
//                       a notification daemon's).
//   --argb              the window has a 32-bit visual with alpha, as a program with translucent
//                       parts asks for; it still paints every pixel opaque.
//   --record FILE       appends one line per input event: "press X Y", "release X Y",
//                       "move X Y" (global coordinates), "key TEXT" for each typed character,
//                       "keyname NAME" for Return, Escape, Tab and Backspace, "combo ctrl+f"
//                       for a letter typed with Control.
//   --grab SPEC         grabs a key combination on the root window (e.g. "ctrl+alt+g"), as
//                       another program holding a global shortcut would, and keeps it.
//   --lock              asks the single-instance lock (platform::already_running) before the
//                       application object exists, prints "lock running" or "lock free", then,
//                       with the application made, "input yes" when the layer reaches the
//                       display's XTest ("input no" otherwise); stays alive holding the lock.
//   --no-window         shows no window (with --lock or --grab).
// Once set up it prints "ready <pid> <window id>" on its standard output and runs until it is
// killed or its standard input closes.
#include "platform/rules.h"
#include "platform/sysutil.h"

#include "text/hotkeys.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWidget>

#include <X11/Xlib.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

QString g_record;

void record(const QString &line) {
    if (g_record.isEmpty())
        return;
    QFile f(g_record);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((line + QLatin1Char('\n')).toUtf8());
}

class PoseWindow : public QWidget {
public:
    explicit PoseWindow(const QColor &fill) : m_fill(fill) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        p.fillRect(QRect(20, 20, 40, 40), QColor(0xF0, 0xC0, 0x20));
    }
    void mousePressEvent(QMouseEvent *e) override {
        const QPoint g = e->globalPosition().toPoint();
        record(QStringLiteral("press %1 %2").arg(g.x()).arg(g.y()));
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const QPoint g = e->globalPosition().toPoint();
        record(QStringLiteral("release %1 %2").arg(g.x()).arg(g.y()));
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        const QPoint g = e->globalPosition().toPoint();
        record(QStringLiteral("move %1 %2").arg(g.x()).arg(g.y()));
    }
    void keyPressEvent(QKeyEvent *e) override {
        switch (e->key()) {
        case Qt::Key_Return: record(QStringLiteral("keyname return")); return;
        case Qt::Key_Escape: record(QStringLiteral("keyname escape")); return;
        case Qt::Key_Tab: record(QStringLiteral("keyname tab")); return;
        case Qt::Key_Backspace: record(QStringLiteral("keyname backspace")); return;
        default: break;
        }
        if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
            record(QStringLiteral("combo ctrl+") + QChar(u'a' + (e->key() - Qt::Key_A)));
            return;
        }
        if (!e->text().isEmpty() && e->text().at(0).isPrint())
            record(QStringLiteral("key ") + e->text());
    }

private:
    QColor m_fill;
};

// Grabs a combination on the root window with a connection of its own.
bool grab_combination(const QString &spec) {
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const auto p = velmora::text::hotkeys::parse(spec);
    unsigned mods = 0;
    for (const QString &m : p.mods)
        mods |= m == QLatin1String("ctrl")    ? ControlMask
                : m == QLatin1String("alt")   ? Mod1Mask
                : m == QLatin1String("shift") ? ShiftMask
                                              : Mod4Mask;
    const KeyCode key = XKeysymToKeycode(dpy, velmora::platform::rules::shortcut_key_sym(p.key).value_or(0));
    for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(dpy, key, mods | extra, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    return true; // the connection stays open, and with it the grab
}

} // namespace

int main(int argc, char **argv) {
    QString cls = QStringLiteral("Poser"), title, geometry = QStringLiteral("640x480+100+100"),
            color = QStringLiteral("#204080"), kind = QStringLiteral("normal"), grab;
    bool lock = false, window = true, argb = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        auto next = [&] { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        if (a == QLatin1String("--class"))
            cls = next();
        else if (a == QLatin1String("--title"))
            title = next();
        else if (a == QLatin1String("--geometry"))
            geometry = next();
        else if (a == QLatin1String("--color"))
            color = next();
        else if (a == QLatin1String("--kind"))
            kind = next();
        else if (a == QLatin1String("--record"))
            g_record = next();
        else if (a == QLatin1String("--grab"))
            grab = next();
        else if (a == QLatin1String("--lock"))
            lock = true;
        else if (a == QLatin1String("--no-window"))
            window = false;
        else if (a == QLatin1String("--argb"))
            argb = true;
    }
    ::prctl(PR_SET_NAME, cls.toUtf8().left(15).constData(), 0, 0, 0);

    QTextStream out(stdout);
    if (lock)
        out << (velmora::platform::already_running() ? "lock running" : "lock free") << Qt::endl;

    qputenv("RESOURCE_NAME", cls.toUtf8()); // Qt takes the WM_CLASS instance name from here
    QApplication app(argc, argv);
    QApplication::setApplicationName(cls);
    if (!grab.isEmpty() && !grab_combination(grab))
        return 2;
    if (lock) // the layer was chosen before the application object existed
        out << (velmora::platform::has_permissions(false) ? "input yes" : "input no") << Qt::endl;

    std::unique_ptr<PoseWindow> w;
    quint64 wid = 0;
    if (window) {
        w = std::make_unique<PoseWindow>(QColor::fromString(color));
        if (kind == QLatin1String("utility"))
            w->setWindowFlag(Qt::Tool);
        if (kind == QLatin1String("notice"))
            w->setWindowFlags(Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                              Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        if (argb) // Qt gives such a window a visual with alpha
            w->setAttribute(Qt::WA_TranslucentBackground);
        w->setWindowTitle(title.isEmpty() ? cls : title);
        const QStringList parts = geometry.split(QRegularExpression(QStringLiteral("[x+]")));
        if (parts.size() == 4)
            w->setGeometry(parts[2].toInt(), parts[3].toInt(), parts[0].toInt(), parts[1].toInt());
        w->show();
        wid = w->winId();
    }
    // Ends when the test closes our standard input.
    QSocketNotifier stdin_gone(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdin_gone, &QSocketNotifier::activated, &app, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });
    out << "ready " << ::getpid() << ' ' << wid << Qt::endl;
    return app.exec();
}
