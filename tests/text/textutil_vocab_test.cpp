// Learned word direction and the orientation of tags.
#include "text/textutil.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace velmora::text;

namespace {

// Leaves an empty vocabulary behind, whatever the test learned.
class Vocab : public ::testing::Test {
protected:
    void SetUp() override { learn_vocab({}); }
    void TearDown() override { learn_vocab({}); }
};

// Three backwards names: two with spelling clues, one without (אור גשר).
const QStringList K_WORKED{u"םוקמ רוא"_qs, u"םותכ רשג"_qs, u"רשג רוא"_qs};

TEST_F(Vocab, SecondPassLearnsFromNamesWithoutClues) {
    learn_vocab(K_WORKED);
    EXPECT_EQ(vocab_count(u"מקום"_qs), 1);
    EXPECT_EQ(vocab_count(u"אור"_qs), 2);
    EXPECT_EQ(vocab_count(u"כתום"_qs), 1);
    EXPECT_EQ(vocab_count(u"גשר"_qs), 2);
    EXPECT_EQ(vocab_count(u"רוא"_qs), 0);
    EXPECT_EQ(score(u"גשר אור"_qs), (Evidence{0, 2}));
    EXPECT_EQ(score(u"רוא רשג"_qs), (Evidence{2, 0}));
    EXPECT_EQ(fix_visual(u"רשג רוא"_qs), u"אור גשר"_qs);
    {
        auto scope = without_vocab();
        EXPECT_EQ(score(u"גשר אור"_qs), (Evidence{0, 0}));
        EXPECT_EQ(score(u"רוא רשג"_qs), (Evidence{0, 0}));
    }
    // The same texts again give the same map.
    learn_vocab(K_WORKED);
    EXPECT_EQ(vocab_count(u"אור"_qs), 2);
    EXPECT_EQ(vocab_count(u"גשר"_qs), 2);
}

TEST_F(Vocab, LearningInsideWithoutVocabJudgesBySpellingAlone) {
    {
        auto scope = without_vocab();
        learn_vocab(K_WORKED);
    }
    EXPECT_EQ(vocab_count(u"אור"_qs), 1);
    EXPECT_EQ(vocab_count(u"גשר"_qs), 1);
}

TEST_F(Vocab, CountsDecideTheEvidence) {
    // A normal name (שלום, final letter) teaches דגה as written; repeated names count each time.
    struct Row {
        QStringList texts;
        Evidence for_dga; // evidence for the text דגה
    };
    const Row rows[] = {
        {{u"שלום דגה"_qs}, {0, 1}},
        {{u"שלום דגה"_qs, u"שלום דגה"_qs}, {0, 1}},
        {{u"שלום דגה"_qs, u"שלום דגה"_qs, u"שלום דגה"_qs}, {0, 2}},
        // a backwards name stores דגה for the word הגד: backwards evidence for the text דגה
        {{u"דגה םולש"_qs}, {1, 0}},
        {{u"דגה םולש"_qs, u"דגה םולש"_qs, u"דגה םולש"_qs}, {2, 0}},
        // both forms learned: the word decides nothing
        {{u"שלום דגה"_qs, u"דגה םולש"_qs}, {0, 0}},
        // two-letter words and palindromes are recorded but never consulted
        {{u"שלום דג"_qs, u"שלום דגד"_qs}, {0, 0}},
    };
    for (const Row &r : rows) {
        learn_vocab(r.texts);
        EXPECT_EQ(score(u"דגה"_qs), r.for_dga) << r.texts.join(u" | ").toStdString();
    }
    learn_vocab({u"שלום דג"_qs});
    EXPECT_EQ(vocab_count(u"דג"_qs), 1);
    EXPECT_EQ(score(u"גד"_qs), (Evidence{0, 0}));
}

TEST_F(Vocab, NamePartsTeachByTheirDirection) {
    // Parts around " - ": their differences (backwards minus normal) decide what is recorded.
    struct Row {
        QString name;
        QStringList learned;     // words in the map afterwards
        QStringList not_learned; // words absent
    };
    // ןבר carries one backwards clue (d = 1), כבר one normal clue (d = -1), םוקמ two (d = 2),
    // ץע one; רשג none.
    const Row rows[] = {
        // single part with d = 1: nothing
        {u"ןבר רשג"_qs, {}, {u"רבן"_qs, u"ןבר"_qs, u"גשר"_qs, u"רשג"_qs}},
        // d = 3 and d = -1: mixed, only the first part is recorded (as backwards), although the sum is 2
        {u"םוקמ ץע - כבר"_qs, {u"מקום"_qs, u"עץ"_qs}, {u"כבר"_qs, u"רבכ"_qs}},
        // d = 1 and d = -1: nothing
        {u"ןבר - כבר"_qs, {}, {u"רבן"_qs, u"כבר"_qs}},
        // d = 1 and d = 1: both parts backwards
        {u"ןבר - ןבר רשג"_qs, {u"רבן"_qs, u"גשר"_qs}, {u"ןבר"_qs, u"רשג"_qs}},
        // d = 2 and d = 0: both, the clue-less part too
        {u"םוקמ - רשג"_qs, {u"מקום"_qs, u"גשר"_qs}, {u"רשג"_qs}},
    };
    for (const Row &r : rows) {
        {
            auto scope = without_vocab(); // one pass's judgement, twice
            learn_vocab({r.name});
        }
        for (const QString &w : r.learned)
            EXPECT_GT(vocab_count(w), 0) << r.name.toStdString() << " / " << w.toStdString();
        for (const QString &w : r.not_learned)
            EXPECT_EQ(vocab_count(w), 0) << r.name.toStdString() << " / " << w.toStdString();
    }
}

TEST_F(Vocab, SkipsMissingEmptyAndLatinNames) {
    learn_vocab({QString(), "", "Artist - Title"});
    EXPECT_EQ(vocab_count(u"שלום"_qs), 0);
    EXPECT_EQ(score(u"דגה"_qs), (Evidence{0, 0}));
}

TEST_F(Vocab, ScopesNestAndSurviveFailures) {
    learn_vocab({u"שלום דגה"_qs});
    const Evidence learned{0, 1};
    ASSERT_EQ(score(u"דגה"_qs), learned);
    {
        auto outer = without_vocab();
        {
            auto inner = without_vocab();
            EXPECT_EQ(score(u"דגה"_qs), Evidence{});
        }
        EXPECT_EQ(score(u"דגה"_qs), Evidence{});
    }
    EXPECT_EQ(score(u"דגה"_qs), learned);
    try {
        auto scope = without_vocab();
        throw std::runtime_error("boom");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(score(u"דגה"_qs), learned);
}

TEST_F(Vocab, ScopeBelongsToOneThread) {
    learn_vocab({u"שלום דגה"_qs});
    auto scope = without_vocab();
    Evidence other;
    std::thread t([&] { other = score(u"דגה"_qs); });
    t.join();
    EXPECT_EQ(other, (Evidence{0, 1}));
    EXPECT_EQ(score(u"דגה"_qs), Evidence{});
}

TEST_F(Vocab, ReadersSeeWholeMapsWhileLearning) {
    // A reader on another thread sees the empty map, a first-pass or a final map: for this text
    // only (0, 0) or the learned value, never anything half-built or a crash.
    QStringList texts;
    for (int i = 0; i < 2000; ++i)
        texts << u"שלום דגה"_qs << QStringLiteral("Artist %1").arg(i);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            const Evidence e = score(u"דגה"_qs);
            if (!(e == Evidence{} || e == Evidence{0, 2}))
                ++odd;
            ++reads;
        }
    });
    for (int i = 0; i < 20; ++i)
        learn_vocab(texts);
    stop = true;
    reader.join();
    EXPECT_EQ(odd, 0);
    EXPECT_GT(reads, 0);
}

TEST_F(Vocab, OrientsTagsLikeTheFileName) {
    struct Row {
        QString raw, ref, expected;
    };
    const Row rows[] = {
        {u"רשג רוא"_qs, u"כתום אור גשר"_qs, u"אור גשר"_qs},
        {u"רוא - םותכ"_qs, u"אור - כתום"_qs, u"אור - כתום"_qs},
        {u"רשג רוא"_qs, u"אור גשר"_qs, u"רשג רוא"_qs}, // reference not clearly normal
        {"", u"שלום עולם"_qs, ""},
        {"Latin Title", u"שלום עולם"_qs, "Latin Title"},
        {u"םולש"_qs, "", u"שלום"_qs},
        {u"םולש"_qs, QString(), u"שלום"_qs},
        {u"רשג רוא"_qs, "Artist - Title", u"רשג רוא"_qs},
        // clearly normal but sharing no word: the repaired form
        {u"רשג רוא"_qs, u"שלום עולם"_qs, u"רשג רוא"_qs},
        // compared in search form: final letters and punctuation do not matter
        {u"רוא - רשג"_qs, u"אור_גשר! שלום"_qs, u"אור - גשר"_qs},
        // bidirectional controls never come back, even without a reference
        {u"\u200Fרשג רוא\u200E"_qs, "", u"רשג רוא"_qs},
    };
    for (const Row &r : rows)
        EXPECT_EQ(orient_like(r.raw, r.ref), r.expected) << r.raw.toStdString() << " / " << r.ref.toStdString();
}

} // namespace
