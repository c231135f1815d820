// The play history: Traktor's history files and the extra sets turned into after, near, plays
// and today's songs, reread only when they change.
#include "qt_print.h"
#include "library/collections.h"
#include "library/traktor/nml.h"
#include "search/history.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;
using search::history::History;

namespace {

// A play in a hand-made history file.
struct Play {
    // Must hold no character that XML escapes, since history_xml pastes it into an attribute as it
    // is.
    QString file;              // file name in the DJ's music folder
    QString duration = "200";  // null: attribute left out
    QString public_flag = "1"; // null: attribute left out
    // False leaves the whole PRIMARYKEY element out of the entry, so the play names no track;
    // extended_data does the same for the element holding duration and public flag.
    bool primary_key = true;
    bool extended_data = true;
};

// Gives a key in Traktor's form: volume name first, then each folder and the file behind "/:".
// A.mp3 becomes "Macintosh HD/:Users/:dj/:Music/:A.mp3".
QString key_for(const QString &file) { return "Macintosh HD/:Users/:dj/:Music/:" + file; }

// The path key the history gives a file of the fixtures.
QString pk(const QString &file) { return library::path_key(*library::nml_key_to_path(key_for(file))); }

// Writes one playlist of type PROTOCOL with an ENTRY for each play, in list order. The ENTRIES
// count stays at 1 however many plays follow, so the tests with longer lists also show that the
// reader goes by the entries themselves.
QByteArray history_xml(const QList<Play> &plays) {
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<NML VERSION=\"19\"><HEAD "
                   "COMPANY=\"www.native-instruments.com\" PROGRAM=\"Traktor\"></HEAD>\n<COLLECTION ENTRIES=\"0\">"
                   "</COLLECTION>\n<PLAYLISTS><NODE TYPE=\"FOLDER\" NAME=\"$ROOT\"><SUBNODES COUNT=\"1\"><NODE "
                   "TYPE=\"PLAYLIST\" NAME=\"HISTORY\"><PLAYLIST ENTRIES=\"1\" TYPE=\"PROTOCOL\" UUID=\"x\">";
    for (const Play &p : plays) {
        x += "<ENTRY>";
        if (p.primary_key)
            x += "<PRIMARYKEY TYPE=\"TRACK\" KEY=\"" + key_for(p.file).toUtf8() + "\"></PRIMARYKEY>\n";
        if (p.extended_data) {
            x += "<EXTENDEDDATA DECK=\"0\" EXTENDEDTYPE=\"HistoryData\"";
            // Null and empty differ here: QString() leaves the attribute out, while "" writes
            // DURATION="". Testing with isEmpty would merge the two cases.
            if (!p.duration.isNull())
                x += " DURATION=\"" + p.duration.toUtf8() + "\"";
            if (!p.public_flag.isNull())
                x += " PLAYEDPUBLIC=\"" + p.public_flag.toUtf8() + "\"";
            x += "></EXTENDEDDATA>\n";
        }
        x += "</ENTRY>\n";
    }
    x += "</PLAYLIST></NODE></SUBNODES></NODE></PLAYLISTS></NML>\n";
    return x;
}

// A Traktor library in a private home, with its History folder.
class HistoryTest : public ::testing::Test {
protected:
    // Relies on home being constructed already, as members are before SetUp runs, so that
    // documents_dir() lies in the private home. The remembered collection outlives a single test
    // and is dropped before and after each one; otherwise a test could be led to the folder of an
    // earlier home.
    void SetUp() override {
        library::set_traktor_version_source([] { return std::optional<library::Version>(); });
        library::forget_last_collection();
        const QString traktor = library::documents_dir() + "/Native Instruments/Traktor 3.11.0";
        ASSERT_TRUE(QDir().mkpath(traktor + "/History"));
        QFile c(traktor + "/collection.nml");
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write("<?xml version=\"1.0\"?><NML VERSION=\"19\"><COLLECTION ENTRIES=\"0\"></COLLECTION></NML>");
        dir = traktor + "/History";
        // The clock reads the fixture's member at each call, so a test moves time by assigning
        // now.
        h.now = [this] { return now; };
    }
    void TearDown() override { library::forget_last_collection(); }

    // Replaces a file of the same name. The QFile closes on return, so the content is on disk
    // before the next reload.
    void write(const QString &name, const QByteArray &xml) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    void write_plays(const QString &name, const QList<Play> &plays) { write(name, history_xml(plays)); }

    // Declared first, so it is set up before the other members and destroyed after them.
    test::TempHome home;
    QString dir;
    QDateTime now{QDate(2025, 3, 7), QTime(23, 0)};
    QList<library::HistorySet> extra;
    // Hands over a copy of extra at each call, so assigning extra changes what the next reload
    // sees. It captures this and so must not outlive the fixture.
    History h{[this] { return extra; }};
};

TEST_F(HistoryTest, FindsTheFolderBesideTheCollection) { EXPECT_EQ(search::history::history_dir(), dir); }

// Each case is one history file and the single set expected from it. The limit of thirty seconds
// includes 30 itself, a number with spaces around it still counts, and a missing, empty or
// non-numeric duration drops the play. Only "1" marks a public play, not "true". In the last case
// the five-second B goes first, which leaves A, A and then one A: repeats are collapsed among the
// kept plays, not among the raw entries.
TEST_F(HistoryTest, WhatCountsAsAPlay) {
    const struct {
        const char *name;
        QList<Play> plays;
        QStringList set;
    } cases[] = {
        {"repeats collapse", {{"A.mp3"}, {"A.mp3"}, {"B.mp3"}}, {pk("A.mp3"), pk("B.mp3")}},
        {"played publicly only",
         {{"A.mp3", "200", "0"}, {"B.mp3", "200", QString()}, {"C.mp3", "200", "true"}, {"D.mp3", "200", "1"}},
         {pk("D.mp3")}},
        {"thirty seconds or more",
         {{"A.mp3", "29.9"},
          {"B.mp3", "30"},
          {"C.mp3", QString()},
          {"D.mp3", ""},
          {"E.mp3", "long"},
          {"F.mp3", " 31.5 "}},
         {pk("B.mp3"), pk("F.mp3")}},
        {"entries need both parts",
         {{"A.mp3", "200", "1", false}, {"B.mp3", "200", "1", true, false}, {"C.mp3"}},
         {pk("C.mp3")}},
        {"a repeat across a dropped entry collapses", {{"A.mp3"}, {"B.mp3", "5"}, {"A.mp3"}}, {pk("A.mp3")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Named as Traktor names them: the day and the time the set began.
        QFile::remove(dir + "/history_2025y03m01d_21h04m09s.nml");
        write_plays("history_2025y03m01d_21h04m09s.nml", c.plays);
        // A new object carries no stamp from the case before, so the file is read even though it
        // reuses the same name.
        History fresh;
        fresh.reload_if_changed();
        EXPECT_EQ(fresh.sets, QList<QStringList>{c.set});
    }
}

TEST_F(HistoryTest, SampleHistoryFile) {
    VELMORA_NEEDS_SAMPLES("traktor");
    QFile sample(test::samples_dir() + "/traktor/history.nml");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    write("history_2020y08m03d_15h21m15s.nml", sample.readAll());
    h.reload_if_changed();
    // Of four plays, one was public and long enough.
    ASSERT_EQ(h.sets.size(), 1);
    ASSERT_EQ(h.sets[0].size(), 1);
    // Only the end of the key is compared, which leaves open what the volume part puts in front.
    EXPECT_TRUE(
        h.sets[0][0].endsWith(library::path_key("/Users/ifischer/Music/Traktor/ContentImport/Riemann/cswloop 02.wav")))
        << h.sets[0][0].toStdString();
}

TEST_F(HistoryTest, Tables) {
    // Builds the tables straight from made-up keys, without files or a stamp.
    h._build({{"A", "B", "A"}});
    EXPECT_EQ(*h.after_row("A").find("B"), 1);
    EXPECT_EQ(*h.after_row("B").find("A"), 1);
    // Each pair adds one divided by its distance, in both directions. In A, B, A the B has an A on
    // either side at distance 1, so both rows hold 1 + 1 = 2.
    EXPECT_EQ(*h.near_row("A").find("B"), 2.0);
    EXPECT_EQ(*h.near_row("B").find("A"), 2.0);
    EXPECT_EQ(h.plays_of("A"), 2);
    EXPECT_EQ(h.plays_of("B"), 1);
    // Absent keys read as empty and add nothing.
    EXPECT_TRUE(h.after_row("Z").empty());
    EXPECT_EQ(h.plays_of("Z"), 0);
    EXPECT_FALSE(h.after.contains("Z"));

    h._build({{"S1", "S2", "S3", "S4", "S5", "S6"}});
    // S2 to S5 stand one to four places away and weigh 1, 1/2, 1/3 and 1/4. S6 is five places
    // away, beyond the reach of near, so its lookup gives null.
    const auto &row = h.near_row("S1");
    EXPECT_EQ(*row.find("S2"), 1.0);
    EXPECT_EQ(*row.find("S3"), 0.5);
    EXPECT_DOUBLE_EQ(*row.find("S4"), 1.0 / 3);
    EXPECT_EQ(*row.find("S5"), 0.25);
    EXPECT_EQ(row.find("S6"), nullptr);
    EXPECT_FALSE(h.plays.contains("A")); // the previous tables are gone
    // Every song right after another is near it too.
    for (auto it = h.after.begin(); it != h.after.end(); ++it)
        for (const auto &[b, n] : it.value())
            EXPECT_TRUE(h.near_row(it.key()).contains(b));
}

TEST_F(HistoryTest, RereadsOnlyWhenTheStampChanges) {
    int rebuilds = 0;
    // A Qt message handler is a plain function pointer, so the lambda can capture nothing and
    // reaches the local count through this static pointer.
    static int *counter = nullptr;
    counter = &rebuilds;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
        // Rebuilds are counted by their log line, so changing that category or the "history: "
        // prefix breaks the counts below.
        if (ctx.category && QByteArray(ctx.category) == "velmora.history" && msg.startsWith("history: "))
            ++*counter;
    });

    h.reload_if_changed();
    EXPECT_FALSE(h.stamp); // nothing to read, never built

    write_plays("history_2025y03m01d.nml", {{"A.mp3"}, {"B.mp3"}});
    h.reload_if_changed();
    h.reload_if_changed();
    EXPECT_EQ(rebuilds, 1);
    ASSERT_TRUE(h.stamp);
    EXPECT_EQ(h.stamp->files, 1);

    // An extra set without paths is not a set, but it changes the stamp.
    extra = {{"Rekordbox 2025-02-01", {}}};
    h.reload_if_changed();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(h.sets.size(), 1);
    EXPECT_EQ(h.stamp->extra, 1);

    // Still one extra set, as before, and the same file on disk: a stamp made of the two counts
    // alone would miss this change. The repeated x collapses as in Traktor's files, and extra sets
    // come after Traktor's.
    extra = {{"Serato set", {"/m/x.mp3", "/m/x.mp3", "/m/y.mp3"}}};
    h.reload_if_changed();
    EXPECT_EQ(h.sets.size(), 2);
    EXPECT_EQ(h.sets[1], (QStringList{library::path_key("/m/x.mp3"), library::path_key("/m/y.mp3")}));

    // Traktor switched off: only the extra sets count.
    h.use_traktor = [] { return false; };
    h.reload_if_changed();
    EXPECT_EQ(h.sets.size(), 1);
    // Switched on again so that the empty state below comes from the missing file and not from the
    // switch.
    h.use_traktor = [] { return true; };

    // Everything gone: back to the empty state.
    extra.clear();
    ASSERT_TRUE(QFile::remove(dir + "/history_2025y03m01d.nml"));
    h.reload_if_changed();
    EXPECT_FALSE(h.stamp);
    EXPECT_TRUE(h.sets.isEmpty() && h.after.isEmpty() && h.near.isEmpty() && h.plays.isEmpty() && h.today.isEmpty());
    // The handler must go before rebuilds does, because counter points at that local.
    qInstallMessageHandler(previous);
}

TEST_F(HistoryTest, BrokenInputs) {
    // Cut off in the middle of an entry: it yields no set and does not keep the next file from
    // being read.
    write("history_2025y03m01d.nml", QByteArray("<NML><PLAYLIST><ENTRY>"));
    write_plays("history_2025y03m02d.nml", {{"A.mp3"}, {"B.mp3"}});
    write_plays("History_2025y03m03d.nml", {{"C.mp3"}}); // another letter case: not a history file
    write_plays("history_2025y03m04d.xml", {{"C.mp3"}});
    extra = {{"set", {"/m/a.mp3"}}};
    // An exception from the source of extra sets stays inside the reload, and the Traktor sets are
    // kept.
    History failing([]() -> QList<library::HistorySet> { throw std::runtime_error("reader broke"); });
    failing.reload_if_changed();
    EXPECT_EQ(failing.sets, (QList<QStringList>{{pk("A.mp3"), pk("B.mp3")}}));

    // A key without a volume gives no path.
    write("history_2025y03m05d.nml", QByteArray(history_xml({{"D.mp3"}})).replace("/:", "/"));
    History h2;
    h2.reload_if_changed();
    // The one set is that of 2 March; this object was given no source of extra sets.
    EXPECT_EQ(h2.sets.size(), 1);
}

TEST_F(HistoryTest, Today) {
    write_plays("history_2025y03m07d_21h00m00s.nml", {{"T1.mp3"}, {"T2.mp3"}});
    write_plays("history_2025y03m06d_21h00m00s.nml", {{"Y1.mp3"}, {"Y2.mp3"}});
    // The day is taken from the set's name, at its start or further in, written with dashes, with
    // slashes or as eight digits. The form with dots is not taken as a date, so dots.mp3 is
    // missing from the expected songs.
    extra = {
        {"Rekordbox 2025-03-07 club", {"/m/r1.mp3"}},
        {"Serato 20250307", {"/m/s1.mp3"}},
        {"VirtualDJ 2025/03/07", {"/m/v1.mp3"}},
        {"Rekordbox 2025-03-06", {"/m/old.mp3"}},
        {"2025.03.07", {"/m/dots.mp3"}},
    };
    h.reload_if_changed();
    const QSet<QString> expected = {pk("T1.mp3"), pk("T2.mp3"), library::path_key("/m/r1.mp3"),
                                    library::path_key("/m/s1.mp3"), library::path_key("/m/v1.mp3")};
    EXPECT_EQ(h.today, expected);

    // Past midnight without a new set: still the songs of 7 March.
    now = QDateTime(QDate(2025, 3, 8), QTime(1, 0));
    // Only the clock has moved; the files and extra sets are the same as at the first reload.
    h.reload_if_changed();
    EXPECT_EQ(h.today, expected);
}

} // namespace
