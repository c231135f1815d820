// A DJ program for the loader's display tests, started as its own process.
//   djpeer traktor [--scale S] [--decks FFSN] [--prep N] [--size WxH]
//     The drawn Traktor window, taking file drops on its decks and its Preparation slot. Each drop
//     is printed as "drop <A|B|C|D|prep> <x> <y> <epoch ms> <url>|<url>...", window coordinates.
//     A drop elsewhere is refused while the pointer hovers and never printed.
//   djpeer drawn <rekordbox|serato|virtualdj> [--scale S] [--size WxH] [--tab files|browse|prepare]
//              [--automix yes|no] [--font FAMILY]
//              [Rekordbox: --label H --version 6|7 --decks 2|4 --numbers NNNN --mode export1|export2]
//              [VirtualDJ: --decks two|pro|side --labels CADB --numbered --big-below left|right|both
//               --faint-tabs --grey-tabs --skin plain|pro|starter|essentials --sides CB --icons no]
//              [Serato: --decks 2|4 --numbers 3412 --plain]
//     The drawn window of that program (named so to the operating system), taking file drops on
//     its decks and its preparation list as the Traktor window does. VirtualDJ's four decks: the
//     PRO layout or side by side, their tabs' letters in that order (numbered: as deck numbers),
//     the big deck under the small one on the sides named, the labels drawn faint (on grey tabs:
//     unreadable), the tabs grey instead of in the decks' colours; its skins (two decks in any,
//     the four of the PRO layout plain or as PRO draws them), a tabbed two-deck window's letters,
//     without the top bar's icons and the folders' arrows; Serato's four
//     decks numbered in that order (upper row first), or its squares plain.
//   djpeer drawn measured <NAME> | --list
//     A window drawn after a real one (fixture::measured_windows: Serato DJ Pro and Lite, VirtualDJ's
//     PRO layout, Traktor, Rekordbox at the sizes they were measured at), under its program's process
//     name, taking drops as the Traktor window does; --later NAME switches it to another of them on
//     SIGUSR1, --then-decks to the four-deck window its `switches_to` names (two-deck windows of
//     Traktor and VirtualDJ). --list prints every name with its program and size.
//   djpeer drawn-rekordbox <state file> [--scale S] [--size WxH] <song>...
//     The drawn Rekordbox window driven by keys as the one below, its main list drawn from the
//     songs the search box lets through: Ctrl+F focuses the search box (drawn over the browser),
//     a click on the first row selects it and gives the list the focus (bright blue), Alt+L adds
//     the selected row to the tag list, Backspace on the list removes the song. State as below.
//   djpeer rekordbox <state file> [--deaf] <song>...
//     A Rekordbox-like browser: a search box (Ctrl+F focuses it and selects its text; --deaf: the
//     key does nothing, as Rekordbox at times misses it), the list of songs it filters, Alt+L
//     adding the selected row to its tag list, and Backspace on the list removing the selected
//     song from the collection. Its state is written whole to the state file after every change,
//     as one JSON object.
//   djpeer window --program <traktor|rekordbox|serato|virtualdj> [options]
//     The window fixture::variant_from_arguments draws from the same options (a seed's or the plain
//     layout, in the font, palette, scale, size and decks given), taking drops as the Traktor
//     window does.
//   djpeer desktop
//     The desktop under every window: the whole screen, kept below the others, taking any drop
//     of files and printing it as "drop desktop <x> <y> <epoch ms> <urls>", screen coordinates
//     (a song dropped where no program takes it).
// Every mode but rekordbox also takes --answer-after MS: each move of a drag over the window is
// answered only after the program was busy that long (a DJ program on a loaded computer);
// --take-after N: the first N moves of each drag over the window are refused, later ones over a
// deck taken (a program that makes up its mind only once the pointer moved on); --at X,Y:
// where its window stands (default 40,30), also partly off the screen; --on-drag
// quit|hide|minimise|stop: what the program does once a drag comes over its window (ends, takes
// its window off the screen, has it minimised, stops itself with SIGSTOP); and --later followed by
// the options of another drawing of the same program, shown in the same window on SIGUSR1 (the
// DJ switched the layout), the first one again on the next SIGUSR1, and so on; it prints "layout
// changed" each time. The drag options after --later hold while the later drawing shows (a
// window that closes as a drag comes, from the SIGUSR1 on: --later <the same> --on-drag quit).
// SIGUSR2 takes the window off the screen (unmapped). While the first drag runs (of those after
// the drawing these options hold for shows), MS ms after it came over the window:
// --move-on-drag DX,DY,MS moves the window by (DX, DY), as the DJ's hand does on its title bar,
// through the window manager, and prints "moved"; --switch-on-drag MS
// shows the other drawing (as SIGUSR1 does). --dialog WxH+X+Y: a window of
// the program's own (its preferences) shows over its main window, at (X, Y) of it, before
// "ready". --as NAME runs the
// drawing under another program's name.
// Prints "ready" once the window is shown. Window coordinates are the display's own pixels,
// whatever the desktop's scale.
#include "fixtures/djfixture.h"
#include "fixtures/djfixture_measured.h"

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QScreen>
#include <QVBoxLayout>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <optional>

namespace {

class DropTraktor : public velmora::fixture::TraktorWindow {
public:
    using TraktorWindow::TraktorWindow;
    int answer_after_ms = 0;
    int take_after = 0;
    QString on_drag; // quit, hide, minimise, stop; empty: nothing
    // What the DJ does while the next drag runs, `after` ms after it came over the window (-1:
    // nothing): the window moved by `by`, or (`by` null) the other drawing shown, as on SIGUSR1.
    void arm(int after, QPoint by) {
        after_ms = after;
        move_by = by;
        m_acted = false;
    }
    int after_ms = -1;
    QPoint move_by;
    std::function<void()> switch_layout;
    // The drawing shown from now on, in the same window (none: the first one again).
    void show_instead(std::optional<velmora::fixture::DrawnWindow> drawn) {
        m_now = std::move(drawn);
        update();
        std::printf("layout changed\n");
        std::fflush(stdout);
    }

protected:
    const velmora::fixture::DrawnWindow &shown() const { return m_now ? *m_now : drawn(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawImage(0, 0, shown().image);
    }
    QString area_at(QPoint p) const {
        for (const auto &[letter, band] : shown().decks)
            if (band.contains(p))
                return QString(QChar(letter));
        for (const auto &[letter, band] : shown().more_decks)
            if (band.contains(p))
                return QString(QChar(letter));
        if (shown().prep && shown().prep->contains(p))
            return QStringLiteral("prep");
        return {};
    }
    void dragEnterEvent(QDragEnterEvent *e) override {
        m_moves = 0;
        if (after_ms >= 0 && !m_acted) {
            m_acted = true;
            QTimer::singleShot(after_ms, this, [this] {
                if (!move_by.isNull()) {
                    // Asked of the window manager (which places the frame first and tells the
                    // program after), not by Qt's own move, which takes the new place as the
                    // window's at once: a drop the drag tells then lands where the deck will be,
                    // before the screen shows the window there.
                    if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
                        const QPoint to = pos() + move_by;
                        XMoveWindow(x11->display(), winId(), to.x(), to.y());
                        XFlush(x11->display());
                    }
                    std::printf("moved %d %d\n", move_by.x(), move_by.y());
                    std::fflush(stdout);
                } else if (switch_layout) {
                    switch_layout();
                }
            });
        }
        if (!on_drag.isEmpty()) {
            std::printf("going: %s\n", qPrintable(on_drag));
            std::fflush(stdout);
            if (on_drag == QLatin1String("quit"))
                std::_Exit(0);
            if (on_drag == QLatin1String("hide"))
                hide();
            else if (on_drag == QLatin1String("minimise"))
                showMinimized();
            else if (on_drag == QLatin1String("stop"))
                ::raise(SIGSTOP);
            e->ignore();
            return;
        }
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    // Across processes the drag's answer is the one given while hovering: accept here.
    void dragMoveEvent(QDragMoveEvent *e) override {
        if (answer_after_ms > 0)
            QThread::msleep(static_cast<unsigned long>(answer_after_ms));
        if (++m_moves > take_after && !area_at(e->position().toPoint()).isEmpty())
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override {
        const QPoint p = e->position().toPoint();
        const QString area = area_at(p);
        if (area.isEmpty()) {
            e->ignore();
            return;
        }
        QStringList urls;
        for (const QUrl &u : e->mimeData()->urls())
            urls.append(QString::fromLatin1(u.toEncoded()));
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // An empty list would mean the source let go of its data too early.
        std::printf("drop %s %d %d %lld %s\n", qPrintable(area), p.x(), p.y(),
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                    urls.isEmpty() ? "<none>" : qPrintable(urls.join(QLatin1Char('|'))));
        std::fflush(stdout);
    }

private:
    int m_moves = 0;      // moves of this drag over the window
    bool m_acted = false; // the DJ's move or switch during the first drag is done
    std::optional<velmora::fixture::DrawnWindow> m_now;
};

// The desktop: a window over the whole screen below every other, which takes any drop of files.
class Desktop : public QWidget {
public:
    Desktop() {
        setWindowTitle(QStringLiteral("Desktop"));
        setAcceptDrops(true);
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus);
        setGeometry(QGuiApplication::primaryScreen()->virtualGeometry());
        // Window managers keep a window of the desktop's type below the others and give it no focus.
        if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            Display *d = x11->display();
            const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
            XChangeProperty(d, Window(winId()), XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(&type), 1);
            XFlush(d);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x30, 0x30, 0x38)); }
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent *e) override {
        QStringList urls;
        for (const QUrl &u : e->mimeData()->urls())
            urls.append(QString::fromLatin1(u.toEncoded()));
        e->setDropAction(Qt::CopyAction);
        e->accept();
        const QPoint p = mapToGlobal(e->position().toPoint());
        std::printf("drop desktop %d %d %lld %s\n", p.x(), p.y(),
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                    urls.isEmpty() ? "<none>" : qPrintable(urls.join(QLatin1Char('|'))));
        std::fflush(stdout);
    }
};

// The signals the peer takes, through a pipe to its event loop.
int g_signal_pipe[2] = {-1, -1};
void on_signal(int signal) {
    const char c = signal == SIGUSR1 ? '1' : '2';
    (void)!::write(g_signal_pipe[1], &c, 1);
}

// A Rekordbox peer's state, written whole: the list's own fields, the tag list and the songs
// removed from the collection.
void write_state(const QString &path, QJsonObject o, const QStringList &tag, int removed) {
    o[QStringLiteral("tag")] = QJsonArray::fromStringList(tag);
    o[QStringLiteral("removed")] = removed;
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        f.commit();
    }
}

class MiniRekordbox : public QWidget {
public:
    MiniRekordbox(const QString &state_path, bool deaf, const QStringList &songs)
        : m_state(state_path), m_songs(songs) {
        setWindowTitle(QStringLiteral("rekordbox"));
        auto *lay = new QVBoxLayout(this);
        m_search = new QLineEdit(this);
        m_list = new QListWidget(this);
        m_tag = new QListWidget(this);
        auto *row = new QHBoxLayout;
        row->addWidget(m_list, 3);
        row->addWidget(m_tag, 1);
        lay->addWidget(m_search);
        lay->addLayout(row);
        resize(900, 600);
        auto *find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
        connect(find, &QShortcut::activated, this, [this, deaf] {
            if (deaf)
                return;
            m_search->setFocus();
            m_search->selectAll();
        });
        auto *add = new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this);
        connect(add, &QShortcut::activated, this, [this] {
            for (QListWidgetItem *i : m_list->selectedItems())
                m_tag->addItem(i->text());
            save();
        });
        auto *remove = new QShortcut(QKeySequence(Qt::Key_Backspace), m_list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, [this] {
            for (QListWidgetItem *i : m_list->selectedItems()) {
                m_songs.removeAll(i->text());
                ++m_removed;
            }
            filter();
        });
        connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { save(); });
        filter();
        m_list->setFocus();
        if (m_list->count() > 0)
            m_list->item(0)->setSelected(true);
    }

private:
    void filter() {
        m_list->clear();
        for (const QString &s : m_songs)
            if (s.contains(m_search->text(), Qt::CaseInsensitive))
                m_list->addItem(s);
        save();
    }
    void save() {
        QJsonObject o;
        o[QStringLiteral("count")] = m_list->count();
        o[QStringLiteral("query")] = m_search->text();
        if (m_list->count() > 0) {
            const QRect r = m_list->visualItemRect(m_list->item(0));
            const QPoint g = m_list->viewport()->mapToGlobal(r.center());
            o[QStringLiteral("row_x")] = g.x();
            o[QStringLiteral("row_y")] = g.y();
            o[QStringLiteral("selected")] = m_list->item(0)->isSelected() && m_list->hasFocus();
        }
        QStringList tag;
        for (int i = 0; i < m_tag->count(); ++i)
            tag.append(m_tag->item(i)->text());
        write_state(m_state, o, tag, m_removed);
    }
    void moveEvent(QMoveEvent *e) override {
        QWidget::moveEvent(e);
        save();
    }

    QString m_state;
    QStringList m_songs;
    QLineEdit *m_search;
    QListWidget *m_list, *m_tag;
    int m_removed = 0;
};

// The drawn window of another program from the command line: a plain layout at the given scale
// and size, with its decks and preparation list showing.
velmora::fixture::DrawnWindow drawn_of(const QString &program, const QStringList &args) {
    using namespace velmora::fixture;
    const qsizetype s = args.indexOf(QStringLiteral("--scale")), z = args.indexOf(QStringLiteral("--size"));
    const double scale = s >= 0 ? args.value(s + 1).toDouble() : 1.0;
    QSizeF units(1300, 760);
    if (z >= 0) {
        const QStringList wh = args.value(z + 1).split(QLatin1Char('x'));
        if (wh.size() == 2)
            units = QSizeF(wh[0].toDouble(), wh[1].toDouble());
    }
    auto value = [&](const char *key) {
        const qsizetype at = args.indexOf(QLatin1String(key));
        return at >= 0 ? args.value(at + 1) : QString();
    };
    const QString tab = value("--tab"), decks = value("--decks"), font = value("--font");
    const bool automix = value("--automix") != QLatin1String("no");
    if (program == QLatin1String("serato")) {
        SeratoLayout l;
        l.scale = scale, l.units = units;
        l.open = tab == QLatin1String("files")    ? SeratoTab::Files
                 : tab == QLatin1String("browse") ? SeratoTab::Browse
                                                  : SeratoTab::Prepare;
        l.decks = decks == QLatin1String("4") ? 4 : 2;
        if (!value("--numbers").isEmpty())
            l.numbers = value("--numbers");
        l.numbered = !args.contains(QStringLiteral("--plain"));
        if (!font.isEmpty())
            l.style.font = font;
        return draw_serato(l);
    }
    if (program == QLatin1String("virtualdj")) {
        VirtualDjLayout l;
        l.scale = scale, l.units = units, l.automix = automix;
        l.decks = decks == QLatin1String("pro")    ? VdjDecks::Pro
                  : decks == QLatin1String("side") ? VdjDecks::SideBySide
                                                   : VdjDecks::Two;
        if (!value("--labels").isEmpty())
            l.labels = value("--labels");
        l.numbered = args.contains(QStringLiteral("--numbered"));
        l.faint_tabs = args.contains(QStringLiteral("--faint-tabs"));
        if (args.contains(QStringLiteral("--grey-tabs")))
            l.tab_colours = 1;
        const QString below = value("--big-below");
        l.big_upper = {below != QLatin1String("left") && below != QLatin1String("both"),
                       below != QLatin1String("right") && below != QLatin1String("both")};
        const QStringList skins{QStringLiteral("plain"), QStringLiteral("pro"), QStringLiteral("starter"),
                                QStringLiteral("essentials")};
        if (skins.contains(value("--skin")))
            l.skin = VdjSkin(skins.indexOf(value("--skin")));
        if (value("--sides").size() == 2)
            l.sides = value("--sides");
        l.icons = value("--icons") != QLatin1String("no");
        if (!font.isEmpty())
            l.style.font = font;
        return draw_virtual_dj(l);
    }
    RekordboxLayout l;
    l.scale = scale, l.units = units;
    if (!font.isEmpty())
        l.style.font = font;
    if (args.contains(QStringLiteral("--label")))
        l.style.label = value("--label").toDouble();
    if (args.contains(QStringLiteral("--version")))
        l.version = value("--version").toInt();
    if (args.contains(QStringLiteral("--decks")))
        l.decks = value("--decks").toInt();
    if (const QString numbers = value("--numbers"); args.contains(QStringLiteral("--numbers")) && numbers.size() == 4)
        for (std::size_t k = 0; k < 4; ++k)
            l.numbers[k] = numbers[qsizetype(k)].digitValue();
    if (value("--mode") == QLatin1String("export1"))
        l.mode = RekordboxMode::Export1;
    else if (value("--mode") == QLatin1String("export2"))
        l.mode = RekordboxMode::Export2;
    return draw_rekordbox(l);
}

// Rekordbox drawn, its main list following a real search box.
class DrawnRekordbox : public QWidget {
public:
    DrawnRekordbox(const QString &state_path, velmora::fixture::RekordboxLayout layout, const QStringList &songs)
        : m_state(state_path), m_layout(std::move(layout)), m_songs(songs) {
        setWindowTitle(QStringLiteral("rekordbox"));
        setFocusPolicy(Qt::ClickFocus);
        m_search = new QLineEdit(this);
        m_search->setPlaceholderText(QStringLiteral("Search"));
        auto *find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
        connect(find, &QShortcut::activated, this, [this] {
            m_search->setFocus();
            m_search->selectAll();
            redraw();
        });
        auto *add = new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this);
        connect(add, &QShortcut::activated, this, [this] {
            if (m_selected && !m_shown.isEmpty())
                m_tag.append(m_shown.first());
            save();
        });
        auto *remove = new QShortcut(QKeySequence(Qt::Key_Backspace), this, nullptr, nullptr, Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, [this] {
            if (m_selected && !m_shown.isEmpty()) {
                m_songs.removeAll(m_shown.first());
                ++m_removed;
            }
            filter();
        });
        connect(m_search, &QLineEdit::textChanged, this, [this] {
            m_selected = false;
            filter();
        });
        filter();
        setFixedSize(m_drawn.image.size());
        m_search->setGeometry(width() - 320, m_drawn.track_list ? m_drawn.track_list->first_row.top() - 52 : 8, 300,
                              22);
        setFocus();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawImage(0, 0, m_drawn.image);
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (m_drawn.track_list && m_drawn.track_list->first_row.contains(e->position().toPoint())) {
            m_selected = true;
            setFocus();
            redraw();
        }
    }
    void focusInEvent(QFocusEvent *) override { redraw(); }
    void focusOutEvent(QFocusEvent *) override { redraw(); }

private:
    void filter() {
        m_shown.clear();
        for (const QString &s : m_songs)
            if (s.contains(m_search->text(), Qt::CaseInsensitive))
                m_shown.append(s);
        redraw();
    }
    void redraw() {
        m_layout.titles = m_shown;
        m_layout.selected = !m_selected ? 0 : hasFocus() ? 1 : 2;
        m_drawn = velmora::fixture::draw_rekordbox(m_layout);
        update();
        save();
    }
    void save() {
        QJsonObject o;
        o[QStringLiteral("count")] = int(m_shown.size());
        o[QStringLiteral("query")] = m_search->text();
        o[QStringLiteral("selected")] = m_selected && hasFocus();
        write_state(m_state, o, m_tag, m_removed);
    }

    QString m_state;
    velmora::fixture::RekordboxLayout m_layout;
    velmora::fixture::DrawnWindow m_drawn;
    QStringList m_songs, m_shown, m_tag;
    QLineEdit *m_search = nullptr;
    bool m_selected = false;
    int m_removed = 0;
};

} // namespace

int main(int argc, char **argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("traktor");
    QByteArray program = mode == "drawn" && argc > 2                        ? QByteArray(argv[2])
                         : mode == "rekordbox" || mode == "drawn-rekordbox" ? QByteArray("rekordbox")
                                                                            : QByteArray("traktor");
    // A window drawn after a real one poses as its own program.
    const bool measured = mode == "drawn" && program == "measured";
    if (measured) {
        if (argc > 3 && QByteArray(argv[3]) == "--list") {
            for (const velmora::fixture::MeasuredWindow &w : velmora::fixture::measured_windows())
                std::printf("%s %s %dx%d at %g\n", qPrintable(w.name), qPrintable(w.program), w.size.width(),
                            w.size.height(), w.scale);
            return 0;
        }
        const velmora::fixture::MeasuredWindow *w =
            argc > 3 ? velmora::fixture::measured_window(QString::fromLocal8Bit(argv[3])) : nullptr;
        if (!w) {
            std::fprintf(stderr, "djpeer: no window drawn after a real one named %s (--list names them)\n",
                         argc > 3 ? argv[3] : "");
            return 2;
        }
        program = w->program.toLatin1();
        for (int i = 4; i < argc; ++i)
            if (QByteArray(argv[i]) == "--then-decks" && w->switches_to.isEmpty()) {
                std::fprintf(stderr, "djpeer: %s names no layout it switches to\n", argv[3]);
                return 2;
            }
        for (int i = 4; i + 1 < argc; ++i)
            if (QByteArray(argv[i]) == "--later" &&
                !velmora::fixture::measured_window(QString::fromLocal8Bit(argv[i + 1]))) {
                std::fprintf(stderr, "djpeer: no window drawn after a real one named %s\n", argv[i + 1]);
                return 2;
            }
    }
    for (int i = 2; mode == "window" && i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--program")
            program = QByteArray(argv[i + 1]);
    if (mode == "desktop")
        program = "desktop";
    // The operating-system layer recognises DJ programs by their process and window names; --as
    // names the program otherwise (a program the loader does not know, showing the same drawing).
    for (int i = 2; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--as")
            program = QByteArray(argv[i + 1]);
    prctl(PR_SET_NAME, program.constData(), 0, 0, 0);
    // A DJ program draws its interface at the desktop's scale itself: the drawn window is at its
    // --scale in the display's own pixels already, and Qt must not scale it once more.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(program));
    const QStringList args = QApplication::arguments();
    std::unique_ptr<QWidget> window;
    if (mode == "desktop") {
        window = std::make_unique<Desktop>();
    } else if (mode == "rekordbox") {
        const bool deaf = args.value(3) == QLatin1String("--deaf");
        window = std::make_unique<MiniRekordbox>(args.value(2), deaf, args.mid(deaf ? 4 : 3));
    } else if (mode == "drawn-rekordbox") {
        velmora::fixture::RekordboxLayout layout;
        layout.scale = 1.0;
        layout.units = QSizeF(1300, 760);
        layout.tag_list = false;
        QStringList songs;
        for (qsizetype i = 3; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--scale") || args[i] == QLatin1String("--size")) {
                if (args[i] == QLatin1String("--scale"))
                    layout.scale = args.value(i + 1).toDouble();
                else if (const QStringList wh = args.value(i + 1).split(QLatin1Char('x')); wh.size() == 2)
                    layout.units = QSizeF(wh[0].toDouble(), wh[1].toDouble());
                ++i;
                continue;
            }
            songs.append(args[i]);
        }
        window = std::make_unique<DrawnRekordbox>(args.value(2), layout, songs);
    } else {
        // The drawing of the options given (those after --later are the later drawing's).
        const qsizetype split = args.indexOf(QStringLiteral("--later"));
        const QStringList now = split >= 0 ? args.mid(0, split) : args;
        auto draw = [&](const QStringList &options) {
            if (measured) {
                const velmora::fixture::MeasuredWindow *w = velmora::fixture::measured_window(options.value(3));
                return w ? velmora::fixture::draw_measured(*w) : velmora::fixture::DrawnWindow{};
            }
            if (mode == "drawn")
                return drawn_of(QString::fromLatin1(program), options);
            if (mode == "window")
                return velmora::fixture::draw_variant(velmora::fixture::variant_from_arguments(options));
            return velmora::fixture::draw_traktor(velmora::fixture::layout_from_arguments(options));
        };
        auto w = std::make_unique<DropTraktor>(draw(now), program == "traktor" ? QStringLiteral("Traktor")
                                                                               : QString::fromLatin1(program));
        w->setAcceptDrops(true);
        // How the window takes a drag while the drawing of these options shows.
        auto behave = [](DropTraktor *w, const QStringList &options) {
            const qsizetype answer = options.indexOf(QStringLiteral("--answer-after")),
                            take = options.indexOf(QStringLiteral("--take-after")),
                            going = options.indexOf(QStringLiteral("--on-drag"));
            w->answer_after_ms = answer >= 0 ? options.value(answer + 1).toInt() : 0;
            w->take_after = take >= 0 ? options.value(take + 1).toInt() : 0;
            w->on_drag = going >= 0 ? options.value(going + 1) : QString();
            const qsizetype move = options.indexOf(QStringLiteral("--move-on-drag")),
                            change = options.indexOf(QStringLiteral("--switch-on-drag"));
            const QStringList v = options.value(move + 1).split(QLatin1Char(','));
            w->arm(move >= 0     ? v.value(2).toInt()
                   : change >= 0 ? options.value(change + 1).toInt()
                                 : -1,
                   move >= 0 ? QPoint(v.value(0).toInt(), v.value(1).toInt()) : QPoint());
        };
        behave(w.get(), now);
        if (::pipe(g_signal_pipe) == 0) {
            std::signal(SIGUSR1, on_signal);
            std::signal(SIGUSR2, on_signal);
            auto *notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, w.get());
            // The program's own words first (the binary, the mode and, drawn, the program).
            QStringList later = split >= 0 ? args.mid(0, mode == "drawn" ? 3 : 2) + args.mid(split + 1) : QStringList();
            // A window drawn after a real one switches to the four-deck layout of its program.
            if (const velmora::fixture::MeasuredWindow *m =
                    measured ? velmora::fixture::measured_window(args.value(3)) : nullptr;
                m && later.isEmpty() && args.contains(QStringLiteral("--then-decks")))
                later = args.mid(0, 3) << m->switches_to;
            QObject::connect(notifier, &QSocketNotifier::activated, w.get(), [w = w.get()]() {
                char c = 0;
                if (::read(g_signal_pipe[0], &c, 1) != 1)
                    return;
                if (c == '2')
                    w->hide();
                else if (w->switch_layout)
                    w->switch_layout();
            });
            if (!later.isEmpty())
                w->switch_layout = [w = w.get(), now, later, draw, behave, is_later = false]() mutable {
                    is_later = !is_later;
                    behave(w, is_later ? later : now);
                    w->show_instead(is_later ? std::optional(draw(later)) : std::nullopt);
                };
        }
        window = std::move(w);
    }
    QPoint at(40, 30);
    if (mode == "desktop")
        at = window->pos();
    if (const qsizetype a = args.indexOf(QStringLiteral("--at")); a >= 0 && mode != "rekordbox") {
        const QStringList xy = args.value(a + 1).split(QLatin1Char(','));
        at = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
    }
    window->move(at);
    window->show();
    if (mode != "desktop")
        window->activateWindow();
    // The program's own dialog over its window, as its preferences window stands: placed in the
    // window's own pixels once the window shows where the window manager put it.
    std::unique_ptr<QWidget> dialog;
    const QStringList dialog_at =
        args.value(args.indexOf(QStringLiteral("--dialog")) + 1).split(QRegularExpression(QStringLiteral("[x+]")));
    if (args.contains(QStringLiteral("--dialog")) && dialog_at.size() == 4) {
        dialog = std::make_unique<QWidget>(window.get(), Qt::Dialog);
        dialog->setWindowTitle(QStringLiteral("Preferences"));
        dialog->setStyleSheet(QStringLiteral("background: #3a3a3a;"));
    }
    velmora::fixture::say_ready_once_shown(window.get(), mode != "desktop", [&] {
        if (dialog) {
            const QPoint at = window->mapToGlobal(QPoint(dialog_at[2].toInt(), dialog_at[3].toInt()));
            dialog->setGeometry(at.x(), at.y(), dialog_at[0].toInt(), dialog_at[1].toInt());
            dialog->show();
        }
    });
    return QApplication::exec();
}
