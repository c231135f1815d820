// The labels decks carry: what a recognised word names, when readings of a window's labels
// settle, and the labels read again all together as one word.
#include "screen/deck_labels.h"
#include "screen_helpers.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::canvas;
using velmora::test::word;

namespace {

constexpr auto L = LabelKind::Letter, N = LabelKind::Number;

TEST(DeckLabels, WhatAWordNames) {
    struct C {
        const char *text;
        std::optional<DeckLabel> want;
    };
    const C cases[] = {
        {"A", DeckLabel{'A', L}}, {"d", DeckLabel{'D', L}}, {"Cc", DeckLabel{'C', L}}, {"B.", DeckLabel{'B', L}},
        {"3", DeckLabel{'C', N}}, {"l", DeckLabel{'A', N}}, {"Z", DeckLabel{'B', N}},  {"E", std::nullopt},
        {"AB", std::nullopt},     {"8", std::nullopt},      {"5", std::nullopt},       {"12", std::nullopt},
        {"", std::nullopt},       {"CUE", std::nullopt},
    };
    for (const C &c : cases)
        EXPECT_EQ(label_of(QString::fromUtf8(c.text)), c.want) << c.text;
    EXPECT_EQ(label_of(Words{word("C", 0, 0), word("c", 9, 0)}), (DeckLabel{'C', L})) << "pieces of one label";
    EXPECT_FALSE(label_of(Words{word("C", 0, 0), word("D", 9, 0)})) << "pieces naming two";
}

// A label counts where the readings of the window's kind name it and none contradicts, one reading
// being enough; a reading of the other kind is a misreading; a label two decks carry names neither,
// and the others stand.
TEST(DeckLabels, WhenAWindowsReadingsSettle) {
    const DeckLabel a{'A', L}, b{'B', L}, c{'C', L}, d{'D', L}, three{'C', N}, one{'A', N}, two{'B', N};
    const std::optional<DeckLabel> none;
    struct C {
        const char *name;
        std::vector<LabelReadings> readings;
        std::vector<std::optional<char>> want;
    };
    const C cases[] = {
        {"each read twice alike", {{c, c}, {a, a}}, {'C', 'A'}},
        {"one reading is enough", {{c, c}, {a}}, {'C', 'A'}},
        {"nothing read names nothing", {{c}, {none, none}}, {'C', std::nullopt}},
        {"nothing read in between counts for nothing", {{c, none, c}, {a, a}}, {'C', 'A'}},
        {"two readings that differ", {{c, d, d}, {a, a}}, {std::nullopt, 'A'}},
        {"a figure among letters is a misreading", {{three, d, d}, {a, a}, {b, b}}, {'D', 'A', 'B'}},
        {"a letter among figures is a misreading", {{three, three}, {a, one, one}, {two, two}}, {'C', 'A', 'B'}},
        {"two decks carrying one label", {{c, c}, {c, c}, {a, a}}, {std::nullopt, std::nullopt, 'A'}},
        {"as many letters as figures: no kind", {{c, c}, {one, one}}, {std::nullopt, std::nullopt}},
    };
    for (const C &cs : cases)
        EXPECT_EQ(window_labels(cs.readings), cs.want) << cs.name;
}

// The labels of a window read again as one word, dark on white: each letter of the word read goes
// to the label under it, in every pass's order; a pass more is read only while a label has no
// reading, and a part cut from a picture (its ink at its edge) is no label.
TEST(DeckLabels, ReadAgainAsOneWord) {
    QImage img = canvas(400, 100, QColor(40, 40, 46));
    {
        QPainter p(&img);
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRect(30 + 100 * i, 40, 8, 14), QColor(230, 230, 230)); // three marks
        p.fillRect(QRect(330, 0, 70, 100), QColor(220, 60, 60));               // a picture
    }
    const std::vector<QRect> parts{QRect(24, 34, 20, 26), QRect(124, 34, 20, 26), QRect(224, 34, 20, 26),
                                   QRect(320, 30, 30, 40)};
    // The test's recognition reads the word it is given for each pass, across the whole line.
    std::vector<QString> answers{QStringLiteral("C?D"), QStringLiteral("DAC")};
    std::vector<QImage> lines;
    const ReadMore more = [&](const QImage &line) {
        lines.push_back(line);
        const QString t = lines.size() <= answers.size() ? answers[lines.size() - 1] : QString();
        return Words{WordBox{t, 0, 0, line.width(), line.height()}};
    };
    std::vector<LabelReadings> readings{{DeckLabel{'C', L}}, {std::nullopt}, {std::nullopt}, {std::nullopt}};
    const std::vector<bool> plain = read_labels_again(img, parts, more, readings);
    EXPECT_EQ(plain, (std::vector<bool>{true, true, true, false}));
    ASSERT_EQ(lines.size(), 2u) << "two passes settle all three: the first left the second unread";
    EXPECT_EQ(window_labels(readings), (std::vector<std::optional<char>>{'C', 'A', 'D', std::nullopt}));
    EXPECT_GT(lines[1].width(), lines[0].width()) << "the second pass reads them larger";
    for (const QImage &line : lines) {
        EXPECT_EQ(line.pixelColor(0, 0), QColor(Qt::white));
        int dark = 0;
        for (int x = 0; x < line.width(); ++x)
            dark += qGray(line.pixel(x, line.height() / 2)) < 128;
        EXPECT_GT(dark, 0) << "the marks dark on white";
    }
    lines.clear();
    std::vector<LabelReadings> known{{DeckLabel{'C', L}}, {DeckLabel{'A', L}}, {DeckLabel{'D', L}}, {std::nullopt}};
    read_labels_again(img, parts, more, known);
    EXPECT_TRUE(lines.empty()) << "labels the window's reading gave are not read again";
    std::vector<LabelReadings> again(4, LabelReadings{std::nullopt});
    read_labels_again(img, parts, {}, again);
    EXPECT_TRUE(lines.empty()) << "nothing is read without a reader";
}

// A label its readings settled is read again among the others while they are unsettled, and what
// a further pass makes of it counts for nothing: a misreading of it in the reversed order ("B" as
// "a") took the deck its own readings had given.
TEST(DeckLabels, ASettledLabelStaysSettled) {
    QImage img = canvas(300, 100, QColor(40, 40, 46));
    {
        QPainter p(&img);
        for (int i = 0; i < 2; ++i)
            p.fillRect(QRect(30 + 100 * i, 40, 8, 14), QColor(230, 230, 230));
    }
    const std::vector<QRect> parts{QRect(24, 34, 20, 26), QRect(124, 34, 20, 26)};
    // Each pass's word across the whole line: the first leaves the second label unread, the second
    // puts the labels in reverse order and misreads the first.
    const QString answers[] = {QStringLiteral("C?"), QStringLiteral("BD"), QStringLiteral("BC")};
    int pass = 0;
    const ReadMore more = [&](const QImage &line) {
        const QString t = pass < int(std::size(answers)) ? answers[pass] : QString();
        ++pass;
        return Words{WordBox{t, 0, 0, line.width(), line.height()}};
    };
    std::vector<LabelReadings> readings{{DeckLabel{'C', L}}, {std::nullopt}};
    read_labels_again(img, parts, more, readings);
    EXPECT_EQ(pass, 2) << "the second label settles in the second pass";
    EXPECT_EQ(window_labels(readings), (std::vector<std::optional<char>>{'C', 'B'}));
}

} // namespace
