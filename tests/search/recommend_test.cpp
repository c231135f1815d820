// Next-song suggestions: history candidates, fill-ins in key and tempo, reasons and order.
#include "qt_print.h"
#include "library_fixture.h"
#include "search/history.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using search::history::History;

namespace {

using Got = std::vector<std::pair<QString, QString>>; // (title, reason)

// Reduces each recommendation to title and reason in the order returned, so one comparison checks
// choice, wording and ranking. The exclude set holds path keys, not plain paths.
Got run(const History &h, const Song &ref, const std::vector<library::TrackPtr> &tracks,
        const QSet<QString> &exclude = {}, int limit = 40) {
    Got out;
    for (const auto &[t, reason] : h.recommend(*song(ref), tracks, exclude, limit))
        out.emplace_back(t->title, reason);
    return out;
}

// Histories are built from path keys, so the tests derive them with the library's own function
// instead of spelling them out.
QString key(const QString &path) { return library::path_key(path); }

TEST(Recommend, FillInsWithoutHistory) {
    // With an empty history, every result has to come from the fill-ins.
    History h;
    // Against a reference at 128 in Am, the rows from "Never played" on, apart from "Just within
    // 8%", each fail in one respect alone: play count, key, tempo, missing tempo, missing key or
    // source. 138.2 lies just under the limit of 128 × 1.08 = 138.24, while 140 is over it.
    const auto tracks = songs({
        {"/m/a.mp3", "Same key", "x", 3, 128, "Am"},
        {"/m/b.mp3", "Neighbour", "x", 1, 126, "Em"},
        {"/m/c.mp3", "Relative half tempo", "x", 2, 64, "C"},
        {"/m/d.mp3", "Never played", "x", 0, 128, "Am"},
        {"/m/e.mp3", "Clashing key", "x", 5, 128, "Bm"},
        {"/m/f.mp3", "Too fast", "x", 5, 140, "Am"},
        {"/m/g.mp3", "Just within 8%", "x", 1, 138.2, "Dm"},
        {"/m/h.mp3", "No tempo", "x", 4, 0, "Am"},
        {"/m/i.mp3", "No key", "x", 4, 128, ""},
        {"/m/j.mp3", "Not local", "x", 9, 128, "Am", {}, library::Source::Telegram},
    });
    // A reference without history and without key gives nothing.
    EXPECT_TRUE(run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, ""}, tracks).empty());

    const Got got = run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"}, tracks);
    // Totals fall from 3.1 through 2.9 and 2.7 to 2.1. The reason shows the track's own tempo,
    // rounded: 64 is not doubled, and 138.2 reads 138.
    const Got expected = {
        {"Same key", "מתאים בסולם ובקצב · Am · 128"},          // 0.6 + 1.0 + 1.5
        {"Relative half tempo", "מתאים בסולם ובקצב · C · 64"}, // 0.4 + 1.0 + 1.5
        {"Neighbour", "מתאים בסולם ובקצב · Em · 126"},         // 0.2 + 1.0 + 1.5
        {"Just within 8%", "מתאים בסולם ובקצב · Dm · 138"},    // 0.2 + 0.4 + 1.5
    };
    EXPECT_EQ(got, expected);
}

TEST(Recommend, HistoryCandidatesAndReasons) {
    History h;
    const QString R = key("/m/ref.mp3"), X = key("/m/x.mp3"), N = key("/m/n.mp3"), T = key("/m/today.mp3"),
                  E = key("/m/excluded.mp3");
    // X directly follows R in three sets, hence the 3× in its reason. N stands two places behind R
    // in one set, so it counts as near, not after.
    h._build({{R, X}, {R, X}, {R, X, N}, {T, R, E}});
    // T is next to R in the fourth set and would also fit as a fill-in, so its absence from the
    // result shows that today's songs are barred by either route. E, which is excluded, and the
    // reference itself test the same.
    h.today = {T};
    const auto tracks = songs({
        {"/m/x.mp3", "Played after", "x", 0, 126.2, "Am"},
        {"/m/n.mp3", "Played near", "x", 0, 150, "Bm"},
        {"/m/today.mp3", "Played today", "x", 9, 128, "Am"},
        {"/m/excluded.mp3", "Excluded", "x", 9, 128, "Am"},
        {"/m/ref.mp3", "Ref itself", "x", 9, 128, "Am"},
        {"/m/fill.mp3", "Fill-in", "x", 2, 128, "Am"},
    });
    const Got got = run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"}, tracks, {E});
    // The fill-in ranks between the two history songs, so both kinds share one ranking. "Played
    // near" comes to 1.0 − 1.5 = −0.5 and is still listed.
    const Got expected = {
        {"Played after", "ניגנת אחריו 3× · Am · 126"},
        {"Fill-in", "מתאים בסולם ובקצב · Am · 128"},
        {"Played near", "מאותם סטים"}, // 2 × 0.5 weight, −1.5 for the tempo, no key
    };
    EXPECT_EQ(got, expected);
}

TEST(Recommend, FillInsOnlyBelowFifteen) {
    for (const int candidates : {14, 15}) {
        SCOPED_TRACE(candidates);
        History h;
        // The set becomes ref, h0, ref, h1, ref and so on, which puts each history song directly
        // after the reference. Their tempo of 0 and empty key keep them from qualifying as
        // fill-ins.
        QStringList set{key("/m/ref.mp3")};
        std::vector<Song> lib;
        for (int k = 0; k < candidates; ++k) {
            const QString p = QString("/m/h%1.mp3").arg(k);
            set << key(p) << key("/m/ref.mp3");
            lib.push_back({p, QString("History %1").arg(k), "x", 0, 0, ""});
        }
        h._build({set});
        lib.push_back({"/m/f1.mp3", "Fill 1", "x", 3, 128, "Am"});
        lib.push_back({"/m/f2.mp3", "Fill 2", "x", 3, 128, "Em"});
        const Got got = run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"}, songs(lib));
        // 14 history songs leave room for both fill-ins, giving 16 rows; with 15 none are added.
        EXPECT_EQ(got.size(), std::size_t(candidates == 14 ? 16 : 15));
    }
}

TEST(Recommend, OneRowPerFileAndFillInBase) {
    History h;
    // Both tracks have the same path, so only one row may remain. The copy with the last flag set
    // wins although it comes second.
    const auto plain = song({"/m/Dup.mp3", "Copy without flags", "x", 3, 128, "Am"});
    const auto known =
        song({"/m/Dup.mp3", "Copy Traktor knows", "x", 3, 128, "Am", {}, library::Source::Local, 320, true});
    // Neither of these copies has the flag, so the earlier one in library order stays.
    const auto plain2 = song({"/m/Dup2.mp3", "First of two", "x", 3, 128, "Am"});
    const auto plain3 = song({"/m/Dup2.mp3", "Second of two", "x", 3, 128, "Am"});
    auto got = run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"}, {plain, known, plain2, plain3});
    EXPECT_EQ(got, (Got{{"Copy Traktor knows", "מתאים בסולם ובקצב · Am · 128"},
                        {"First of two", "מתאים בסולם ובקצב · Am · 128"}}));

    // The play count counts up to 20: 25, 20 and 21 score alike and keep library order.
    got = run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"},
              songs({{"/m/p3.mp3", "p3", "x", 3, 128, "Am"},
                     {"/m/p25.mp3", "p25", "x", 25, 128, "Am"},
                     {"/m/p20.mp3", "p20", "x", 20, 128, "Am"},
                     {"/m/p21.mp3", "p21", "x", 21, 128, "Am"}}));
    // Stops the test on a wrong size, since the lines below index up to 3. p3 is first in the
    // library yet must come last, as its 3 plays score below the cap.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].first, "p25");
    EXPECT_EQ(got[1].first, "p20");
    EXPECT_EQ(got[2].first, "p21");
    EXPECT_EQ(got[3].first, "p3");
}

TEST(Recommend, TempoInTheReason) {
    // Measured against 128: 133 and 138 are within 8% and shown, 145 and 150 are not, and 64
    // counts as half tempo. The last two cases pin rounding of halves to the even number: 127.5
    // gives 128, but 126.5 gives 126.
    const struct {
        double bpm;
        const char *reason; // key fails on purpose: only the tempo can follow
    } cases[] = {
        {133, "מאותם סטים · 133"}, {138, "מאותם סטים · 138"}, {145, "מאותם סטים"},         {150, "מאותם סטים"},
        {64, "מאותם סטים · 64"},   {0, "מאותם סטים"},         {127.5, "מאותם סטים · 128"}, {126.5, "מאותם סטים · 126"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bpm);
        History h;
        // a only holds the place between the two. It is not in the library passed to run, so b is
        // the single result.
        h._build({{key("/m/ref.mp3"), key("/m/a.mp3"), key("/m/b.mp3")}});
        // b is two places after the reference: near, not after.
        const Got got =
            run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"}, songs({{"/m/b.mp3", "B", "x", 0, c.bpm, "F#m"}}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].second, QString::fromUtf8(c.reason));
    }
}

TEST(Recommend, Limit) {
    History h;
    std::vector<Song> lib;
    // The play counts run from 1 to 5 and never reach 0, so all 60 songs qualify and only the
    // limit shortens the list.
    for (int k = 0; k < 60; ++k)
        lib.push_back({QString("/m/%1.mp3").arg(k), QString("S%1").arg(k), "x", 1 + k % 5, 128, "Am"});
    const auto tracks = songs(lib);
    // The 40 is the default of run's own limit parameter.
    EXPECT_EQ(run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"}, tracks).size(), 40u);
    EXPECT_EQ(run(h, {"/m/ref.mp3", "Ref", "x", 0, 128, "Am"}, tracks, {}, 7).size(), 7u);
}

} // namespace
