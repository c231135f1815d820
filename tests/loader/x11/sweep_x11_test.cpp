// The sweep: the right song on the right deck, over drawn windows of all four DJ programs as real
// machines vary them. Each case runs the real capture, the real look and the real loader, with
// real drags onto the drawn window (its own program, reporting every drop on its decks), for
// every key its layout takes: Shift+Left, Shift+Right and Shift+Up where the song is dropped into
// a preparation list. The values swept are every sans font installed, interface scales 1 to 2,
// the window inside the screen, off each of its edges (one deck, or one row of decks, out of
// sight) and across two monitors, four palettes, and two or four decks; every pair of them meets
// in at least one case (a covering array, made the same way on every run from the fonts found).
//
// A song dropped on another deck than its key's (or a drag aimed there) fails the suite, as does a
// key that loads nothing and tells the DJ nothing. A key that loads nothing and says why is allowed, and counted. Each
// group of cases on one kind of desktop (its scale, one monitor or two) is a test of its own,
// run in a copy of this program on a private display of that geometry, and prints its table of
// keys per program and per value; the last group of a build to end prints the whole sweep's.
// A failure names its case and how to run it alone, and leaves a picture of the screen with the
// true drop areas drawn on it under build/shots/sweep/.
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

#include <gtest/gtest.h>

#include <algorithm>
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
const char *const DIMENSIONS[] = {"program", "font", "scale", "place", "palette", "decks"};

// The window's size in interface units, whatever the program and scale.
const QSize UNITS(1400, 820);

struct Case {
    int number = 0; // from 1, in the plan's order
    int program = 0, font = 0, scale = 0, place = 0, palette = 0, decks = 0;
    QString font_name;

    Place where() const { return Place(place); }
    QString value(int dimension) const {
        switch (dimension) {
        case 0: return QString::fromLatin1(PROGRAMS[program]);
        case 1: return font_name;
        case 2: return QString::fromLatin1(SCALES[scale].name);
        case 3: return QString::fromLatin1(PLACES[place]);
        case 4: return QString::fromLatin1(PALETTES[palette]);
        default: return QString::number(DECKS[decks]);
        }
    }
    QString text() const {
        return QStringLiteral("case %1: %2, %3, scale %4 (desktop %5), %6, %7, %8 decks")
            .arg(number)
            .arg(value(0), value(1), value(2),
                 SCALES[scale].xft_dpi ? QStringLiteral("Xft.dpi %1").arg(SCALES[scale].xft_dpi) : QStringLiteral("1"),
                 value(3), value(4), value(5));
    }
};

// The fonts found and the cases over them: every pair of values of two dimensions in one case at
// least.
struct Plan {
    QStringList fonts;
    std::vector<int> sizes;
    std::vector<std::vector<int>> rows;
    std::vector<Case> cases;
};

Plan make_plan() {
    Plan plan;
    plan.fonts = fixture::sans_families();
    plan.sizes = {int(std::size(PROGRAMS)), int(plan.fonts.size()),   int(std::size(SCALES)),
                  int(std::size(PLACES)),   int(std::size(PALETTES)), int(std::size(DECKS))};
    plan.rows = test::pairwise(plan.sizes);
    for (const std::vector<int> &row : plan.rows) {
        Case c;
        c.number = int(plan.cases.size()) + 1;
        c.program = row[0], c.font = row[1], c.scale = row[2], c.place = row[3], c.palette = row[4], c.decks = row[5];
        c.font_name = plan.fonts.value(c.font);
        plan.cases.push_back(c);
    }
    return plan;
}

// ---- groups: one desktop geometry each --------------------------------------------------------

// The cases of one scale on one monitor are shared by two groups (every other one), those across
// two monitors make a third: the groups run side by side.
struct Group {
    int scale;
    int part; // 0, 1: one monitor; 2: two monitors
    std::string name() const {
        std::string s = std::string("scale_") + SCALES[scale].name;
        std::replace(s.begin(), s.end(), '.', '_');
        return s + (part == 2 ? "_two_monitors" : part == 0 ? "_a" : "_b");
    }
};
void PrintTo(const Group &g, std::ostream *os) { *os << g.name(); }

std::vector<Group> all_groups() {
    std::vector<Group> out;
    for (int s = 0; s < int(std::size(SCALES)); ++s)
        for (int part = 0; part < 3; ++part)
            out.push_back({s, part});
    return out;
}

bool in_group(const Case &c, const Group &g, const std::vector<Case> &cases) {
    if (c.scale != g.scale)
        return false;
    const bool two = c.where() == Place::TwoMonitors;
    if (g.part == 2 || two)
        return g.part == 2 && two;
    int index = 0; // among this scale's cases on one monitor
    for (const Case &o : cases)
        if (o.number < c.number && o.scale == c.scale && o.where() != Place::TwoMonitors)
            ++index;
    return index % 2 == g.part;
}

// One monitor's size at the group's scale: a 1920x1080 screen scaled.
QSize monitor_size(int scale) {
    return {int(std::lround(1920 * SCALES[scale].value)), int(std::lround(1080 * SCALES[scale].value))};
}

test::Desktop desktop_of(const Group &g) {
    const QSize m = monitor_size(g.scale);
    test::Desktop d;
    d.width = g.part == 2 ? 2 * m.width() : m.width();
    d.height = m.height();
    d.xft_dpi = SCALES[g.scale].xft_dpi;
    if (g.part == 2)
        d.monitors = QStringLiteral("%1x%2+0+0,%1x%2+%1+0").arg(m.width()).arg(m.height());
    return d;
}

std::vector<QRect> monitors_of(const Group &g) {
    const QSize m = monitor_size(g.scale);
    std::vector<QRect> out{QRect(QPoint(0, 0), m)};
    if (g.part == 2)
        out.push_back(QRect(QPoint(m.width(), 0), m));
    return out;
}

// ---- the window of a case ---------------------------------------------------------------------

// The drawn window's options (djpeer window, fixture::variant_from_arguments); none, with why,
// where the fixtures draw no such window.
std::optional<QStringList> window_arguments(const Case &c, QString *why) {
    const QString program = QString::fromLatin1(PROGRAMS[c.program]);
    QStringList a{QStringLiteral("window"),
                  QStringLiteral("--program"),
                  program,
                  QStringLiteral("--scale"),
                  QString::number(SCALES[c.scale].value),
                  QStringLiteral("--size"),
                  QStringLiteral("%1x%2").arg(UNITS.width()).arg(UNITS.height()),
                  QStringLiteral("--font"),
                  c.font_name};
    if (program == QLatin1String("traktor")) {
        // Four decks: two full ones over two small ones, or four full ones.
        a << QStringLiteral("--busy") << QStringLiteral("--decks")
          << (DECKS[c.decks] == 2 ? QStringLiteral("FFNN")
              : c.number % 2 == 1 ? QStringLiteral("FFSS")
                                  : QStringLiteral("FFFF"));
    } else {
        a << QStringLiteral("--plain") << QStringLiteral("--decks") << QString::number(DECKS[c.decks]);
    }
    switch (c.palette) {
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
// part it shows anew in its own time).
bool screen_shows(const fixture::DrawnWindow &drawn, QPoint origin, const std::vector<QRect> &monitors) {
    for (const QRect &m : monitors) {
        const QRect seen = m.intersected(QRect(origin, drawn.image.size()));
        if (seen.isEmpty())
            continue;
        const QImage shot = platform::grab_screen({seen.left(), seen.top(), seen.right() + 1, seen.bottom() + 1});
        if (shot.size() != seen.size())
            return false;
        int same = 0, all = 0;
        for (int y = 0; y < seen.height(); y += 7)
            for (int x = 0; x < seen.width(); x += 7, ++all)
                same +=
                    shot.pixel(x, y) == drawn.image.pixel(seen.left() - origin.x() + x, seen.top() - origin.y() + y);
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
    if (QLatin1String(PROGRAMS[c.program]) != QLatin1String("rekordbox"))
        keys.push_back(KEY_P);
    std::rotate(keys.begin(), keys.begin() + c.number % int(keys.size()), keys.end());
    return keys;
}

QString area_name(char area) {
    return area == 'P' ? QStringLiteral("the preparation list") : QStringLiteral("deck %1").arg(area);
}

enum class Outcome { Right, Told, Silent, Wrong, NotDrawn };
const char *const OUTCOMES[] = {"right", "told", "silent", "wrong", "not drawn"};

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
    int keys = 0, in_view = 0, right = 0, told = 0, told_in_view = 0, silent = 0, wrong = 0, not_drawn = 0;
    void add(bool seen, Outcome o) {
        ++keys;
        in_view += seen && o != Outcome::NotDrawn;
        right += o == Outcome::Right;
        told += o == Outcome::Told;
        told_in_view += o == Outcome::Told && seen;
        silent += o == Outcome::Silent;
        wrong += o == Outcome::Wrong;
        not_drawn += o == Outcome::NotDrawn;
    }
};

// One row per result: the case's values, the key, whether its area was in view and the outcome.
QString result_line(const KeyResult &r) {
    QStringList f{QString::number(r.c.number)};
    for (int d = 0; d < int(std::size(DIMENSIONS)); ++d)
        f << r.c.value(d);
    f << QString::fromLatin1(r.key.name) << (r.in_view ? QStringLiteral("1") : QStringLiteral("0"))
      << QString::fromLatin1(OUTCOMES[int(r.outcome)]) << QString::number(r.ms)
      << QString(r.detail).replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return f.join(QLatin1Char('\t'));
}

QString table(const QList<QStringList> &rows) {
    // dimension -> value -> tally; the key as one more dimension.
    std::map<QString, std::map<QString, Tally>> by;
    Tally all;
    for (const QStringList &f : rows) {
        if (f.size() < 11)
            continue;
        const bool seen = f[8] == QLatin1String("1");
        const auto o = Outcome(std::find_if(std::begin(OUTCOMES), std::end(OUTCOMES),
                                            [&](const char *n) { return f[9] == QLatin1String(n); }) -
                               std::begin(OUTCOMES));
        for (int d = 0; d < int(std::size(DIMENSIONS)); ++d)
            by[QString::number(d)][f[1 + d]].add(seen, o);
        by[QStringLiteral("6")][f[7]].add(seen, o);
        all.add(seen, o);
    }
    QString out = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                      .arg(QStringLiteral("value"), -28)
                      .arg(QStringLiteral("keys"), 5)
                      .arg(QStringLiteral("in view"), 8)
                      .arg(QStringLiteral("right"), 6)
                      .arg(QStringLiteral("share"), 6)
                      .arg(QStringLiteral("told why (in view)"), 19)
                      .arg(QStringLiteral("silent"), 7)
                      .arg(QStringLiteral("WRONG"), 6)
                      .arg(QStringLiteral("not drawn"), 10);
    auto row = [&](const QString &name, const Tally &t) {
        const QString share =
            t.in_view ? QStringLiteral("%1%").arg(int(std::lround(100.0 * t.right / t.in_view))) : QStringLiteral("-");
        out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                   .arg(name, -28)
                   .arg(t.keys, 5)
                   .arg(t.in_view, 8)
                   .arg(t.right, 6)
                   .arg(share, 6)
                   .arg(QStringLiteral("%1 (%2)").arg(t.told).arg(t.told_in_view), 19)
                   .arg(t.silent, 7)
                   .arg(t.wrong, 6)
                   .arg(t.not_drawn, 10);
    };
    const QStringList names{QStringLiteral("program"), QStringLiteral("font"),    QStringLiteral("scale"),
                            QStringLiteral("place"),   QStringLiteral("palette"), QStringLiteral("decks"),
                            QStringLiteral("key")};
    for (const auto &[d, values] : by) {
        out += QStringLiteral("-- %1\n").arg(names[d.toInt()]);
        for (const auto &[value, t] : values)
            row(value, t);
    }
    out += QStringLiteral("--\n");
    row(QStringLiteral("all"), all);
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

// The whole sweep once every group has written its results since the test program was built (the
// group that ends last prints it, and keeps it in a file beside the pictures); otherwise which
// groups are still to come.
void print_whole_sweep() {
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    QList<QStringList> rows;
    QStringList missing;
    for (const Group &g : all_groups()) {
        QFile f(results_dir() + QStringLiteral("/%1.tsv").arg(QString::fromStdString(g.name())));
        if (!f.exists() || QFileInfo(f).lastModified() < built || !f.open(QIODevice::ReadOnly)) {
            missing << QString::fromStdString(g.name());
            continue;
        }
        rows += parse(QString::fromUtf8(f.readAll()));
    }
    if (!missing.isEmpty()) {
        std::printf("the whole sweep's table comes with the last group; still to run: %s\n",
                    qPrintable(missing.join(QStringLiteral(", "))));
        return;
    }
    const QString text = table(rows);
    std::printf("the whole sweep (every group of this build), also in %s:\n%s", qPrintable(whole_table_path()),
                qPrintable(text));
    QSaveFile f(whole_table_path());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.toUtf8());
        f.commit();
    }
}

// ---- running the cases ------------------------------------------------------------------------

// A picture of the screen as the key left it, the true areas drawn over it (the key's in green,
// the others in red) and where the song went (a yellow cross).
QString save_shot(const Case &c, const Key &key, const Group &g, const std::map<char, QRect> &areas, QPoint origin,
                  std::optional<QPoint> at) {
    const test::Desktop d = desktop_of(g);
    QImage shot = platform::grab_screen({0, 0, d.width, d.height}).convertToFormat(QImage::Format_RGB32);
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

class Sweep : public ::testing::TestWithParam<Group> {
protected:
    // Runs one case's keys; their results go to `results`.
    void run_case(const Case &c, const Group &g, loadertest::Collection &home, std::vector<KeyResult> &results);
    std::optional<KeyResult> run_key(const Case &c, const Key &key, int row, const Group &g,
                                     loadertest::Collection &home, loadertest::PeerProgram &peer,
                                     const std::map<char, QRect> &areas, QPoint origin);

    test::LogCapture log;
    qsizetype case_log = 0; // where the case's log lines begin
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<loader::DeckLoader> loader;
    QStringList messages;
};

std::string rerun_hint(const Case &c, const Group &g) {
    return QStringLiteral("rerun alone: VELMORA_SWEEP_CASE=%1 ./dev test -R 'Sweep.*/%2$' -V")
        .arg(c.number)
        .arg(QString::fromStdString(g.name()))
        .toStdString();
}

void Sweep::run_case(const Case &c, const Group &g, loadertest::Collection &home, std::vector<KeyResult> &results) {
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
    const fixture::DrawnWindow drawn = fixture::draw_variant(fixture::variant_from_arguments(*args));
    const std::map<char, QRect> areas = areas_of(drawn);
    const auto decks_drawn = std::count_if(areas.begin(), areas.end(), [](const auto &a) { return a.first != 'P'; });
    if (decks_drawn != DECKS[c.decks])
        return not_run(QStringLiteral("the fixtures draw %1 with %2 decks, not %3")
                           .arg(c.value(0))
                           .arg(decks_drawn)
                           .arg(DECKS[c.decks]));
    loadertest::PeerProgram peer(*args);
    ASSERT_TRUE(peer.ready()) << "the drawn window did not start; " << rerun_hint(c, g);
    const core::djsoft::DJApp &app = *core::djsoft::APPS[std::size_t(c.program)];
    core::djsoft::set_current(app);
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::traktor_window().has_value(); }, 20000))
        << "the DJ program's window is not found; " << rerun_hint(c, g);
    const QPoint origin = origin_for(c.where(), areas, drawn.image.size(), monitor_size(c.scale), DECKS[c.decks] == 4);
    ASSERT_TRUE(test::xinput::place_window(platform::layer().dj_window_number(), origin))
        << "the window manager did not put the window at " << origin.x() << "," << origin.y() << "; "
        << rerun_hint(c, g);
    const std::vector<QRect> monitors = monitors_of(g);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_shows(drawn, origin, monitors); }, 20000))
        << "the screen does not show the drawn window where it stands; " << rerun_hint(c, g);

    popup = std::make_unique<ui::SearchPopup>(&home.library, home.searcher.get(), &home.settings);
    loader = loadertest::patient_loader(popup.get(), &home.settings);
    QObject::connect(popup.get(), &ui::SearchPopup::deckRequested, loader.get(), &loader::DeckLoader::load);
    QObject::connect(loader.get(), &loader::DeckLoader::message, [this](const QString &t) { messages.append(t); });
    platform::Hotkey shortcut(
        qApp, [this] { popup->toggle(); }, QStringLiteral("ctrl+space"));
    ASSERT_TRUE(shortcut.register_()) << "the search shortcut was refused; " << rerun_hint(c, g);
    int row = c.number;
    for (const Key &k : keys_of(c)) {
        const std::optional<KeyResult> r = run_key(c, k, row++ % int(home.songs.size()), g, home, peer, areas, origin);
        if (!r)
            break;
        results.push_back(*r);
    }
    (void)QTest::qWaitFor([this] { return !loader->busy; }, 20000);
    loader.reset();
    popup.reset();
}

std::optional<KeyResult> Sweep::run_key(const Case &c, const Key &key, int row, const Group &g,
                                        loadertest::Collection &home, loadertest::PeerProgram &peer,
                                        const std::map<char, QRect> &areas, QPoint origin) {
    SCOPED_TRACE(key.name);
    KeyResult r{c, key};
    const auto area = areas.find(key.area);
    r.in_view = area != areas.end() && in_view(area->second.translated(origin), monitors_of(g));

    // The DJ opens the search window with its shortcut on the main monitor (after a key that
    // loaded nothing it is still open, and the DJ goes on in it), picks the song and presses the
    // key once the window has had its look at the DJ program.
    const QRect main = monitors_of(g).front();
    const qsizetype opened = log.lines().size();
    if (!popup->isVisible()) {
        // The DJ program has the keyboard back from the last opening.
        const auto dj_window = static_cast<unsigned long>(platform::layer().dj_window_number());
        if (!QTest::qWaitFor([&] { return test::xinput::active_window().window == dj_window; }, 20000)) {
            ADD_FAILURE() << "the DJ program did not get the keyboard back from the search window; "
                          << rerun_hint(c, g);
            return std::nullopt;
        }
        test::xinput::move_to(main.center() + QPoint(main.width() / 4, main.height() / 4));
        platform::press_keys(QStringLiteral("ctrl+space"));
    }
    if (!QTest::qWaitFor(
            [this] {
                return popup->isVisible() && popup->isActiveWindow() &&
                       test::xinput::active_window().window == popup->winId();
            },
            20000)) {
        ADD_FAILURE() << "the search window is not open with the keyboard; " << rerun_hint(c, g);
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
    messages.clear();
    const qsizetype pressed = log.lines().size();
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    platform::press_keys(QString::fromLatin1(key.combo));

    // The key ends in a drop, or in the loader saying it dropped nothing; one that brings neither
    // vanished.
    const QString what = key.area == 'P' ? QStringLiteral("prep") : QStringLiteral("deck %1").arg(key.area);
    auto since = [&](qsizetype from) { return log.lines().mid(from); };
    auto refusal = [&]() -> QString {
        for (const QString &l : since(pressed))
            if (l.startsWith(QStringLiteral("load %1: nothing dropped").arg(what)))
                return l;
        return {};
    };
    std::optional<QStringList> drop;
    QString refused;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && !drop && refused.isEmpty()) {
        drop = peer.next_drop(100);
        if (!drop)
            refused = refusal();
    }
    if (drop)
        r.ms = drop->at(4).toLongLong() - t0;
    else if (!refused.isEmpty())
        (void)QTest::qWaitFor([this] { return !messages.isEmpty(); }, 5000);
    (void)QTest::qWaitFor([this] { return !loader->busy; }, 20000);

    std::optional<QPoint> at;
    if (drop) {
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
    } else if (!refused.isEmpty()) {
        r.outcome = messages.isEmpty() ? Outcome::Silent : Outcome::Told;
        r.detail = refused.section(QStringLiteral(": nothing dropped: "), 1) +
                   (messages.isEmpty() ? QStringLiteral(" (the DJ is told nothing)") : QString());
        // A drag the window refused: where it was aimed ("drag start ... -> (x, y)"). Aimed at another
        // deck, it is the wrong deck all the same, whatever stopped the drop.
        static const QRegularExpression AIM(QStringLiteral("^drag start .* -> \\((-?\\d+), (-?\\d+)\\)$"));
        for (const QString &l : since(pressed))
            if (const QRegularExpressionMatch m = AIM.match(l); m.hasMatch()) {
                at = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
                const auto hit = std::find_if(areas.begin(), areas.end(),
                                              [&](const auto &a) { return a.second.translated(origin).contains(*at); });
                r.detail += QStringLiteral(", aimed at (%1, %2): %3")
                                .arg(at->x())
                                .arg(at->y())
                                .arg(hit == areas.end() ? QStringLiteral("on no drop area") : area_name(hit->first));
                if (hit != areas.end() && hit->first != key.area)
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
    if (r.outcome == Outcome::Wrong || r.outcome == Outcome::Silent) {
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
        ADD_FAILURE() << c.text().toStdString() << ", window at " << origin.x() << "," << origin.y() << " ("
                      << areas.size() << " areas)\n  " << key.name << " -> " << area_name(key.area).toStdString()
                      << (r.in_view ? " (in view)" : " (out of view)") << ": "
                      << (r.outcome == Outcome::Wrong ? "WRONG: " : "SILENT: ") << r.detail.toStdString()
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
    if (!test::on_desktop(desktop))
        return test::run_on_desktop(desktop);

    const Plan plan = make_plan();
    ASSERT_FALSE(plan.fonts.isEmpty()) << "no sans font is installed";
    ASSERT_TRUE(test::pairs_missing(plan.sizes, plan.rows).empty());
    std::printf("the sweep: %d cases cover every pair of values of program (4), font (%d: %s), scale (4), place "
                "(6), palette (4) and decks (2)\n",
                int(plan.cases.size()), int(plan.fonts.size()), qPrintable(plan.fonts.join(QStringLiteral(", "))));
    const int only = qEnvironmentVariableIntValue("VELMORA_SWEEP_CASE");

    loadertest::Collection home({{"Kayo", "Sunrise"}, {"Dana", "Moonwalk"}, {"Omer", "Rain"}});
    ASSERT_EQ(home.songs.size(), 3);
    ASSERT_TRUE(std::all_of(home.songs.begin(), home.songs.end(), [](const auto &t) { return bool(t); }))
        << "the collection's songs are not in the library";
    std::vector<KeyResult> results;
    QElapsedTimer clock;
    clock.start();
    int ran = 0;
    for (const Case &c : plan.cases) {
        if (!in_group(c, g, plan.cases) || (only && c.number != only))
            continue;
        ++ran;
        run_case(c, g, home, results);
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
                static_cast<long long>(times.empty() ? -1 : times[times.size() / 2]), qPrintable(table(rows)));
    if (only)
        return; // a case run alone is no group's result
    // Written whole: the group that ends beside this one may be reading it.
    QDir().mkpath(results_dir());
    QSaveFile f(results_dir() + QStringLiteral("/%1.tsv").arg(QString::fromStdString(g.name())));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(lines.toUtf8());
        f.commit();
    }
    print_whole_sweep();
}

INSTANTIATE_TEST_SUITE_P(Desktops, Sweep, ::testing::ValuesIn(all_groups()),
                         [](const auto &info) { return info.param.name(); });

} // namespace
