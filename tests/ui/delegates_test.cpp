// The result list's cells: Hebrew names right to left and flush left, key tags with fit frames.
#include "ui/delegates.h"

#include "ui/style.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

using namespace velmora::ui;

namespace {

class OpenSongDelegate : public SongDelegate {
public:
    using SongDelegate::initStyleOption;
    using SongDelegate::SongDelegate;
};

// Paints one key cell of the given text and fit onto a dark cell, in a list of the given direction.
QImage key_cell(const QString &key, QVariant match, int width = 60, Qt::LayoutDirection list = Qt::LeftToRight) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), key);
    if (match.isValid())
        model.setData(model.index(0, 0), match, KEY_MATCH_ROLE);
    QImage img(width, 30, QImage::Format_ARGB32);
    img.fill(QColor(18, 17, 16));
    QPainter p(&img);
    p.setLayoutDirection(list); // as a painter on the list's viewport takes it
    KeyDelegate d;
    QStyleOptionViewItem opt;
    opt.direction = list;
    opt.rect = QRect(0, 0, width, 30);
    opt.font.setPixelSize(14);
    d.paint(&p, opt, model.index(0, 0));
    return img;
}

int whitish(const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 235 && c.green() > 235 && c.blue() > 235;
        }
    return n;
}

} // namespace

TEST(SongCells, HebrewReadsRightToLeftButEveryNameStaysLeft) {
    QStandardItemModel model(1, 1);
    OpenSongDelegate d;
    const std::pair<const char *, Qt::LayoutDirection> cases[] = {{"עומר אדם - תל אביב", Qt::RightToLeft},
                                                                  {"Avicii - Levels", Qt::LeftToRight},
                                                                  {"abcd אבגד", Qt::LeftToRight},
                                                                  {"✓ שלום עולם", Qt::RightToLeft}};
    for (const auto &[text, dir] : cases) {
        model.setData(model.index(0, 0), QString::fromUtf8(text));
        QStyleOptionViewItem opt;
        opt.direction = Qt::LeftToRight;
        d.initStyleOption(&opt, model.index(0, 0));
        EXPECT_EQ(opt.direction, dir) << text;
        EXPECT_EQ(opt.displayAlignment, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter) << text;
    }
}

TEST(KeyCells, TagAndFramesByFit) {
    const int none = whitish(key_cell("Dm", {}));
    const int harmonic = whitish(key_cell("Dm", 1));
    const int same = whitish(key_cell("Dm", 2));
    EXPECT_EQ(none, 0);
    EXPECT_GT(harmonic, 20);
    EXPECT_GT(same, harmonic) << "the same key's frame is thicker";
    EXPECT_EQ(whitish(key_cell("Dm", 0)), 0);

    // The tag is filled in the key's softened colour, left in the cell.
    const QImage tag = key_cell("Dm", {});
    EXPECT_NE(tag.pixelColor(6, 15), QColor(18, 17, 16));
    EXPECT_EQ(tag.pixelColor(2, 15), QColor(18, 17, 16));
}

// A key reads as it is written in a right-to-left list (the program's, with Qt's Hebrew texts), as
// in a left-to-right one: "F#" was drawn "#F" there, its sign at the end of a right-to-left line.
TEST(KeyCells, KeysReadLeftToRightInARightToLeftList) {
    for (const char *key : {"F#", "C#m", "F#m", "G#m", "Ebm", "Bb", "Db"}) {
        const QImage rtl = key_cell(QString::fromLatin1(key), {}, 60, Qt::RightToLeft);
        EXPECT_TRUE(rtl == key_cell(QString::fromLatin1(key), {}, 60, Qt::LeftToRight)) << key << " reads otherwise";
    }
}

TEST(KeyCells, UnknownOrEmptyKeysArePlainCells) {
    const QImage empty = key_cell("", 2);
    EXPECT_EQ(whitish(empty), 0);
    EXPECT_EQ(empty.pixelColor(6, 15), QColor(18, 17, 16));
    const QImage unknown = key_cell("H#", 2);
    EXPECT_EQ(unknown.pixelColor(6, 6), QColor(18, 17, 16)) << "no tag for a key without colour";
}

TEST(KeyCells, TagNeverOutgrowsANarrowCell) {
    const QRectF r = KeyDelegate::tag_rect(QRect(10, 0, 30, 30), 40);
    EXPECT_DOUBLE_EQ(r.left(), 14);
    EXPECT_DOUBLE_EQ(r.width(), 24); // cell width - 6
    EXPECT_DOUBLE_EQ(r.top(), 5);
    EXPECT_DOUBLE_EQ(r.height(), 20);
    EXPECT_DOUBLE_EQ(KeyDelegate::tag_rect(QRect(0, 0, 90, 30), 20).width(), 36);
}
