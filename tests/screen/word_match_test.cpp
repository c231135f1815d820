// Interface words matched as recognition gives them, and what the matching must never admit.
#include "screen/rekordbox/rekordbox_layout.h"
#include "screen/serato/serato_layout.h"
#include "screen/serato/serato_reader.h"
#include "screen/virtualdj/virtualdj_layout.h"
#include "screen/word_match.h"
#include "screen_helpers.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::word;

namespace {

TEST(WordMatch, ReadsAsTheLabelUpToWhatRecognitionConfuses) {
    struct C {
        const char *seen, *word;
        LetterCase letter_case;
        bool match;
    };
    const C cases[] = {
        {"KEY", "KEY", LetterCase::Fold, true},
        {"key", "KEY", LetterCase::Fold, true},
        {"<EY", "KEY", LetterCase::Fold, true}, // K read as <
        {"€XPORT", "EXPORT", LetterCase::Fold, true},
        {"|N", "IN", LetterCase::Fold, true},
        {"‘Track", "Track", LetterCase::Exact, true}, // a quote glued before it
        {"«Time", "Time", LetterCase::Exact, true},
        {"AUTOMX", "AUTOMIX", LetterCase::Exact, true}, // one letter lost
        {"AUTOM", "AUTOMIX", LetterCase::Exact, true},  // cut short, five letters left
        {"AUTO", "AUTOMIX", LetterCase::Exact, false},  // four are too few
        {"AU\"OMIX", "AUTOMIX", LetterCase::Exact, true},
        {"ALITOMIX", "AUTOMIX", LetterCase::Exact, true}, // U's strokes read apart
        {"ALITOMX", "AUTOMIX", LetterCase::Exact, true},
        {"ALITOMIXES", "AUTOMIX", LetterCase::Exact, false},
        {"PLIAY", "PLAY", LetterCase::Fold, false}, // no U to stand for
        {"CLIE", "CUE", LetterCase::Fold, true},
        {"MASTE", "MASTER", LetterCase::Fold, true},
        {"MASTI", "MASTER", LetterCase::Fold, false}, // a letter off and one lost
        {"Arist", "Artist", LetterCase::Exact, true},
        {"distory", "history", LetterCase::Fold, true},
        // Short words take look-alikes only, never a letter off.
        {"CE", "CUE", LetterCase::Fold, false},
        {"CUB", "CUE", LetterCase::Fold, false},
        {"oul", "OUT", LetterCase::Fold, false},
        // Letter case stays where it counts.
        {"Automix", "AUTOMIX", LetterCase::Exact, false},
        {"Beat", "BEAT", LetterCase::Exact, false},
        {"collection", "Collection", LetterCase::Exact, false},
        {"PREVIEW", "Preview", LetterCase::Exact, false},
        {"AUTOMIXES", "AUTOMIX", LetterCase::Exact, false}, // two letters more
        {"Title", "Track", LetterCase::Exact, false},
        {"", "KEY", LetterCase::Fold, false},
    };
    for (const C &c : cases)
        EXPECT_EQ(reads_as(QString::fromUtf8(c.seen), QString::fromUtf8(c.word), c.letter_case), c.match)
            << c.seen << " as " << c.word;
    EXPECT_TRUE(begins_as(QStringLiteral("History"), QLatin1StringView("hist")));
    EXPECT_TRUE(begins_as(QStringLiteral("HlSTORY"), QLatin1StringView("hist")));
    EXPECT_FALSE(begins_as(QStringLiteral("His"), QLatin1StringView("hist")));
}

TEST(WordMatch, PiecesOfOneWordAreJoinedOnTheirRow) {
    const Words words{word("Hi", 100, 50, 10), word("story", 112, 51, 30), word("far", 200, 50, 20),
                      word("below", 112, 70, 30)};
    const Words all = with_joined_pieces(words);
    ASSERT_GE(all.size(), words.size());
    EXPECT_TRUE(std::equal(words.begin(), words.end(), all.begin())) << "the words themselves come first";
    const auto joined = std::find_if(all.begin(), all.end(), [](const WordBox &w) { return w.text == "History"; });
    ASSERT_NE(joined, all.end());
    EXPECT_EQ(*joined, (WordBox{QStringLiteral("History"), 100, 50, 42, 13}));
    for (const WordBox &w : all)
        EXPECT_FALSE(w.text.contains(QLatin1String("far")) && w.text != QLatin1String("far"))
            << "a wide gap joins nothing";
    for (const WordBox &w : all)
        EXPECT_FALSE(w.text.contains(QLatin1String("below")) && w.text != QLatin1String("below"))
            << "another row joins nothing";
}

// The readers with words as recognition cut or misread them on the drawn windows.
TEST(WordMatch, ReadersFindLabelsReadInPiecesOrMisread) {
    // Rekordbox: a KEY read as "<EY", the Tag List header in other pieces than its words.
    EXPECT_EQ(find_rekordbox_decks({word("<EY", 700, 120), word("SYNC", 760, 121), word("1", 30, 118, 10, 14)}, 2400),
              (DeckMap{{'A', {340, 129}}}));
    for (const auto &[a, b] : {std::pair{"TagL", "ist"}, std::pair{"Tagl", "List"}, std::pair{"Tag", "tist"}})
        EXPECT_EQ(find_rekordbox_taglist({word(a, 40, 300, 30), word(b, 72, 300, 20)}), (Point{520, 355}))
            << a << " " << b;
    EXPECT_EQ(find_rekordbox_taglist({word("TagList", 40, 300, 60)}), (Point{520, 355}));
    EXPECT_FALSE(find_rekordbox_taglist({word("TAG", 40, 300, 30)})) << "the lone toggle";
    // The count in pieces, with a look-alike digit.
    const auto info =
        find_rekordbox_browser({word("(1", 300, 500, 14), word("3", 317, 500, 7), word("Tracks)", 328, 501)});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count, 13);
    EXPECT_EQ(find_rekordbox_browser({word("(l2", 300, 500, 20), word("Tracks)", 324, 501)})->count, 12);
    // VirtualDJ: the header cut short or in pieces; the mixed-case tab is no header.
    EXPECT_EQ(find_vdj_automix({word("AUTOM", 300, 200, 50)}), (Point{450, 500}));
    EXPECT_EQ(find_vdj_automix({word("AUTOM", 300, 200, 50), word("X", 352, 200, 9)}), (Point{450, 500}));
    EXPECT_FALSE(find_vdj_automix({word("Automix", 300, 200, 50)}));
    EXPECT_FALSE(find_vdj_automix({word("AUTO", 300, 200, 40)}));
    // An IN in pieces confirms a SYNC; a CUE read as "CE" anchors nothing.
    EXPECT_EQ(find_vdj_decks({word("SYNC", 700, 600, 50), word("I", 760, 602, 2), word("N", 765, 602, 8)}, 800, 500),
              (DeckMap{{'B', {612, 418}}}));
    EXPECT_TRUE(find_vdj_decks({word("CE", 539, 529, 24)}, 1920, 1020).empty());
}

TEST(WordMatch, SeratoHistoryInPiecesOrMisreadStillFindsTheBlueTab) {
    QImage img(1600, 600, QImage::Format_RGB32);
    img.fill(QColor(20, 20, 22));
    QPainter(&img).fillRect(QRect(1000, 100, 100, 22), QColor(40, 110, 230));
    for (const Words &words :
         {Words{word("Hi", 1106, 104, 8), word("story", 1116, 104, 30)}, Words{word("distory", 1106, 104, 40)}})
        EXPECT_EQ(find_serato_prepare(img, words), (Point{800, 181})) << words[0].text.toStdString();
    EXPECT_FALSE(find_serato_prepare(img, {word("Browse", 1106, 104, 40)}));
    // Its first letters lost: the line with the tab is read again on its own.
    const Words story{word("Story", 1112, 104, 30)};
    const SeratoReader reader;
    EXPECT_FALSE(reader.find_prep(img, story, {}));
    int reads = 0;
    const ReadMore more = [&](const QImage &) {
        ++reads;
        return Words{word("History", 134, 12, 40)}; // in the line's own pixels, from (972, 90)
    };
    EXPECT_EQ(reader.find_prep(img, story, more), (Point{800, 181}));
    EXPECT_EQ(reads, 1);
    reads = 0;
    EXPECT_FALSE(reader.find_prep(img, {word("Browse", 1106, 104, 40)}, more));
    EXPECT_EQ(reads, 0) << "only the tail of History is read again";
}

} // namespace
