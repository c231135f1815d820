// Text recognition: the engine's start, the upside-down re-read in parts, and Tesseract itself.
#include "screen/ocr.h"
#include "screen_helpers.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora::screen;
using velmora::test::LogCapture;
using velmora::test::ScriptedEngine;

namespace {

// An Ocr over an engine the test keeps a handle on.
struct Scripted {
    ScriptedEngine *engine = nullptr;
    Ocr ocr{[this] {
        auto e = std::make_unique<ScriptedEngine>();
        engine = e.get();
        return e;
    }};
};

Recognition lines(int upside_down, int total, Words words = {}) {
    Recognition r;
    for (int i = 0; i < total; ++i)
        r.lines.push_back({i == 0 ? words : Words{}, i < upside_down});
    return r;
}

TEST(Ocr, ReadsAPictureUpsideDownInParts) {
    struct C {
        const char *name;
        int upside_down, total;
        bool split;
    };
    const C cases[] = {
        {"6 of 10 lines", 6, 10, true},
        {"5 of 6 lines: not more than 5", 5, 6, false},
        {"6 of 12 lines: not more than half", 6, 12, false},
    };
    for (const C &c : cases) {
        Scripted s;
        const QImage picture(101, 60, QImage::Format_RGB32);
        // The whole picture reads upside down as the case says; each part reads upright with
        // one word at (1, 2) of the part.
        const auto answer = [&](const QImage &img) {
            if (img.size() == picture.size())
                return lines(c.upside_down, c.total, {{QStringLiteral("WHOLE"), 5, 5, 10, 10}});
            return lines(0, 1, {{QStringLiteral("PART"), 1, 2, 3, 4}});
        };
        s.ocr.words(QImage(1, 1, QImage::Format_RGB32)); // starts the engine
        s.engine->answer = answer;
        const Words got = s.ocr.words(picture);
        if (c.split) {
            // Left half 50 wide, right half 51 wide, starting at x 50.
            const Words want{{QStringLiteral("PART"), 1, 2, 3, 4}, {QStringLiteral("PART"), 51, 2, 3, 4}};
            EXPECT_EQ(got, want) << c.name;
        } else {
            EXPECT_EQ(got, (Words{{QStringLiteral("WHOLE"), 5, 5, 10, 10}})) << c.name;
        }
    }
}

TEST(Ocr, GivesUpOnPartsStillUpsideDownAfterTwoSplits) {
    Scripted s;
    s.ocr.words(QImage(1, 1, QImage::Format_RGB32));
    // The halves read upright except the right half, which keeps reading upside down; its
    // quarters (top and bottom) then give the top quarter's word and nothing for the bottom.
    s.engine->answer = [](const QImage &img) {
        if (img.size() == QSize(100, 60))
            return lines(8, 10);
        if (img.size() == QSize(50, 60))
            return lines(8, 10); // both halves upside down
        if (img.size() == QSize(50, 30))
            return lines(7, 7); // every quarter still upside down
        return Recognition{};
    };
    LogCapture log;
    EXPECT_TRUE(s.ocr.words(QImage(100, 60, QImage::Format_RGB32)).empty());
    EXPECT_EQ(s.engine->calls, 1 + 1 + 2 + 4);
    EXPECT_TRUE(log.contains(QStringLiteral("read upside down (8 of 10 lines), reading it in parts")));
    EXPECT_TRUE(log.contains(QStringLiteral("a part of the picture still read upside down")));
}

TEST(Ocr, AFailedPartLeavesTheOtherPartsWords) {
    Scripted s;
    s.ocr.words(QImage(1, 1, QImage::Format_RGB32));
    s.engine->answer = [](const QImage &img) {
        if (img.width() == 100)
            return lines(6, 6);
        if (img.size() == QSize(50, 40) && img.pixelColor(0, 0) == QColor(Qt::red)) {
            Recognition failed;
            failed.failed = true;
            failed.error = QStringLiteral("engine busy");
            return failed;
        }
        return lines(0, 1, {{QStringLiteral("LEFT"), 0, 0, 4, 4}});
    };
    QImage picture(100, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 50; x < 100; ++x)
        for (int y = 0; y < 40; ++y)
            picture.setPixelColor(x, y, Qt::red);
    LogCapture log;
    EXPECT_EQ(s.ocr.words(picture), (Words{{QStringLiteral("LEFT"), 0, 0, 4, 4}}));
    EXPECT_TRUE(log.contains(QStringLiteral("OCR failed: engine busy")));
}

TEST(Ocr, AnEngineThatCannotStartIsTriedOnce) {
    struct C {
        const char *name;
        std::function<std::unique_ptr<OcrEngine>()> factory;
        std::optional<QString> missing;
    };
    int starts = 0;
    const C cases[] = {
        {"no English data",
         [&]() -> std::unique_ptr<OcrEngine> {
             ++starts;
             throw OcrStartError("no data", QStringLiteral("no_latin"));
         },
         QStringLiteral("no_latin")},
        {"library failure",
         [&]() -> std::unique_ptr<OcrEngine> {
             ++starts;
             throw std::runtime_error("boom");
         },
         std::nullopt},
        {"no engine",
         [&]() -> std::unique_ptr<OcrEngine> {
             ++starts;
             return nullptr;
         },
         std::nullopt},
    };
    for (const C &c : cases) {
        starts = 0;
        Ocr ocr(c.factory);
        EXPECT_EQ(ocr.ok(), std::nullopt) << c.name;
        LogCapture log;
        EXPECT_TRUE(ocr.words(QImage(10, 10, QImage::Format_RGB32)).empty()) << c.name;
        EXPECT_TRUE(ocr.words(QImage(10, 10, QImage::Format_RGB32)).empty()) << c.name;
        EXPECT_EQ(starts, 1) << c.name;
        EXPECT_EQ(ocr.ok(), false) << c.name;
        EXPECT_EQ(ocr.missing(), c.missing) << c.name;
    }
}

struct Label {
    QString text;
    QRect at;
};

// Small light labels on a dark panel, as DJ programs draw them.
QImage panel_with_labels(QSize size, const std::vector<Label> &labels,
                         const QString &family = QStringLiteral("DejaVu Sans"), int pixels = 12, bool bold = true) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(19, 19, 19));
    QPainter p(&picture);
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(QColor(205, 205, 205));
    for (const Label &l : labels)
        p.drawText(l.at, Qt::AlignLeft | Qt::AlignVCenter, l.text);
    return picture;
}

// Three labels spread over a 700 x 160 panel.
const std::vector<Label> SPREAD_LABELS{{QStringLiteral("SYNC"), QRect(40, 30, 60, 16)},
                                       {QStringLiteral("CUE"), QRect(520, 110, 50, 16)},
                                       {QStringLiteral("Preparation"), QRect(250, 70, 120, 16)}};

// Tesseract reads small light labels on a dark panel and boxes them where they were drawn.
TEST(Ocr, TesseractReadsSmallLabelsWhereTheyAre) {
    const std::vector<Label> &labels = SPREAD_LABELS;
    const QImage picture = panel_with_labels({700, 160}, labels);
    Ocr ocr;
    const Words got = ocr.words(picture);
    ASSERT_EQ(ocr.ok(), true);
    EXPECT_EQ(ocr.missing(), std::nullopt);
    for (const Label &l : labels) {
        auto it = std::find_if(got.begin(), got.end(), [&](const WordBox &w) { return w.text == l.text; });
        ASSERT_NE(it, got.end()) << l.text.toStdString();
        const QRect box(it->x, it->y, it->width, it->height);
        EXPECT_TRUE(l.at.adjusted(-2, -2, 2, 2).contains(box)) << l.text.toStdString();
        EXPECT_GE(box.height(), 7) << l.text.toStdString();
    }
}

// Labels of two words with a narrow space come back as two words, each boxed over its own
// letters (Tesseract reads "KEY SYNC" as one word "KEYSYNC" at this size), while the letters of
// one word stay together.
TEST(Ocr, TesseractWordsAreSplitAtTheirSpaces) {
    const std::vector<Label> labels{{QStringLiteral("KEY SYNC"), QRect(40, 30, 120, 16)},
                                    {QStringLiteral("Tag List"), QRect(300, 30, 120, 16)},
                                    {QStringLiteral("AUTOMIX"), QRect(520, 30, 120, 16)}};
    const QImage picture = panel_with_labels({700, 80}, labels);
    Ocr ocr;
    const Words got = ocr.words(picture);
    QStringList texts; // an L and an l look alike: letter case aside
    for (const WordBox &w : got)
        texts << w.text.toUpper();

    for (const char *want : {"KEY", "SYNC", "TAG", "LIST", "AUTOMIX"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(want))) << want << " in " << texts.join(u' ').toStdString();
    auto at = [&](const char *t) {
        return std::find_if(got.begin(), got.end(), [&](const WordBox &w) { return w.text == QLatin1String(t); });
    };
    if (at("KEY") != got.end() && at("SYNC") != got.end()) {
        const int gap = at("SYNC")->x - (at("KEY")->x + at("KEY")->width);
        EXPECT_GT(gap, 0) << "each part boxed over its own letters";
        EXPECT_LT(gap, 12);
    }
}

// The blank beside a narrow figure or after an opening bracket is no space: a song count stays
// one word ("(16", as Rekordbox's "(16 Tracks)" is read), in the fonts whose "1" and "(" stand
// apart.
TEST(Ocr, TesseractKeepsFiguresAndTheirBracketTogether) {
    const std::vector<Label> labels{{QStringLiteral("(16 Tracks)"), QRect(40, 20, 140, 18)},
                                    {QStringLiteral("(11 Tracks)"), QRect(260, 20, 140, 18)},
                                    {QStringLiteral("(41 Tracks)"), QRect(480, 20, 140, 18)}};
    struct C {
        const char *font;
        int pixels;
    };
    for (const C &c : {C{"Noto Sans", 12}, C{"DejaVu Sans", 11}}) {
        Ocr ocr;
        QStringList texts;
        for (const WordBox &w :
             ocr.words(panel_with_labels({700, 60}, labels, QString::fromLatin1(c.font), c.pixels, false)))
            texts << w.text;
        for (const char *want : {"(16", "(11", "(41"})
            EXPECT_TRUE(texts.contains(QString::fromLatin1(want)))
                << want << " in " << texts.join(u' ').toStdString() << ", " << c.font << " " << c.pixels;
    }
}

// A panel's header in large bold capitals, cut close round its letters: the upright strokes ("I",
// the stem of "T") cover more of their columns than the panel does, and still read as letters, as
// drawn at interface scale 1.5 and as the analysis brings that window down to its reference scale.
// Beside it, light buttons with dark labels keep their own fill, with the dark strip between them
// narrower than the snippet is high.
TEST(Ocr, TesseractReadsLargeBoldCapitalsWhole) {
    for (const char *font : {"DejaVu Sans", "Noto Sans", "Liberation Sans"}) {
        QImage drawn = panel_with_labels({300, 54}, {{QStringLiteral("AUTOMIX"), QRect(15, 9, 240, 36)}},
                                         QString::fromLatin1(font), 20);
        const QSize reference(drawn.width() * 5 / 6, drawn.height() * 5 / 6);
        for (const QImage &picture :
             {drawn, drawn.scaled(reference, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)}) {
            Ocr ocr;
            QStringList texts;
            for (const WordBox &w : ocr.words(picture))
                texts << w.text;
            EXPECT_EQ(texts.join(u' ').toStdString(), "AUTOMIX") << font << ", " << picture.width() << " px wide";
        }
    }
    // Two buttons 35 px high, 10 px apart, read as one snippet with the panel above and below.
    QImage buttons(260, 70, QImage::Format_RGB32);
    buttons.fill(QColor(16, 16, 18));
    const QRect sync(10, 18, 120, 35), in(140, 18, 60, 35);
    {
        QPainter p(&buttons);
        QFont f(QStringLiteral("Liberation Sans Narrow"));
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(24, 24, 24));
        for (const auto &[button, label] : {std::pair{sync, "SYNC"}, std::pair{in, "IN"}}) {
            p.fillRect(button, QColor(196, 196, 196));
            p.drawText(button, Qt::AlignCenter, QString::fromLatin1(label));
        }
    }
    Ocr ocr;
    QStringList texts;
    for (const WordBox &w : ocr.words(buttons, [&](const QImage &, std::vector<QRect>) {
             return std::vector<QRect>{sync.united(in).adjusted(-4, -5, 4, 5)};
         }))
        texts << w.text;
    EXPECT_EQ(texts.join(u' ').toStdString(), "SYNC IN");
}

// Only the snippets of text the chooser keeps are read; it is told them in the picture's pixels.
// What a snippet holds, told by its letters' shapes before it is read: names in lower case, and
// labels in capitals, figures or a label beside a figure, in a few fonts and sizes.
TEST(Ocr, TellsNamesFromLabelsByTheirLooks) {
    struct C {
        const char *text, *font;
        int pixels;
        bool bold;
        TextLook look;
    };
    const C cases[] = {
        {"Midnight Drive", "DejaVu Sans", 12, true, TextLook::LowerCase},
        {"Nova Lane", "Liberation Sans", 13, false, TextLook::LowerCase},
        {"Preparation", "Noto Sans", 15, false, TextLook::LowerCase},
        {"SYNC", "DejaVu Sans", 12, true, TextLook::Other},
        {"CUE", "Noto Sans", 15, false, TextLook::Other},
        {"SYNC 124.00", "DejaVu Sans", 12, true, TextLook::Other}, // a label beside a figure
        {"124.00", "Liberation Sans", 13, false, TextLook::Other},
        {"House Classics", "DejaVu Sans", 12, true, TextLook::LowerCase},
        {"A", "DejaVu Sans", 14, true, TextLook::Other},
    };
    Ocr ocr;
    for (const C &c : cases) {
        const QRect at(20, 10, 260, c.pixels + 8);
        const QImage picture = panel_with_labels({300, c.pixels + 28}, {{QString::fromLatin1(c.text), at}},
                                                 QString::fromLatin1(c.font), c.pixels, c.bold);
        const std::vector<QRect> found = ocr.snippets(picture);
        EXPECT_EQ(int(text_look(picture, found.empty() ? at : found.front())), int(c.look))
            << c.text << " in " << c.font << " " << c.pixels;
    }
}

TEST(Ocr, TesseractReadsOnlyTheChosenSnippets) {
    const std::vector<Label> &labels = SPREAD_LABELS;
    const QImage picture = panel_with_labels({700, 160}, labels);
    Ocr ocr;
    std::vector<QRect> told;
    const Words got = ocr.words(picture, [&](const QImage &image, std::vector<QRect> snippets) {
        EXPECT_EQ(image.size(), picture.size());
        told = snippets;
        std::erase_if(snippets, [](const QRect &r) { return r.left() < 500; });
        return snippets;
    });
    ASSERT_EQ(ocr.ok(), true);
    for (const Label &l : labels)
        EXPECT_EQ(std::count_if(told.begin(), told.end(), [&](const QRect &r) { return r.contains(l.at.center()); }), 1)
            << l.text.toStdString();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, QStringLiteral("CUE"));
    EXPECT_TRUE(labels[1].at.adjusted(-2, -2, 2, 2).contains(QRect(got[0].x, got[0].y, got[0].width, got[0].height)));
}

// Reading from the top: the labels above the first cut are read and judged first; the lower ones
// are read only when the upper ones are not enough (the band between the cuts holds no label and
// is not judged), and then every label is where it was drawn.
TEST(Ocr, TesseractReadsTheLowerPartOnlyWhenTheUpperIsNotEnough) {
    const std::vector<Label> upper{{QStringLiteral("SYNC"), QRect(40, 30, 60, 16)},
                                   {QStringLiteral("Preparation"), QRect(250, 100, 120, 16)}};
    const Label lower{QStringLiteral("CUE"), QRect(520, 230, 50, 16)};
    std::vector<Label> all = upper;
    all.push_back(lower);
    const QImage picture = panel_with_labels({700, 300}, all);
    auto find = [](const Words &words, const QString &text) {
        return std::find_if(words.begin(), words.end(), [&](const WordBox &w) { return w.text == text; });
    };
    for (const bool accept : {true, false}) {
        Ocr ocr;
        int asked = 0;
        Words seen;
        const Words got = ocr.words_from_top(picture, [&](const Words &words, int end) {
            ++asked;
            seen = words;
            EXPECT_EQ(end, static_cast<int>(picture.height() * Ocr::TOP_PARTS[0]));
            return accept;
        });
        ASSERT_EQ(ocr.ok(), true);
        EXPECT_EQ(asked, 1) << accept;
        for (const Label &l : upper)
            EXPECT_NE(find(seen, l.text), seen.end()) << l.text.toStdString() << " judged, " << accept;
        EXPECT_EQ(find(seen, lower.text), seen.end()) << "not read before it was judged, " << accept;
        EXPECT_EQ(find(got, lower.text) != got.end(), !accept) << accept;
        for (const Label &l : accept ? upper : all) {
            auto it = find(got, l.text);
            ASSERT_NE(it, got.end()) << l.text.toStdString() << ", " << accept;
            EXPECT_TRUE(l.at.adjusted(-2, -2, 2, 2).contains(QRect(it->x, it->y, it->width, it->height)))
                << l.text.toStdString() << ", " << accept;
        }
    }
}

// The decks of a window carry the same labels, cut by the text search with other margins round
// them (its cells fall elsewhere on each copy): a copy is read once, and each copy gets its words
// where it stands, while a label that differs from another by one letter or figure is read on its
// own.
TEST(Ocr, TesseractGivesEachCopyOfALabelItsOwnPlace) {
    std::vector<Label> labels;
    const QString texts[] = {QStringLiteral("CUE"), QStringLiteral("PLAY"), QStringLiteral("SYNC"),
                             QStringLiteral("128"), QStringLiteral("129")};
    // Each text three times in a row, the copies 1 to 5 pixels off the text search's grid.
    for (int row = 0; row < 5; ++row)
        for (int copy = 0; copy < 3; ++copy)
            labels.push_back({texts[row], QRect(40 + 200 * copy + 2 * copy + row % 3, 20 + 36 * row, 90, 16)});
    const QImage picture = panel_with_labels({700, 200}, labels);
    Ocr ocr;
    const Words got = ocr.words(picture);
    ASSERT_EQ(ocr.ok(), true);
    for (const Label &l : labels) {
        auto inside = [&](const WordBox &w) {
            return l.at.adjusted(-2, -2, 2, 2).contains(QRect(w.x, w.y, w.width, w.height));
        };
        ASSERT_EQ(std::count_if(got.begin(), got.end(), inside), 1) << l.text.toStdString() << " at " << l.at.x();
        const WordBox &w = *std::find_if(got.begin(), got.end(), inside);
        EXPECT_EQ(w.text, l.text) << " at " << l.at.x();
        // Boxed over its own letters: from where they begin, as wide as three or four letters.
        EXPECT_NEAR(w.x, l.at.x(), 3) << l.text.toStdString() << " at " << l.at.x();
        EXPECT_GE(w.width, 18) << l.text.toStdString() << " at " << l.at.x();
    }
    EXPECT_EQ(got.size(), labels.size());
}

} // namespace
