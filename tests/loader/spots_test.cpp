// Taught spots: the learned spots per window size, the session state, the miss records, and the
// DJ's own drag that teaches them.
#include "loader_rig.h"

#include "core/osflags.h"
#include "kit/bidi.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::loadertest;
using screen::Point;

namespace {

// Checks where the loader thinks a deck is when the screen reading cannot say: spots kept in the
// settings by window size, spots kept for the session, and the drop by hand that teaches both.
// LoaderRig stands in for the desktop, so a test sets the window, the pointer and the drop's
// answer, calls the loader, then reads its fields, the settings and the rig's records. A hand drop
// leaves an offer in pending, and answer_spot() turns that into a session spot and a learned one.
// The rig's window is 1440x900 unless a test changes it, and the expected points rest on that.
TEST(Spots, SizeKeyRoundsHalvesToEven) {
    const struct {
        // Left, top, right, bottom, so the size is a difference: the third case is 1540-100 by
        // 927-50, or 1440x877, which gives 1440x880. The halves go to the even ten: 1285 falls to
        // 1280 and 805 to 800, while 1295 rises to 1300.
        platform::Rect rect;
        const char *key;
    } cases[] = {{{0, 0, 1285, 803}, "1280x800"}, {{0, 0, 1295, 805}, "1300x800"}, {{100, 50, 1540, 927}, "1440x880"}};
    for (const auto &c : cases)
        EXPECT_EQ(loader::size_key(c.rect), QString::fromLatin1(c.key));
}

TEST(Spots, LearnedSpotFollowsTheWindowOfTheSameSize) {
    LoaderRig rig;
    rig.loader->learn(QStringLiteral("A"), QPoint(360, 200), platform::Rect{0, 0, 1440, 877});
    const core::jsonvalue::Object stored = rig.settings.get(QStringLiteral("learned_spots")).to_object();
    // Stored as size key, then deck letter, then a pair of fractions of the window's width and
    // height.
    const core::jsonvalue::Array pair =
        stored.value(QStringLiteral("1440x880")).to_object().value(QStringLiteral("A")).to_array();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_DOUBLE_EQ(pair[0].to_double(), 0.25);
    // 200/877 is 0.22805..., kept to four decimals. The exact comparison fails if the stored
    // precision changes.
    EXPECT_DOUBLE_EQ(pair[1].to_double(), 0.2281);
    // The same size elsewhere on the screen: 100 + 0.25*1440 = 460, and 50 + 0.2281*877 = 250.04,
    // rounded to 250.
    EXPECT_EQ(rig.loader->learned(QStringLiteral("A"), platform::Rect{100, 50, 1540, 927}), QPoint(460, 250));
    // 1300x877 has the key 1300x880, which holds no entry; a spot is not stretched to another
    // size.
    EXPECT_FALSE(rig.loader->learned(QStringLiteral("A"), platform::Rect{0, 0, 1300, 877}));
    EXPECT_FALSE(rig.loader->learned(QStringLiteral("A"), std::nullopt));
    EXPECT_FALSE(rig.loader->learned(QString(), platform::Rect{0, 0, 1440, 877}));
    EXPECT_TRUE(rig.loader->has_learned());

    // Removing the last letter leaves an empty object under 1440x880, so has_learned() has to look
    // inside the sizes rather than count them.
    rig.loader->forget(QStringLiteral("A"), platform::Rect{0, 0, 1440, 877});
    EXPECT_FALSE(rig.loader->has_learned()) << "an emptied size entry is no spot";
    EXPECT_TRUE(rig.settings.get(QStringLiteral("learned_spots")).to_object().contains(QStringLiteral("1440x880")));
}

TEST(Spots, AWindowWithoutWidthOrHeightTeachesNothing) {
    LoaderRig rig;
    const QString file = rig.settings.path();
    // The first rectangle has no width, the second no height. A spot is a fraction of both, so
    // either one would mean dividing by zero.
    for (const platform::Rect r : {platform::Rect{10, 10, 10, 500}, platform::Rect{0, 40, 1440, 40}}) {
        rig.loader->learn(QStringLiteral("B"), QPoint(5, 5), r);
        EXPECT_FALSE(rig.loader->has_learned());
    }
    rig.loader->learn(QStringLiteral("B"), QPoint(5, 5), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(file)) << "the settings file is not written";
}

TEST(Spots, ForgetWithoutALetterDropsEverySpot) {
    LoaderRig rig;
    rig.loader->learn(QStringLiteral("A"), QPoint(10, 10), platform::Rect{0, 0, 1440, 877});
    rig.loader->learn(QStringLiteral("B"), QPoint(10, 10), platform::Rect{0, 0, 1280, 800});
    // A letter without a rectangle has no size key to look under. It must not be taken for the
    // call without arguments, which drops everything.
    rig.loader->forget(QStringLiteral("A"), std::nullopt);
    EXPECT_TRUE(rig.loader->learned(QStringLiteral("A"), platform::Rect{0, 0, 1440, 877}))
        << "no rectangle: nothing removed";
    // Forgetting at a size that was never taught still writes an empty entry for it, and the spots
    // of other sizes stay.
    rig.loader->forget(QStringLiteral("B"), platform::Rect{0, 0, 900, 600});
    EXPECT_TRUE(rig.settings.get(QStringLiteral("learned_spots")).to_object().contains(QStringLiteral("900x600")));
    // Replaces the whole stored object, so the empty 900x600 entry goes along with the real spots.
    rig.loader->forget();
    EXPECT_FALSE(rig.loader->has_learned());
    EXPECT_TRUE(rig.settings.get(QStringLiteral("learned_spots")).to_object().empty());
}

TEST(Spots, EndOfSessionClearsSessionStateButKeepsLearnedSpots) {
    LoaderRig rig;
    rig.loader->learn(QStringLiteral("A"), QPoint(10, 10), platform::Rect{0, 0, 1440, 900});
    // The session fields are filled directly, without a drag, so that end_session() has something
    // to clear in each of them.
    rig.loader->session_spots.insert(QStringLiteral("B"), QPoint(1, 2));
    rig.loader->asked.insert(QStringLiteral("A"));
    rig.loader->bad_auto.insert(QStringLiteral("B"));
    rig.loader->pending = std::make_pair(QStringLiteral("A"), QPoint(3, 4));
    rig.popup->offer_spot(QStringLiteral("offer"));
    rig.loader->end_session();
    EXPECT_TRUE(rig.loader->session_spots.isEmpty());
    EXPECT_TRUE(rig.loader->asked.isEmpty());
    EXPECT_TRUE(rig.loader->bad_auto.isEmpty());
    EXPECT_FALSE(rig.loader->pending);
    EXPECT_TRUE(parts(*rig.popup).offer_text->text().isEmpty());
    // isVisibleTo() asks about the row's own state. Plain isVisible() would also be false whenever
    // the popup itself is not shown.
    EXPECT_FALSE(parts(*rig.popup).offer_row->isVisibleTo(rig.popup.get()));
    EXPECT_EQ(rig.forgets, 1);
    // Learned spots live in the settings, not in the loader's session fields, and so outlast the
    // session.
    EXPECT_TRUE(rig.loader->has_learned());
}

TEST(Spots, MissRecordDescribesWhatWasSeen) {
    LoaderRig rig;
    // With no DJ window there is no size, version or scale to report, and the record must still be
    // made, with empty values and a scale of 0.
    rig.desk.window.reset();
    rig.loader->_report_miss(QStringLiteral("A"), QStringLiteral("not found"));
    ASSERT_EQ(rig.misses.size(), 1u);
    // Refers into rig.misses, so it is read before the second report below adds to that container.
    const loader::MissRecord &none = rig.misses[0];
    EXPECT_EQ(none.deck, QStringLiteral("A"));
    EXPECT_EQ(none.why, QStringLiteral("not found"));
    EXPECT_TRUE(none.via.isEmpty());
    EXPECT_TRUE(none.version.isEmpty());
    EXPECT_TRUE(none.window.isEmpty());
    EXPECT_EQ(none.scale, 0.0);
    EXPECT_FALSE(none.seen);
    EXPECT_FALSE(none.browser);
    EXPECT_EQ(rig.counts, QStringList{QStringLiteral("deck_miss")});

    rig.desk.window = platform::Rect{0, 25, 1440, 902};
    rig.desk.version = platform::Version{4, 2, 0};
    rig.desk.scale = 1.254;
    rig.loader->_report_miss(QStringLiteral("B"), QStringLiteral("refused"),
                             look({{'C', Point{1, 1}}, {'A', Point{2, 2}}}, Point{3, 3}, {0, 25, 1440, 902}),
                             QStringLiteral("screen"));
    const loader::MissRecord &seen = rig.misses[1];
    // The exact size, 902-25 = 877, not the rounded one that size_key() gives.
    EXPECT_EQ(seen.window, QStringLiteral("1440x877"));
    EXPECT_EQ(seen.version, QStringLiteral("4.2.0"));
    // 1.254 is reported to two decimals.
    EXPECT_DOUBLE_EQ(seen.scale, 1.25);
    // The look listed C before A; the record lists the letters in order.
    EXPECT_EQ(seen.seen, (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_TRUE(seen.browser);
    EXPECT_EQ(seen.software, QStringLiteral("traktor"));
}

TEST(ManualDrag, DeckAreasSplitTheWindowAtItsMiddle) {
    LoaderRig rig;
    rig.desk.window = platform::Rect{0, 0, 1440, 900};
    // The middle, 1440/2 = 720, belongs to B, and the right and bottom edges lie outside the
    // window. With the preparation list's point at y 600 the deck area ends at 585, 15 pixels
    // above it, so 584 is still deck A.
    const struct {
        QPoint p;
        bool with_prep;
        const char *deck;
    } cases[] = {{{719, 100}, false, "A"},     {{720, 100}, false, "B"},    {{1440, 100}, false, nullptr},
                 {{100, 900}, false, nullptr}, {{300, 585}, true, nullptr}, {{300, 584}, true, "A"}};
    for (const auto &c : cases) {
        const std::optional<LookResult> view =
            c.with_prep ? std::optional<LookResult>(look({}, Point{300, 600})) : std::nullopt;
        const std::optional<QString> got = rig.loader->deck_at(c.p, view);
        EXPECT_EQ(got, c.deck ? std::optional<QString>(QString::fromLatin1(c.deck)) : std::nullopt)
            << c.p.x() << "," << c.p.y();
    }
    {
        // The braces limit Rekordbox to this one check, so the check after them depends on the
        // auto_positions setting alone.
        ScopedProgram rb(core::djsoft::REKORDBOX);
        EXPECT_FALSE(rig.loader->deck_at({100, 100}, std::nullopt));
    }
    rig.settings.set(QStringLiteral("auto_positions"), false);
    EXPECT_FALSE(rig.loader->deck_at({100, 100}, std::nullopt));
}

TEST(ManualDrag, ArrowFollowsTheSwapSetting) {
    LoaderRig rig;
    EXPECT_EQ(rig.loader->_arrow(QStringLiteral("A")), QStringLiteral("←"));
    EXPECT_EQ(rig.loader->_arrow(QStringLiteral("B")), QStringLiteral("→"));
    // The setting is read at each call, so the same loader answers differently straight away.
    rig.settings.set(QStringLiteral("swap"), true);
    EXPECT_EQ(rig.loader->_arrow(QStringLiteral("A")), QStringLiteral("→"));
    EXPECT_EQ(rig.loader->_arrow(QStringLiteral("B")), QStringLiteral("←"));
}

TEST(ManualDrag, ADropOnAnUnseenDeckOffersItsSpot) {
    LoaderRig rig;
    const ui::TrackList list = rig.songs({QStringLiteral("one"), QStringLiteral("two")});
    rig.popup->show();
    rig.wait_release = false;
    rig.desk.pointer_at = QPoint(400, 300); // where the drag ends: deck A's half
    rig.loader->manual_drag(list);
    // A move is not offered: a target that took one could expect the original file to be removed.
    EXPECT_EQ(rig.allowed_actions, Qt::CopyAction | Qt::LinkAction);
    ASSERT_EQ(rig.drops.size(), 1);
    // One drag carries both songs, rather than one drag for each.
    EXPECT_EQ(rig.drops[0].size(), 2);
    EXPECT_EQ(rig.counts, QStringList{QStringLiteral("drag_manual")});
    ASSERT_TRUE(rig.loader->pending);
    EXPECT_EQ(rig.loader->pending->first, QStringLiteral("A"));
    EXPECT_EQ(parts(*rig.popup).offer_text->text(),
              // The key combination keeps its order inside the Hebrew line ("Shift+←", not "←+Shift").
              QStringLiteral(
                  "🖱 גררת לדק A, שהתוכנה לא מוצאת לבד במסך. לטעון מעכשיו ") +
                  kit::ltr(QStringLiteral("Shift+←")) +
                  QStringLiteral(" למקום שגררת אליו (גם בפעם הבאה, באותה פריסה)?"));
    EXPECT_FALSE(rig.popup->isVisible()) << "a landed drop hands the front back";

    rig.loader->answer_spot(true);
    EXPECT_EQ(rig.loader->session_spots.value(QStringLiteral("A")), QPoint(400, 300));
    // 400/1440 is stored as 0.2778 and 300/900 as 0.3333; on the way back they give 400.03 and
    // 299.97, which round to the point dropped on.
    EXPECT_EQ(rig.loader->learned(QStringLiteral("A"), platform::Rect{0, 0, 1440, 900}), QPoint(400, 300));
    EXPECT_TRUE(rig.loader->asked.contains(QStringLiteral("A")));
    EXPECT_TRUE(rig.counts.contains(QStringLiteral("session_spot")));
    EXPECT_TRUE(parts(*rig.popup)
                    .status->text()
                    .startsWith(QStringLiteral("מעכשיו ") + kit::ltr(QStringLiteral("Shift+←")) +
                                QStringLiteral(" טוען לדק A")));
    EXPECT_TRUE(parts(*rig.popup).offer_text->text().isEmpty());

    // The next load uses the taught spot when the look misses the deck.
    rig.set_looks({look({{'B', Point{1000, 200}}})});
    rig.wait_release = true;
    rig.loader->load(0);
    ASSERT_TRUE(rig.finished());
    // The look shows deck B alone, so the point for deck A can come from nowhere but the taught
    // spot.
    EXPECT_EQ(rig.last_drag_point(), QPoint(400, 300));
    EXPECT_EQ(rig.loader->state.via, QStringLiteral("spot"));
}

TEST(ManualDrag, OfferRules) {
    {
        // A drop on a deck the look found: no offer, the song becomes the last loaded.
        LoaderRig rig;
        const ui::TrackList list = rig.songs({QStringLiteral("one")});
        rig.wait_release = false;
        // x 1000 is past the middle at 720, so the drop is on B, a deck this look did find.
        rig.loader->_offer_spot({1000, 300}, look({{'B', Point{1000, 200}}}), list);
        EXPECT_FALSE(rig.loader->pending);
        EXPECT_EQ(rig.popup->last_loaded(), list[0]);
    }
    {
        // A learned spot for this size moves to the new drop without asking.
        LoaderRig rig;
        const ui::TrackList list = rig.songs({QStringLiteral("one")});
        rig.loader->learn(QStringLiteral("A"), QPoint(100, 100), platform::Rect{0, 0, 1440, 900});
        // The final true lets the drop replace a learned spot unasked. The next test drives a drop
        // the program ignored, which must not do so.
        rig.loader->_offer_spot({400, 300}, std::nullopt, list, true);
        EXPECT_FALSE(rig.loader->pending);
        EXPECT_EQ(rig.loader->learned(QStringLiteral("A"), platform::Rect{0, 0, 1440, 900}), QPoint(400, 300));
    }
    {
        // Drops on A, then on B, before an answer: the answer is B's.
        LoaderRig rig;
        const ui::TrackList list = rig.songs({QStringLiteral("one")});
        rig.loader->_offer_spot({400, 300}, std::nullopt, list);
        rig.loader->_offer_spot({1000, 300}, std::nullopt, list);
        rig.loader->answer_spot(false);
        // The second offer replaced the first in pending. A was never answered, so it is not
        // marked as asked; B is, even though the answer was no.
        EXPECT_EQ(rig.loader->asked, QSet<QString>{QStringLiteral("B")});
        EXPECT_TRUE(rig.loader->session_spots.isEmpty());
        // No offer waiting: the answer only hides the row.
        rig.loader->answer_spot(true);
        EXPECT_TRUE(rig.loader->session_spots.isEmpty());
    }
}

TEST(ManualDrag, AnIgnoredDropNeverMovesALearnedSpot) {
    // Declared before the rig, so the rig is both built and torn down under macOS rules.
    core::ScopedOs mac(true, false);
    LoaderRig rig;
    const ui::TrackList list = rig.songs({QStringLiteral("one")});
    rig.loader->learn(QStringLiteral("A"), QPoint(100, 100), platform::Rect{0, 0, 1440, 900});
    rig.wait_release = false;
    rig.answer = Qt::IgnoreAction;
    rig.desk.pointer_at = QPoint(400, 300);
    rig.loader->manual_drag(list);
    // On macOS a drop on a deck area counts as landed, but only the DJ may move the spot.
    EXPECT_EQ(rig.loader->learned(QStringLiteral("A"), platform::Rect{0, 0, 1440, 900}), QPoint(100, 100));
    // The old spot stays at (100, 100) and the new point becomes a question for the DJ.
    ASSERT_TRUE(rig.loader->pending);
    EXPECT_EQ(rig.loader->pending->second, QPoint(400, 300));
}

TEST(ManualDrag, IgnoredWhileALoadRuns) {
    LoaderRig rig;
    const ui::TrackList list = rig.songs({QStringLiteral("one")});
    // Set by hand to stand for a running load, and cleared again before the rig is torn down.
    rig.loader->busy = true;
    rig.loader->manual_drag(list);
    rig.loader->busy = false;
    EXPECT_TRUE(rig.drops.isEmpty());
    // The refusal comes before the drag is counted, so not even drag_manual is recorded.
    EXPECT_TRUE(rig.counts.isEmpty());
}

} // namespace
