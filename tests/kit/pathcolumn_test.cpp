// A column of paths: a path too long for its cell gives way in its middle, in reading order, and
// its last folder stays whole, a Hebrew one too.
#include "kit/pathcolumn.h"

#include "kit/bidi.h"
#include "shown_texts.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The delegate's look at one cell, as a view asks it before drawing.
struct Opened : kit::PathDelegate {
    using kit::PathDelegate::initStyleOption;
    using kit::PathDelegate::PathDelegate;
};

} // namespace

// The room of each case is the width of the very text expected, so the cases hold for whatever
// font the machine has.
TEST(PathColumn, ALongPathGivesWayInItsMiddleAndKeepsItsLastFolder) {
    const QFontMetrics fm(QApplication::font());
    // Measured through path_text, as the shown text carries the same direction marks that unmarked
    // takes off again; the bare path could measure differently.
    const auto width = [&](const QString &path) { return fm.horizontalAdvance(kit::path_text(path)); };
    const struct {
        const char *name;
        QString path;
        int room;
        QString shown; // unmarked
    } cases[] = {
        {"fits", "/home/dj/Music", width("/home/dj/Music"), "/home/dj/Music"},
        {"a Hebrew last folder", "/home/dj/Music/Sets/2026/חתונות קיץ", width("/home/…/2026/חתונות קיץ"),
         "/home/…/2026/חתונות קיץ"},
        {"a copy's folder beside its original's", "/home/dj/Music/Sets/2026/Copies", width("/home/…/2026/Copies") + 2,
         "/home/…/2026/Copies"},
        {"room for the last folder only", "/home/dj/Music/Sets/מסיבות", width("…/מסיבות"), "…/מסיבות"},
        {"a folder of the root", "/media/USB/music", width("/…/music"), "/…/music"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = kit::path_text_within(c.path, fm, c.room);
        EXPECT_EQ(kit::unmarked(shown), c.shown);
        // The text is measured as it is drawn, marks included, since that is what has to fit the
        // cell.
        EXPECT_LE(fm.horizontalAdvance(shown), c.room);
        EXPECT_TRUE(test::misread(shown, true).isEmpty()) << test::misread(shown, true).join('\n').toStdString();
    }
    // Not even the last folder fits: it is cut at its own end, after "…/".
    const QString cut = kit::unmarked(kit::path_text_within("/home/dj/חתונות קיץ ארוכות מאוד", fm, width("…/חתונות")));
    // Only the first two letters are asked for: the closing "…" takes room too, and how many
    // letters it costs depends on the font.
    EXPECT_TRUE(cut.startsWith("…/חת")) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith("…")) << cut.toStdString();
}

TEST(PathColumn, TheDelegateDrawsTheItemsPathWithinItsCell) {
    QStandardItemModel model;
    const QString path = QStringLiteral("/home/dj/Music/Sets/2026/Summer/חתונות קיץ");
    // The item's own text is the whole path; the delegate shortens from the plain path under
    // PATH_ROLE, so both are set, as a real column would.
    auto *item = new QStandardItem(kit::path_text(path));
    item->setData(path, kit::PathDelegate::PATH_ROLE);
    model.appendRow(item);
    model.appendRow(new QStandardItem(QStringLiteral("no path")));
    QTreeView view;
    view.setModel(&model);
    // Declared after the view that is its parent, so it is destroyed first and the view never
    // deletes an object on the stack.
    Opened delegate(&view);
    QStyleOptionViewItem opt;
    opt.initFrom(view.viewport());
    opt.widget = &view;
    opt.rect = QRect(0, 0, 220, 20);
    delegate.initStyleOption(&opt, model.index(0, 0));
    const QString shown = kit::unmarked(opt.text);
    EXPECT_TRUE(shown.contains("/…/") && shown.endsWith("/חתונות קיץ")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/home/")) << "read from its root";
    EXPECT_LT(opt.fontMetrics.horizontalAdvance(opt.text), 220);
    // The text is already cut to fit. With eliding left on, the style could cut it a second time
    // and lose the last folder.
    EXPECT_EQ(opt.textElideMode, Qt::ElideNone);

    // The second row has nothing under PATH_ROLE: its text stays whole even in a cell of 40
    // pixels, so rows without a path are left to the usual drawing.
    QStyleOptionViewItem plain;
    plain.initFrom(view.viewport());
    plain.rect = QRect(0, 0, 40, 20);
    delegate.initStyleOption(&plain, model.index(1, 0));
    EXPECT_EQ(plain.text, "no path");
}
