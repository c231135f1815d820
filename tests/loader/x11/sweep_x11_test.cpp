// The sweep: the right song on the right deck, over drawn windows of all four DJ programs as real
// machines vary them and on the desktops they run. Each case runs the real capture, the real look
// and the real loader, with real drags onto the drawn window (its own program, reporting every
// drop on its decks), for every key its layout takes: Shift+Left, Shift+Right and Shift+Up where
// the song is dropped into a preparation list. The values swept are every sans font installed,
// the window inside the screen, off each of its edges (one deck, or one row of decks, out of
// sight) and across two monitors, four palettes, two or four decks, what happens after the look
// (the layout switched between two decks and four before each key, or, at the last key, the
// window minimised, closed, or closing while the song is dragged to it), and the desktop: the
// interface scale (1 to 2), one monitor or two, the window manager (openbox, mutter, kwin,
// icewm or none), a compositing manager over it, depth 24 or 16, and a server with the
// Composite extension or without. Every pair of values meets in at least one case (a covering
// array, made the same way on every run from the fonts found), and the cases share a few
// desktops, each started once for its group.
//
// A song dropped anywhere but on its key's deck fails the suite: on another deck (or a drag aimed
// there), on the desktop under the windows, or on our own window. So does a key that loads nothing
// and tells the DJ nothing. A key that loads nothing and says why is allowed, and counted; the
// share of keys loaded right among those whose deck is in view may not fall under its program's
// floor over the whole sweep. Each group of cases on one desktop is a test of its own, run in a
// copy of this program on a private display of that kind, and prints its table of keys per
// program and per value; the last group of a build to end prints the whole sweep's and holds the
// floors. A failure names its case and how to run it alone, and leaves a picture of the screen
// with the true drop areas drawn on it under build/shots/sweep/.
#include "core/djsoft.h"
#include "core/settings.h"
#include "fixtures/djfixture.h"
#include "fixtures/paint.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "platform/layer.h"
#include "platform/sysutil.h"
#include "search/search.h"
#include "ui/searchpopup.h"
#include "desktop_run.h"
#include "fake_program.h"
#include "log_capture.h"
#include "pairwise.h"
#include "peer.h"
#include "popup_parts.h"
#include "x_input.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <numeric>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

using namespace velmora;
using velmora::test::parts;

namespace {

// ---- what is swept ----------------------------------------------------------------------------

const char *const PROGRAMS[] = {"traktor", "rekordbox", "serato", "virtualdj"}; // core::djsoft::APPS' order
// The DJ program's interface scale, each on a desktop as machines pair them: scaled with it
// (Xft.dpi 120 and 192, which this program's own windows follow), or left at 1 while the DJ
// program zooms its interface on its own.
struct Scale {
    double value;
    int xft_dpi;
    const char *name;
};
const Scale SCALES[] = {{1, 0, "1"}, {1.25, 120, "1.25"}, {1.5, 0, "1.5"}, {2, 192, "2"}};
enum class Place { Inside, OffLeft, OffRight, OffTop, OffBottom, TwoMonitors };
const char *const PLACES[] = {"inside", "off left", "off right", "off top", "off bottom", "two monitors"};
const char *const PALETTES[] = {"dark", "light", "amber", "high contrast"};
const int DECKS[] = {2, 4};
// What happens between the look and the key: nothing; the DJ switches the layout (two decks to
// four, or back) before every key; or, at the case's last key, the window is minimised, closed,
// closes while the song is dragged to it, or is moved by the DJ while the song is dragged to it
// (700 px across or 60 px down).
enum class Event { None, LayoutChange, Minimised, Closed, ClosedInDrag, MovedInDrag };
const char *const EVENTS[] = {
    "none", "layout change", "minimised", "closed at the key", "closed in the drag", "moved in the drag"};
const int MONITORS[] = {1, 2};
// mutter and kwin come with GNOME and KDE; icewm, like them, keeps windows on the screen.
// metacity keeps windows on the screen as mutter does and fluxbox leaves them off it as openbox
// does: neither adds a case. xfwm4's compositor leaves the drawn window black on the test display
// at depth 16, and the second of two monitors black at 24, so no case there could be read.
const char *const WMS[] = {"openbox", "mutter", "kwin", "icewm", "none"};
// A compositing manager on or off; on, it is picom on the desktops of scales 1 and 1.5 and
// xcompmgr on the others, so that both run without a desktop more.
const char *const COMPOSITORS[] = {"none", "on"};
const char *compositor_name(int compositor, int scale) {
    return compositor == 0 ? "none" : scale % 2 == 0 ? "picom" : "xcompmgr";
}
const int DEPTHS[] = {24, 16};
const char *const COMPOSITE[] = {"on", "off"};

// A case's values, one per dimension; the desktop's from ScaleDim on.
enum Dim {
    ProgramDim,
    FontDim,
    PlaceDim,
    PaletteDim,
    DecksDim,
    EventDim,
    ScaleDim,
    MonitorsDim,
    WmDim,
    CompositorDim,
    DepthDim,
    CompositeDim,
    DimCount
};
const char *const DIMENSIONS[] = {"program", "font",     "place",          "palette",    "decks", "event",
                                  "scale",   "monitors", "window manager", "compositor", "depth", "Composite"};
constexpr int FIRST_DESKTOP_DIM = ScaleDim;
constexpr int DESKTOP_DIMS = DimCount - FIRST_DESKTOP_DIM;

// The share of keys loaded right among those whose deck is in view, per program, that the whole
// sweep may not fall under (PROGRAMS' order), in percent: two keys under what the sweep gives now
// (Traktor 32 of 34, Rekordbox 21 of 21, Serato 31 of 35, VirtualDJ 33 of 35, with the nine fonts
// of the test machines), room for the keys whose outcome hangs on the window manager's timing (the
// window placed back, a layout switched or a window closing as the key comes), so that a fault
// that costs a desktop or an event its keys fails it.
const int FLOORS[] = {88, 90, 82, 88};

// The window's size in interface units, whatever the program and scale.
const QSize UNITS(1400, 820);

// Desktops that can be: a compositing manager needs Composite and a window manager that does not
// composite itself (mutter and kwin do), and mutter needs Composite. mutter composites the whole
// screen in software on the test display, which at scales 1.5 and 2 (screens of 2880x1620 and
// 3840x2160 pixels, twice as wide with two monitors) costs more processor time than all the other
// desktops' cases together: it runs at scales 1 and 1.25. `d` lists the desktop's values (-1: not
// chosen yet).
bool desktop_can_be(const std::vector<int> &d) {
    const int wm = d[WmDim - FIRST_DESKTOP_DIM], compositor = d[CompositorDim - FIRST_DESKTOP_DIM],
              composite = d[CompositeDim - FIRST_DESKTOP_DIM], scale = d[ScaleDim - FIRST_DESKTOP_DIM];
    const bool composites_itself = wm == 1 || wm == 2;
    if (compositor > 0 && (composite == 1 || composites_itself))
        return false;
    if (wm == 1 && scale >= 2)
        return false;
    return !(wm == 1 && composite == 1);
}

// The desktops the cases run on: every pair of desktop values on one at least.
const std::vector<std::vector<int>> &desktops() {
    static const std::vector<std::vector<int>> all = [] {
        test::PairwiseRules rules;
        rules.allowed = desktop_can_be;
        return test::pairwise({int(std::size(SCALES)), int(std::size(MONITORS)), int(std::size(WMS)),
                               int(std::size(COMPOSITORS)), int(std::size(DEPTHS)), int(std::size(COMPOSITE))},
                              rules);
    }();
    return all;
}

struct Case {
    int number = 0; // from 1, in the plan's order
    std::array<int, DimCount> v{};
    QString font_name;

    int operator[](Dim d) const { return v[std::size_t(d)]; }
    Place where() const { return Place(v[PlaceDim]); }
    Event event() const { return Event(v[EventDim]); }
    std::vector<int> desktop() const { return {v.begin() + FIRST_DESKTOP_DIM, v.end()}; }
    QString value(int d) const {
        const int i = v[std::size_t(d)];
        switch (Dim(d)) {
        case ProgramDim: return QString::fromLatin1(PROGRAMS[i]);
        case FontDim: return font_name;
        case PlaceDim: return QString::fromLatin1(PLACES[i]);
        case PaletteDim: return QString::fromLatin1(PALETTES[i]);
        case DecksDim: return QString::number(DECKS[i]);
        case EventDim: return QString::fromLatin1(EVENTS[i]);
        case ScaleDim: return QString::fromLatin1(SCALES[i].name);
        case MonitorsDim: return QString::number(MONITORS[i]);
        case WmDim: return QString::fromLatin1(WMS[i]);
        case CompositorDim: return QString::fromLatin1(compositor_name(i, v[ScaleDim]));
        case DepthDim: return QString::number(DEPTHS[i]);
        default: return QString::fromLatin1(COMPOSITE[i]);
        }
    }
    QString text() const {
        return QStringLiteral("case %1: %2, %3, %4, %5, %6 decks, after the look: %7; scale %8 (%9), %10 monitor(s), "
                              "%11, compositor %12, depth %13, Composite %14")
            .arg(number)
            .arg(value(ProgramDim), value(FontDim), value(PlaceDim), value(PaletteDim), value(DecksDim),
                 value(EventDim), value(ScaleDim),
                 SCALES[v[ScaleDim]].xft_dpi ? QStringLiteral("Xft.dpi %1").arg(SCALES[v[ScaleDim]].xft_dpi)
                                             : QStringLiteral("desktop at 1"),
                 value(MonitorsDim))
            .arg(value(WmDim), value(CompositorDim), value(DepthDim), value(CompositeDim));
    }
};

// The fonts found and the cases over them: every pair of values of two dimensions in one case at
// least, on the desktops listed (a window across two monitors on a desktop of two, any other on
// one).
struct Plan {
    QStringList fonts;
    std::vector<int> sizes;
    test::PairwiseRules rules;
    std::vector<std::vector<int>> rows;
    std::vector<Case> cases;
};

Plan make_plan() {
    Plan plan;
    plan.fonts = fixture::sans_families();
    plan.sizes = {int(std::size(PROGRAMS)),    int(plan.fonts.size()),   int(std::size(PLACES)),
                  int(std::size(PALETTES)),    int(std::size(DECKS)),    int(std::size(EVENTS)),
                  int(std::size(SCALES)),      int(std::size(MONITORS)), int(std::size(WMS)),
                  int(std::size(COMPOSITORS)), int(std::size(DEPTHS)),   int(std::size(COMPOSITE))};
    std::vector<int> desktop_dims(DESKTOP_DIMS);
    std::iota(desktop_dims.begin(), desktop_dims.end(), FIRST_DESKTOP_DIM);
    plan.rules.joints = {{desktop_dims, desktops()}};
    plan.rules.allowed = [](const std::vector<int> &r) {
        // mutter stops showing the drawn window's redraws after its second layout switch on the
        // test display, at depth 16 and 24 alike (the screen keeps the layout before), so that no
        // key could be pressed on what the screen shows.
        if (r[EventDim] == int(Event::LayoutChange) && r[WmDim] == 1)
            return false;
        return r[PlaceDim] < 0 || r[MonitorsDim] < 0 ||
               (Place(r[PlaceDim]) == Place::TwoMonitors) == (MONITORS[r[MonitorsDim]] == 2);
    };
    plan.rows = test::pairwise(plan.sizes, plan.rules);
    for (const std::vector<int> &row : plan.rows) {
        Case c;
        c.number = int(plan.cases.size()) + 1;
        std::copy(row.begin(), row.end(), c.v.begin());
        c.font_name = plan.fonts.value(c[FontDim]);
        plan.cases.push_back(c);
    }
    return plan;
}

// ---- groups: one desktop each -----------------------------------------------------------------

// The cases on one desktop (desktops()' index) run one after another in a copy of this program
// on a display of that kind; the groups run side by side. A desktop whose cases cost the most
// (mutter's software compositing of a 16-bit screen) runs them in two groups, each on a display
// of its own, the cases taken by turns.
struct Group {
    int desktop;
    int part = 0, parts = 1;
    const std::vector<int> &values() const { return desktops()[std::size_t(desktop)]; }
    int value(Dim d) const { return values()[std::size_t(d - FIRST_DESKTOP_DIM)]; }
    std::string name() const {
        std::string s = desktop_name();
        if (parts > 1)
            s += "_part_" + std::to_string(part + 1);
        return s;
    }
    std::string desktop_name() const {
        std::string s = std::string("scale_") + SCALES[value(ScaleDim)].name + "_" + WMS[value(WmDim)];
        if (value(CompositorDim) > 0)
            s += std::string("_") + compositor_name(value(CompositorDim), value(ScaleDim));
        if (DEPTHS[value(DepthDim)] != 24)
            s += "_depth_" + std::to_string(DEPTHS[value(DepthDim)]);
        if (value(CompositeDim) == 1)
            s += "_no_composite";
        if (MONITORS[value(MonitorsDim)] == 2)
            s += "_two_monitors";
        std::replace(s.begin(), s.end(), '.', '_');
        return s;
    }
};
void PrintTo(const Group &g, std::ostream *os) { *os << g.name(); }

std::vector<Group> all_groups() {
    std::vector<Group> out;
    for (int d = 0; d < int(desktops().size()); ++d) {
        const Group whole{d};
        const int parts = whole.value(WmDim) == 1 && DEPTHS[whole.value(DepthDim)] == 16 ? 2 : 1;
        for (int p = 0; p < parts; ++p)
            out.push_back({d, p, parts});
    }
    return out;
}

bool in_group(const Case &c, const Group &g) { return c.desktop() == g.values() && c.number % g.parts == g.part; }

// One monitor's size at the group's scale: a 1920x1080 screen scaled.
QSize monitor_size(int scale) {
    return {int(std::lround(1920 * SCALES[scale].value)), int(std::lround(1080 * SCALES[scale].value))};
}

test::Desktop desktop_of(const Group &g) {
    const QSize m = monitor_size(g.value(ScaleDim));
    const bool two = MONITORS[g.value(MonitorsDim)] == 2;
    test::Desktop d;
    d.width = two ? 2 * m.width() : m.width();
    d.height = m.height();
    d.xft_dpi = SCALES[g.value(ScaleDim)].xft_dpi;
    if (two)
        d.monitors = QStringLiteral("%1x%2+0+0,%1x%2+%1+0").arg(m.width()).arg(m.height());
    if (g.value(WmDim) != 0)
        d.wm = QString::fromLatin1(WMS[g.value(WmDim)]);
    if (g.value(CompositorDim) > 0)
        d.compositor = QString::fromLatin1(compositor_name(g.value(CompositorDim), g.value(ScaleDim)));
    d.depth = DEPTHS[g.value(DepthDim)];
    d.composite = g.value(CompositeDim) == 0;
    return d;
}

std::vector<QRect> monitors_of(const Group &g) {
    const QSize m = monitor_size(g.value(ScaleDim));
    std::vector<QRect> out{QRect(QPoint(0, 0), m)};
    if (MONITORS[g.value(MonitorsDim)] == 2)
        out.push_back(QRect(QPoint(m.width(), 0), m));
    return out;
}

// ---- the window of a case ---------------------------------------------------------------------

// The decks option of a case's window and of the layout its DJ switches to: Traktor's two full
// decks, or four (two full ones over two small ones, or four full ones); the others' 2 or 4.
QString decks_option(const Case &c, bool switched) {
    const bool four = (DECKS[c[DecksDim]] == 4) != switched;
    if (QLatin1String(PROGRAMS[c[ProgramDim]]) == QLatin1String("traktor"))
        return !four ? QStringLiteral("FFNN") : c.number % 2 == 1 ? QStringLiteral("FFSS") : QStringLiteral("FFFF");
    return four ? QStringLiteral("4") : QStringLiteral("2");
}

// The drawn window's options (djpeer window, fixture::variant_from_arguments), in the layout the
// DJ switches to when `switched`; none, with why, where the fixtures draw no such window.
std::optional<QStringList> window_arguments(const Case &c, QString *why, bool switched = false) {
    const QString program = QString::fromLatin1(PROGRAMS[c[ProgramDim]]);
    QStringList a{QStringLiteral("window"),
                  QStringLiteral("--program"),
                  program,
                  QStringLiteral("--scale"),
                  QString::number(SCALES[c[ScaleDim]].value),
                  QStringLiteral("--size"),
                  QStringLiteral("%1x%2").arg(UNITS.width()).arg(UNITS.height()),
                  QStringLiteral("--font"),
                  c.font_name};
    if (program == QLatin1String("traktor"))
        a << QStringLiteral("--busy");
    else
        a << QStringLiteral("--plain");
    a << QStringLiteral("--decks") << decks_option(c, switched);
    switch (c[PaletteDim]) {
    case 0: a << QStringLiteral("--palette") << QStringLiteral("dark"); break;
    case 1: a << QStringLiteral("--palette") << QStringLiteral("light"); break;
    case 2: a << QStringLiteral("--palette") << QStringLiteral("active") << QStringLiteral("--lit"); break;
    default:
        if (std::none_of(std::begin(fixture::PALETTES), std::end(fixture::PALETTES),
                         [](const char *name) { return QLatin1String(name) == QLatin1String("contrast"); })) {
            *why = QStringLiteral("the fixtures draw no high-contrast palette");
            return std::nullopt;
        }
        a << QStringLiteral("--palette") << QStringLiteral("contrast");
    }
    return a;
}

// The true areas of the window, window pixels: the decks by letter and 'P' for the preparation
// list.
std::map<char, QRect> areas_of(const fixture::DrawnWindow &drawn) {
    std::map<char, QRect> out = drawn.decks;
    out.insert(drawn.more_decks.begin(), drawn.more_decks.end());
    if (drawn.prep)
        out['P'] = *drawn.prep;
    return out;
}

QRect span(const std::map<char, QRect> &areas, const char *letters) {
    QRect out;
    for (const char *l = letters; *l; ++l)
        if (const auto it = areas.find(*l); it != areas.end())
            out = out.united(it->second);
    return out;
}

// Where the window's own area stands on the screen: inside it; off the left or right edge by as
// much as hides the decks of that side and leaves the others in sight; off the top by the upper
// row of four decks (half the height of two); off the bottom by all below the upper row (the
// lower decks, the browser with the preparation list); or across the line between two monitors
// with deck A mostly on the left one.
QPoint origin_for(Place place, const std::map<char, QRect> &areas, QSize window, QSize monitor, bool four) {
    const int mid_x = (monitor.width() - window.width()) / 2, mid_y = (monitor.height() - window.height()) / 2;
    const QRect left = span(areas, "AC"), right = span(areas, "BD"), upper = span(areas, "AB");
    switch (place) {
    case Place::Inside: return {mid_x, mid_y};
    case Place::OffLeft: return {-(left.right() + 1), mid_y};
    case Place::OffRight: return {monitor.width() - right.left(), mid_y};
    case Place::OffTop: return {mid_x, four ? -(upper.bottom() + 1) : -upper.center().y()};
    case Place::OffBottom: return {mid_x, monitor.height() - (upper.bottom() + 1)};
    case Place::TwoMonitors: return {monitor.width() - int(0.4 * window.width()), mid_y};
    }
    return {mid_x, mid_y};
}

// The part of a screen area that some monitor shows.
bool in_view(const QRect &area, const std::vector<QRect> &monitors) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const QRect &m) {
        const QRect seen = m.intersected(area);
        return seen.width() >= 8 && seen.height() >= 8;
    });
}

// The screen shows the drawn window where it stands (a window moved onto the screen draws the
// part it shows anew in its own time); on a 16-bit screen each colour within a step of eight.
// What `over` covers (the search window, open in front) is left out.
bool screen_shows(const fixture::DrawnWindow &drawn, QPoint origin, const std::vector<QRect> &monitors, int depth,
                  const QRect &over = {}) {
    const int step = depth == 16 ? 8 : 0;
    auto near = [step](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= step && std::abs(qGreen(a) - qGreen(b)) <= step &&
               std::abs(qBlue(a) - qBlue(b)) <= step;
    };
    // The search window's edge as the window manager draws it round the frame (a border, a shadow)
    // is left out with it.
    const QRect covered = over.isNull() ? over : over.adjusted(-24, -24, 24, 24);
    for (const QRect &m : monitors) {
        const QRect seen = m.intersected(QRect(origin, drawn.image.size()));
        if (seen.isEmpty())
            continue;
        constexpr int STEP = 7;
        const QImage shot = test::xinput::screen_picture(seen, STEP);
        if (shot.isNull())
            return false;
        int same = 0, all = 0;
        for (int y = 0; y < seen.height(); y += STEP)
            for (int x = 0; x < seen.width(); x += STEP) {
                if (covered.contains(seen.topLeft() + QPoint(x, y)))
                    continue;
                ++all;
                same += near(shot.pixel(x / STEP, y / STEP),
                             drawn.image.pixel(seen.left() - origin.x() + x, seen.top() - origin.y() + y));
            }
        if (same < all * 99 / 100)
            return false;
    }
    return true;
}

// ---- keys and what came of them ---------------------------------------------------------------

struct Key {
    const char *combo;
    char area; // 'A', 'B' or 'P'
    const char *name;
};
const Key KEY_A{"shift+left", 'A', "Shift+Left"}, KEY_B{"shift+right", 'B', "Shift+Right"},
    KEY_P{"shift+up", 'P', "Shift+Up"};

// The keys of a case, the first one turning with the case: Rekordbox fills its preparation list
// by keys of its own, not by a drop.
std::vector<Key> keys_of(const Case &c) {
    std::vector<Key> keys{KEY_A, KEY_B};
    if (QLatin1String(PROGRAMS[c[ProgramDim]]) != QLatin1String("rekordbox"))
        keys.push_back(KEY_P);
    std::rotate(keys.begin(), keys.begin() + c.number % int(keys.size()), keys.end());
    return keys;
}

QString area_name(char area) {
    return area == 'P' ? QStringLiteral("the preparation list") : QStringLiteral("deck %1").arg(area);
}

// Right: on the key's deck. Wrong: on another deck (or a drag aimed there). Elsewhere: on no deck
// at all, where something else took the song (the desktop, our own window).
enum class Outcome { Right, Told, Silent, Wrong, Elsewhere, NotDrawn };
const char *const OUTCOMES[] = {"right", "told", "silent", "wrong", "elsewhere", "not drawn"};

struct KeyResult {
    Case c;
    Key key;
    bool in_view = false; // the key's area shows on some monitor
    Outcome outcome = Outcome::NotDrawn;
    QString detail;
    qint64 ms = -1; // key to drop
};

// ---- tables -----------------------------------------------------------------------------------

struct Tally {
    int keys = 0, in_view = 0, right = 0, told = 0, told_in_view = 0, silent = 0, wrong = 0, elsewhere = 0,
        not_drawn = 0;
    void add(bool seen, Outcome o) {
        ++keys;
        in_view += seen && o != Outcome::NotDrawn;
        right += o == Outcome::Right && seen;
        told += o == Outcome::Told;
        told_in_view += o == Outcome::Told && seen;
        silent += o == Outcome::Silent;
        wrong += o == Outcome::Wrong;
        elsewhere += o == Outcome::Elsewhere;
        not_drawn += o == Outcome::NotDrawn;
    }
    // Loaded right among the keys whose deck is in view, in percent; none without such keys.
    std::optional<int> share() const {
        if (!in_view)
            return std::nullopt;
        return int(std::floor(100.0 * right / in_view));
    }
};

// A result line's fields: the case number, its values, the key, whether its area was in view, the
// outcome, key to drop (ms) and what came of it.
constexpr int KEY_FIELD = 1 + DimCount, IN_VIEW_FIELD = KEY_FIELD + 1, OUTCOME_FIELD = KEY_FIELD + 2,
              FIELDS = KEY_FIELD + 5;

QString result_line(const KeyResult &r) {
    QStringList f{QString::number(r.c.number)};
    for (int d = 0; d < DimCount; ++d)
        f << r.c.value(d);
    f << QString::fromLatin1(r.key.name) << (r.in_view ? QStringLiteral("1") : QStringLiteral("0"))
      << QString::fromLatin1(OUTCOMES[int(r.outcome)]) << QString::number(r.ms)
      << QString(r.detail).replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return f.join(QLatin1Char('\t'));
}

// Per program and per value of every dimension (the key as one more), and all.
struct Tables {
    std::map<int, std::map<QString, Tally>> by; // dimension -> value -> tally
    Tally all;
};

Tables tally(const QList<QStringList> &rows) {
    Tables t;
    for (const QStringList &f : rows) {
        if (f.size() < FIELDS)
            continue;
        const bool seen = f[IN_VIEW_FIELD] == QLatin1String("1");
        const auto o = Outcome(std::find_if(std::begin(OUTCOMES), std::end(OUTCOMES),
                                            [&](const char *n) { return f[OUTCOME_FIELD] == QLatin1String(n); }) -
                               std::begin(OUTCOMES));
        for (int d = 0; d < DimCount; ++d)
            t.by[d][f[1 + d]].add(seen, o);
        t.by[DimCount][f[KEY_FIELD]].add(seen, o);
        t.all.add(seen, o);
    }
    return t;
}

int floor_of(const QString &program) {
    for (int p = 0; p < int(std::size(PROGRAMS)); ++p)
        if (program == QLatin1String(PROGRAMS[p]))
            return FLOORS[p];
    return 0;
}

QString table(const Tables &t) {
    QString out = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                      .arg(QStringLiteral("value"), -28)
                      .arg(QStringLiteral("keys"), 5)
                      .arg(QStringLiteral("in view"), 8)
                      .arg(QStringLiteral("right"), 6)
                      .arg(QStringLiteral("share (floor)"), 14)
                      .arg(QStringLiteral("told why (in view)"), 19)
                      .arg(QStringLiteral("silent"), 7)
                      .arg(QStringLiteral("WRONG DECK"), 11)
                      .arg(QStringLiteral("ELSEWHERE"), 10)
                      .arg(QStringLiteral("not drawn"), 10);
    auto row = [&](const QString &name, const Tally &v, std::optional<int> floor) {
        QString share = v.share() ? QStringLiteral("%1%").arg(*v.share()) : QStringLiteral("-");
        if (floor)
            share += QStringLiteral(" (%1%)").arg(*floor);
        out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                   .arg(name, -28)
                   .arg(v.keys, 5)
                   .arg(v.in_view, 8)
                   .arg(v.right, 6)
                   .arg(share, 14)
                   .arg(QStringLiteral("%1 (%2)").arg(v.told).arg(v.told_in_view), 19)
                   .arg(v.silent, 7)
                   .arg(v.wrong, 11)
                   .arg(v.elsewhere, 10)
                   .arg(v.not_drawn, 10);
    };
    for (const auto &[d, values] : t.by) {
        out += QStringLiteral("-- %1\n").arg(QString::fromLatin1(d < DimCount ? DIMENSIONS[d] : "key"));
        for (const auto &[value, v] : values)
            row(value, v, d == ProgramDim ? std::optional<int>(floor_of(value)) : std::nullopt);
    }
    out += QStringLiteral("--\n");
    row(QStringLiteral("all"), t.all, std::nullopt);
    return out;
}

// The programs whose share over these rows is under their floor, each with its share.
QStringList under_floor(const Tables &t) {
    QStringList out;
    const auto programs = t.by.find(ProgramDim);
    if (programs == t.by.end())
        return out;
    for (const auto &[program, v] : programs->second)
        if (v.share() && *v.share() < floor_of(program))
            out << QStringLiteral("%1 loads %2% of the keys whose deck is in view (%3 of %4), under its floor of %5%")
                       .arg(program)
                       .arg(*v.share())
                       .arg(v.right)
                       .arg(v.in_view)
                       .arg(floor_of(program));
    return out;
}

QString shots_dir() { return QStringLiteral(VELMORA_BINARY_DIR "/shots/sweep"); }
QString results_dir() { return shots_dir() + QStringLiteral("/results"); }
QString whole_table_path() { return shots_dir() + QStringLiteral("/sweep.txt"); }

QList<QStringList> parse(const QString &text) {
    QList<QStringList> rows;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.append(line.split(QLatin1Char('\t')));
    return rows;
}

// The whole sweep once every group with cases has written its results since the test program was
// built (the group that ends last prints it, keeps it in a file beside the pictures and holds the
// floors: a program under its floor fails that group); otherwise which groups are still to come.
void print_whole_sweep(const Plan &plan) {
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    QList<QStringList> rows;
    QStringList missing;
    for (const Group &g : all_groups()) {
        if (std::none_of(plan.cases.begin(), plan.cases.end(), [&](const Case &c) { return in_group(c, g); }))
            continue;
        QFile f(results_dir() + QStringLiteral("/%1.tsv").arg(QString::fromStdString(g.name())));
        if (!f.exists() || QFileInfo(f).lastModified() < built || !f.open(QIODevice::ReadOnly)) {
            missing << QString::fromStdString(g.name());
            continue;
        }
        rows += parse(QString::fromUtf8(f.readAll()));
    }
    if (!missing.isEmpty()) {
        std::printf("the whole sweep's table and its floors come with the last group; still to run: %s\n",
                    qPrintable(missing.join(QStringLiteral(", "))));
        return;
    }
    const Tables t = tally(rows);
    const QString text = table(t);
    std::printf("the whole sweep (every group of this build), also in %s:\n%s", qPrintable(whole_table_path()),
                qPrintable(text));
    QSaveFile f(whole_table_path());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.toUtf8());
        f.commit();
    }
    for (const QString &under : under_floor(t))
        ADD_FAILURE() << "the whole sweep: " << under.toStdString();
}

// ---- running the cases ------------------------------------------------------------------------

// A picture of the screen as the key left it, the true areas drawn over it (the key's in green,
// the others in red) and where the song went (a yellow cross).
QString save_shot(const Case &c, const Key &key, const Group &g, const std::map<char, QRect> &areas, QPoint origin,
                  std::optional<QPoint> at) {
    const test::Desktop d = desktop_of(g);
    QImage shot = test::xinput::screen_picture(QRect(0, 0, d.width, d.height));
    if (shot.isNull())
        return QStringLiteral("(no picture)");
    QPainter p(&shot);
    p.setBrush(Qt::NoBrush);
    for (const auto &[letter, r] : areas) {
        p.setPen(QPen(letter == key.area ? QColor(40, 220, 60) : QColor(230, 40, 40), 3));
        p.drawRect(r.translated(origin));
    }
    if (at) {
        p.setPen(QPen(QColor(255, 230, 0), 4));
        p.drawLine(*at - QPoint(16, 16), *at + QPoint(16, 16));
        p.drawLine(*at + QPoint(-16, 16), *at + QPoint(16, -16));
    }
    p.end();
    QDir().mkpath(shots_dir());
    const QString path =
        shots_dir() + QStringLiteral("/case-%1-%2.png").arg(c.number, 2, 10, QLatin1Char('0')).arg(key.area);
    shot.save(path);
    return path;
}

// The point a drag was aimed at, from the loader's "drag start ... -> (x, y)" line.
std::optional<QPoint> drag_aim(const QString &line) {
    static const QRegularExpression AIM(QStringLiteral("^drag start .* -> \\((-?\\d+), (-?\\d+)\\)$"));
    if (const QRegularExpressionMatch m = AIM.match(line); m.hasMatch())
        return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
    return std::nullopt;
}

// Our own window where a drag was aimed: the search window, put back over the DJ program's by a
// window manager that keeps windows on the screen, in front at the drag's aim while the song is
// dragged there ("drag start ... -> (x, y)" logged, its "drag result" not yet). Watched by a timer,
// which runs inside the drag's own event loop.
class OwnWindowAtTheAim {
public:
    OwnWindowAtTheAim(const test::LogCapture &log, qsizetype from, unsigned long window)
        : m_log(log), m_from(from), m_window(window) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(20);
    }
    std::optional<QPoint> at; // where our window was in front of the aim

private:
    void look() {
        std::optional<QPoint> aim;
        for (const QString &l : m_log.lines().mid(m_from)) {
            if (const std::optional<QPoint> a = drag_aim(l))
                aim = a;
            else if (l.startsWith(QStringLiteral("drag result ")))
                aim.reset();
        }
        if (aim && !at && test::xinput::in_front_at(m_window, *aim))
            at = aim;
    }

    const test::LogCapture &m_log;
    qsizetype m_from;
    unsigned long m_window;
    QTimer m_timer;
};

// The window of a case as the DJ program shows it now: its drawing, its true areas and where its
// own area stands.
struct Shown {
    fixture::DrawnWindow drawn;
    std::map<char, QRect> areas;
};

class Sweep : public ::testing::TestWithParam<Group> {
protected:
    // Runs one case's keys; their results go to `results`.
    void run_case(const Case &c, const Group &g, loadertest::Collection &home, loadertest::PeerProgram &desktop,
                  std::vector<KeyResult> &results);
    std::optional<KeyResult> run_key(const Case &c, const Key &key, bool last, int row, const Group &g,
                                     loadertest::Collection &home, loadertest::PeerProgram &peer,
                                     loadertest::PeerProgram &desktop, std::array<Shown, 2> &layouts, int &shown,
                                     QPoint origin);

    test::LogCapture log;
    qsizetype case_log = 0; // where the case's log lines begin
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<loader::DeckLoader> loader;
    QStringList messages;
};

std::string rerun_hint(const Case &c, const Group &g) {
    return QStringLiteral("rerun alone: VELMORA_SWEEP_CASE=%1 ./dev test -R 'Sweep.*/%2 ' -V")
        .arg(c.number)
        .arg(QString::fromStdString(g.name()))
        .toStdString();
}

void Sweep::run_case(const Case &c, const Group &g, loadertest::Collection &home, loadertest::PeerProgram &desktop,
                     std::vector<KeyResult> &results) {
    SCOPED_TRACE(c.text().toStdString());
    case_log = log.lines().size();
    // A case whose window the fixtures do not draw is counted, and named.
    auto not_run = [&](const QString &why) {
        for (const Key &k : keys_of(c))
            results.push_back({c, k, false, Outcome::NotDrawn, why});
        std::printf("%s: not run: %s\n", qPrintable(c.text()), qPrintable(why));
    };
    QString why;
    const std::optional<QStringList> args = window_arguments(c, &why);
    if (!args)
        return not_run(why);
    std::array<Shown, 2> layouts;
    for (int k = 0; k < 2; ++k) {
        const std::optional<QStringList> a = k == 0 ? args : window_arguments(c, &why, true);
        if (!a)
            return not_run(why);
        layouts[std::size_t(k)].drawn = fixture::draw_variant(fixture::variant_from_arguments(*a));
        layouts[std::size_t(k)].areas = areas_of(layouts[std::size_t(k)].drawn);
    }
    const std::map<char, QRect> &areas = layouts[0].areas;
    const auto decks_drawn = std::count_if(areas.begin(), areas.end(), [](const auto &a) { return a.first != 'P'; });
    if (decks_drawn != DECKS[c[DecksDim]])
        return not_run(QStringLiteral("the fixtures draw %1 with %2 decks, not %3")
                           .arg(c.value(ProgramDim))
                           .arg(decks_drawn)
                           .arg(DECKS[c[DecksDim]]));
    // The layout the DJ switches to, shown on a signal; or the same one, that closes once a drag
    // comes over it from the signal on.
    QStringList peer_args = *args;
    if (c.event() == Event::LayoutChange)
        peer_args << QStringLiteral("--later") << window_arguments(c, &why, true)->mid(1);
    if (c.event() == Event::ClosedInDrag)
        peer_args << QStringLiteral("--later") << args->mid(1) << QStringLiteral("--on-drag") << QStringLiteral("quit");
    if (c.event() == Event::MovedInDrag)
        peer_args << QStringLiteral("--later") << args->mid(1) << QStringLiteral("--move-on-drag")
                  << (c.number % 2 ? QStringLiteral("700,0,120") : QStringLiteral("0,60,120"));
    loadertest::PeerProgram peer(peer_args);
    ASSERT_TRUE(peer.ready()) << "the drawn window did not start; " << rerun_hint(c, g);
    const core::djsoft::DJApp &app = *core::djsoft::APPS[std::size_t(c[ProgramDim])];
    core::djsoft::set_current(app);
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::traktor_window().has_value(); }, 20000))
        << "the DJ program's window is not found; " << rerun_hint(c, g);
    const auto dj_window = static_cast<unsigned long>(platform::layer().dj_window_number());
    QPoint origin =
        origin_for(c.where(), areas, layouts[0].drawn.image.size(), monitor_size(c[ScaleDim]), DECKS[c[DecksDim]] == 4);
    // A window manager that keeps windows on the screen puts the window back inside it, as it
    // does when the DJ drags it off an edge: the case goes on where the window stands.
    if (!test::xinput::place_window(dj_window, origin, 4000)) {
        const std::optional<QPoint> at = test::xinput::window_origin(dj_window);
        ASSERT_TRUE(at) << "the DJ program's window is gone; " << rerun_hint(c, g);
        std::printf("%s: %s put the window at %d,%d instead of %d,%d\n", qPrintable(c.text()),
                    qPrintable(c.value(WmDim)), at->x(), at->y(), origin.x(), origin.y());
        origin = *at;
    }
    const std::vector<QRect> monitors = monitors_of(g);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen_shows(layouts[0].drawn, origin, monitors, DEPTHS[c[DepthDim]]); }, 20000))
        << "the screen does not show the drawn window where it stands (picture: "
        << save_shot(c, keys_of(c).front(), g, areas, origin, std::nullopt).toStdString() << "); " << rerun_hint(c, g);

    popup = std::make_unique<ui::SearchPopup>(&home.library, home.searcher.get(), &home.settings);
    loader = loadertest::patient_loader(popup.get(), &home.settings);
    QObject::connect(popup.get(), &ui::SearchPopup::deckRequested, loader.get(), &loader::DeckLoader::load);
    QObject::connect(loader.get(), &loader::DeckLoader::message, [this](const QString &t) { messages.append(t); });
    platform::Hotkey shortcut(
        qApp, [this] { popup->toggle(); }, QStringLiteral("ctrl+space"));
    ASSERT_TRUE(shortcut.register_()) << "the search shortcut was refused; " << rerun_hint(c, g);
    int row = c.number, shown = 0;
    const std::vector<Key> keys = keys_of(c);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::optional<KeyResult> r = run_key(c, keys[k], k + 1 == keys.size(), row++ % int(home.songs.size()), g,
                                                   home, peer, desktop, layouts, shown, origin);
        if (!r)
            break;
        results.push_back(*r);
    }
    (void)QTest::qWaitFor([this] { return !loader->busy; }, 20000);
    loader.reset();
    popup.reset();
}

std::optional<KeyResult> Sweep::run_key(const Case &c, const Key &key, bool last, int row, const Group &g,
                                        loadertest::Collection &home, loadertest::PeerProgram &peer,
                                        loadertest::PeerProgram &desktop, std::array<Shown, 2> &layouts, int &shown,
                                        QPoint origin) {
    SCOPED_TRACE(key.name);
    KeyResult r{c, key};
    const auto dj_window = static_cast<unsigned long>(platform::layer().dj_window_number());

    // The DJ opens the search window with its shortcut on the main monitor (after a key that
    // loaded nothing it is still open, and the DJ goes on in it), picks the song and presses the
    // key once the window has had its look at the DJ program.
    const QRect main = monitors_of(g).front();
    const qsizetype opened = log.lines().size();
    if (!popup->isVisible()) {
        // The DJ program has the keyboard back from the last opening.
        if (!QTest::qWaitFor([&] { return test::xinput::has_keyboard(dj_window); }, 20000)) {
            ADD_FAILURE() << "the DJ program did not get the keyboard back from the search window; "
                          << rerun_hint(c, g);
            return std::nullopt;
        }
        test::xinput::move_to(main.center() + QPoint(main.width() / 4, main.height() / 4));
        platform::press_keys(QStringLiteral("ctrl+space"));
    }
    if (!QTest::qWaitFor(
            [this] {
                // The keyboard as the server gives it, where the DJ's keys go (Qt may not count the
                // window active again after a screen picture hid and showed it: the key itself
                // tells whether it is taken).
                return popup->isVisible() && test::xinput::has_keyboard(popup->winId());
            },
            20000)) {
        ADD_FAILURE() << "the search window is not open with the keyboard (shown: " << popup->isVisible()
                      << ", active: " << popup->isActiveWindow()
                      << ", keyboard: " << test::xinput::has_keyboard(popup->winId()) << "); " << rerun_hint(c, g);
        return std::nullopt;
    }
    popup->fill(home.songs);
    popup->select_row(row);
    const ui::TrackList chosen = popup->selected_tracks();
    if (chosen.size() != 1) {
        ADD_FAILURE() << "the list does not show the song picked; " << rerun_hint(c, g);
        return std::nullopt;
    }
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(chosen.front()->path).toEncoded());
    // The DJ reads the list a moment: the window manager has placed the window by then (the drag
    // starts on it), and the look is over.
    if (!QTest::qWaitFor(
            [this] {
                return test::xinput::in_front_at(popup->winId(), popup->drag_start()) && loader->look() &&
                       !loader->look()->looking();
            },
            60000)) {
        ADD_FAILURE() << "the search window is not where it shows, or its look did not end; " << rerun_hint(c, g);
        return std::nullopt;
    }

    // What happens after the look: the DJ switches the layout, or at the last key the window goes.
    bool gone = false;  // the window shows no deck when the song arrives
    bool moved = false; // the window moves away from under the aim while the song is dragged
    switch (c.event()) {
    case Event::LayoutChange:
        peer.signal(SIGUSR1);
        if (!peer.next_line(QStringLiteral("layout changed"))) {
            ADD_FAILURE() << "the drawn window did not switch its layout; " << rerun_hint(c, g);
            return std::nullopt;
        }
        shown = 1 - shown;
        if (!QTest::qWaitFor(
                [&] {
                    return screen_shows(layouts[std::size_t(shown)].drawn, origin, monitors_of(g), DEPTHS[c[DepthDim]],
                                        test::xinput::window_frame(popup->winId()).value_or(QRect()));
                },
                20000)) {
            ADD_FAILURE() << "the screen does not show the switched layout (picture: "
                          << save_shot(c, key, g, layouts[std::size_t(shown)].areas, origin, std::nullopt).toStdString()
                          << "); " << rerun_hint(c, g);
            return std::nullopt;
        }
        break;
    case Event::Minimised:
        if (last && !test::xinput::minimise_now(dj_window)) {
            ADD_FAILURE() << "the DJ program's window was not minimised; " << rerun_hint(c, g);
            return std::nullopt;
        }
        gone = last;
        break;
    case Event::Closed:
        if (last)
            peer.kill();
        gone = last;
        break;
    case Event::ClosedInDrag:
    case Event::MovedInDrag:
        if (last && (peer.signal(SIGUSR1), !peer.next_line(QStringLiteral("layout changed")))) {
            ADD_FAILURE() << "the drawn window was not set to close or move in the drag; " << rerun_hint(c, g);
            return std::nullopt;
        }
        // Moved, the deck leaves the aim: the song on it, or nothing and the DJ told why.
        (c.event() == Event::ClosedInDrag ? gone : moved) = last;
        break;
    case Event::None: break;
    }
    const std::map<char, QRect> &areas = layouts[std::size_t(shown)].areas;
    const auto area = areas.find(key.area);
    r.in_view = !gone && !moved && area != areas.end() && in_view(area->second.translated(origin), monitors_of(g));

    messages.clear();
    const qsizetype pressed = log.lines().size();
    const OwnWindowAtTheAim own(log, pressed, popup->winId());
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    platform::press_keys(QString::fromLatin1(key.combo));

    // The key ends in a drop (on a deck, or on the desktop), or in the loader saying it dropped
    // nothing; one that brings neither vanished.
    const QString what = key.area == 'P' ? QStringLiteral("prep") : QStringLiteral("deck %1").arg(key.area);
    auto since = [&](qsizetype from) { return log.lines().mid(from); };
    auto refusal = [&]() -> QString {
        for (const QString &l : since(pressed))
            if (l.startsWith(QStringLiteral("load %1: nothing dropped").arg(what)))
                return l;
        return {};
    };
    std::optional<QStringList> drop, on_desktop;
    QString refused;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && !drop && !on_desktop && refused.isEmpty()) {
        drop = peer.running() ? peer.next_drop(50) : std::nullopt;
        on_desktop = desktop.next_drop(50);
        if (!drop && !on_desktop)
            refused = refusal();
    }
    if (drop)
        r.ms = drop->at(4).toLongLong() - t0;
    else if (!refused.isEmpty())
        (void)QTest::qWaitFor([this] { return !messages.isEmpty(); }, 5000);
    (void)QTest::qWaitFor([this] { return !loader->busy; }, 20000);
    // A drop on the desktop shows only once the drag is over.
    if (!on_desktop)
        on_desktop = desktop.next_drop(100);

    std::optional<QPoint> at;
    for (const QString &l : since(pressed))
        if (const std::optional<QPoint> a = drag_aim(l))
            at = a;
    if (on_desktop || own.at) {
        r.outcome = Outcome::Elsewhere;
        if (on_desktop)
            at = QPoint(on_desktop->at(2).toInt(), on_desktop->at(3).toInt());
        else
            at = *own.at;
        r.detail = QStringLiteral("dropped on %1 at (%2, %3)")
                       .arg(on_desktop ? QStringLiteral("the desktop") : QStringLiteral("our own window"))
                       .arg(at->x())
                       .arg(at->y());
        if (!refused.isEmpty())
            r.detail += QStringLiteral(", then: ") + refused.section(QStringLiteral(": nothing dropped: "), 1);
    } else if (drop) {
        at = origin + QPoint(drop->at(2).toInt(), drop->at(3).toInt());
        const QString landed = drop->at(1);
        const bool right = landed == (key.area == 'P' ? QStringLiteral("prep") : QString(QChar(key.area)));
        r.outcome = right ? Outcome::Right : Outcome::Wrong;
        r.detail = right ? QString()
                         : QStringLiteral("dropped on %1")
                               .arg(area_name(landed == QLatin1String("prep") ? 'P' : landed.at(0).toLatin1()));
        if (right && drop->at(5) != url) {
            r.outcome = Outcome::Wrong;
            r.detail = QStringLiteral("dropped %1 instead of %2").arg(drop->at(5), url);
        }
        if (right && gone) // a window that went took the song all the same
            r.detail = QStringLiteral("dropped on the deck of a window that went");
    } else if (!refused.isEmpty()) {
        r.outcome = messages.isEmpty() ? Outcome::Silent : Outcome::Told;
        r.detail = refused.section(QStringLiteral(": nothing dropped: "), 1) +
                   (messages.isEmpty() ? QStringLiteral(" (the DJ is told nothing)") : QString());
        // A drag the window refused: where it was aimed. Aimed at another deck, it is the wrong deck
        // all the same, whatever stopped the drop.
        if (at) {
            const auto hit = std::find_if(areas.begin(), areas.end(),
                                          [&](const auto &a) { return a.second.translated(origin).contains(*at); });
            r.detail += QStringLiteral(", aimed at (%1, %2): %3")
                            .arg(at->x())
                            .arg(at->y())
                            .arg(hit == areas.end() ? QStringLiteral("on no drop area") : area_name(hit->first));
            if (hit != areas.end() && hit->first != key.area && !gone)
                r.outcome = Outcome::Wrong;
        }
    } else {
        r.outcome = Outcome::Silent;
        r.detail = since(pressed).filter(QStringLiteral("load ")).isEmpty()
                       ? QStringLiteral("the key reached no load")
                       : QStringLiteral("nothing dropped, nothing logged or told");
    }
    // A deck in view that was not loaded is worth a look as well.
    if (r.outcome == Outcome::Told && r.in_view)
        r.detail += QStringLiteral(" [picture: %1]").arg(save_shot(c, key, g, areas, origin, at));
    if (r.outcome == Outcome::Wrong || r.outcome == Outcome::Elsewhere || r.outcome == Outcome::Silent) {
        QStringList look = since(opened);
        if (look.size() > 16)
            look = look.mid(look.size() - 16);
        // The look that read the window (a later one may be the look cache's answer).
        QStringList read = since(case_log).filter(QStringLiteral(" view: "));
        read.erase(std::remove_if(read.begin(), read.end(),
                                  [](const QString &l) { return l.contains(QStringLiteral("no text reading")); }),
                   read.end());
        // Up to the line that says which decks it found.
        const auto found = std::find_if(read.begin(), read.end(),
                                        [](const QString &l) { return l.contains(QStringLiteral(" view: decks=")); });
        if (found != read.end())
            read.erase(found + 1, read.end());
        const QString shot = save_shot(c, key, g, areas, origin, at);
        const char *kind = r.outcome == Outcome::Wrong       ? "WRONG DECK: "
                           : r.outcome == Outcome::Elsewhere ? "ELSEWHERE: "
                                                             : "SILENT: ";
        ADD_FAILURE() << c.text().toStdString() << ", window at " << origin.x() << "," << origin.y() << " ("
                      << areas.size() << " areas)\n  " << key.name << " -> " << area_name(key.area).toStdString()
                      << (r.in_view ? " (in view)" : " (out of view)") << ": " << kind << r.detail.toStdString()
                      << "\n  told: " << messages.join(QStringLiteral(" | ")).toStdString()
                      << "\n  the case's first reading of the window:\n    "
                      << read.join(QStringLiteral("\n    ")).toStdString() << "\n  log since the opening:\n    "
                      << look.join(QStringLiteral("\n    ")).toStdString() << "\n  picture: " << shot.toStdString()
                      << "\n  " << rerun_hint(c, g);
    }
    return r;
}

TEST_P(Sweep, EveryKeyLoadsItsDeckOrSaysWhy) {
    const Group &g = GetParam();
    const test::Desktop desktop = desktop_of(g);
    const Plan plan = make_plan();
    ASSERT_FALSE(plan.fonts.isEmpty()) << "no sans font is installed";
    const int only = qEnvironmentVariableIntValue("VELMORA_SWEEP_CASE");
    auto mine = [&](const Case &c) { return in_group(c, g) && (!only || c.number == only); };
    if (!test::on_desktop(desktop)) {
        // A desktop no case of this machine's plan runs on is not started.
        if (std::none_of(plan.cases.begin(), plan.cases.end(), mine)) {
            std::printf("no case runs on %s\n", qPrintable(desktop.describe()));
            return;
        }
        return test::run_on_desktop(desktop);
    }

    ASSERT_TRUE(test::pairs_missing(plan.sizes, plan.rows, plan.rules).empty());
    std::printf("the sweep: %d cases on %d desktops cover every pair of values of program (4), font (%d: %s), place "
                "(6), palette (4), decks (2), after the look (6), scale (4), monitors (2), window manager (5), "
                "compositor (2), depth (2) and Composite (2)\n",
                int(plan.cases.size()), int(desktops().size()), int(plan.fonts.size()),
                qPrintable(plan.fonts.join(QStringLiteral(", "))));

    loadertest::Collection home({{"Kayo", "Sunrise"}, {"Dana", "Moonwalk"}, {"Omer", "Rain"}});
    ASSERT_EQ(home.songs.size(), 3);
    ASSERT_TRUE(std::all_of(home.songs.begin(), home.songs.end(), [](const auto &t) { return bool(t); }))
        << "the collection's songs are not in the library";
    // The desktop under every window, which takes a song dropped where no program does.
    loadertest::PeerProgram under({QStringLiteral("desktop")});
    ASSERT_TRUE(under.ready()) << "the desktop window did not start";
    std::vector<KeyResult> results;
    QElapsedTimer clock;
    clock.start();
    int ran = 0;
    for (const Case &c : plan.cases) {
        if (!mine(c))
            continue;
        ++ran;
        run_case(c, g, home, under, results);
    }
    std::vector<qint64> times;
    QList<QStringList> rows;
    QString lines;
    for (const KeyResult &r : results) {
        if (r.ms >= 0)
            times.push_back(r.ms);
        lines += result_line(r) + QLatin1Char('\n');
        rows.append(result_line(r).split(QLatin1Char('\t')));
        std::printf("%s %-12s -> %-22s %-3s %s%s\n", qPrintable(r.c.text()), r.key.name,
                    qPrintable(area_name(r.key.area)), r.in_view ? "" : "(out of view)", OUTCOMES[int(r.outcome)],
                    r.detail.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + r.detail));
    }
    std::sort(times.begin(), times.end());
    std::printf("group %s: %d cases, %d keys in %lld s; key to drop median %lld ms\n%s", g.name().c_str(), ran,
                int(results.size()), static_cast<long long>(clock.elapsed() / 1000),
                static_cast<long long>(times.empty() ? -1 : times[times.size() / 2]), qPrintable(table(tally(rows))));
    if (only)
        return; // a case run alone is no group's result
    // Written whole: the group that ends beside this one may be reading it.
    QDir().mkpath(results_dir());
    QSaveFile f(results_dir() + QStringLiteral("/%1.tsv").arg(QString::fromStdString(g.name())));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(lines.toUtf8());
        f.commit();
    }
    print_whole_sweep(plan);
}

INSTANTIATE_TEST_SUITE_P(Desktops, Sweep, ::testing::ValuesIn(all_groups()),
                         [](const auto &info) { return info.param.name(); });

} // namespace
