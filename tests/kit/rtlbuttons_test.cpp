// Buttons and tick boxes of right-to-left windows lay a Hebrew label out right to left: its
// closing full stop stands at the left end, not beside the first letter.
#include "kit/rtlbuttons.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora::kit;

namespace {

// The first inked column from the left inside the widget's picture, and how tall the ink is there.
struct Ink {
    int column = -1;
    int height = 0;
};
Ink leftmost_ink(QWidget &w) {
    const QImage img = w.grab().toImage();
    for (int x = 0; x < img.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 100) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top >= 0)
            return {x, bottom - top + 1};
    }
    return {};
}

} // namespace

TEST(RtlButtons, AHebrewLabelEndsAtTheLeft) {
    // Flat, frameless and large, so the only ink is the label: "םםם." — the dot is far shorter
    // than the letters, so the leftmost ink tells which of them stands at the left end.
    auto check = [](std::unique_ptr<QAbstractButton> owned, bool rtl) {
        QWidget parent;
        parent.setLayoutDirection(Qt::RightToLeft);
        QAbstractButton *b = owned.release();
        b->setParent(&parent); // the parent owns it from here
        b->setText(QStringLiteral("םםם."));
        b->setStyleSheet(QStringLiteral("* { font-size: 40px; color: black; background: white; border: none; }"
                                        "QCheckBox::indicator { width: 0; height: 0; }"));
        b->resize(b->sizeHint() + QSize(20, 0));
        const Ink ink = leftmost_ink(*b);
        EXPECT_GE(ink.column, 0);
        // A full stop is a few pixels tall; a letter of a 40 px font is far taller.
        if (rtl) {
            EXPECT_LT(ink.height, 10);
        } else {
            EXPECT_GT(ink.height, 15);
        }
    };
    check(std::make_unique<RtlPushButton>(), true);
    check(std::make_unique<RtlCheckBox>(), true);
    // Qt's own button puts the stop beside the first letter: the fault these exist for.
    check(std::make_unique<QPushButton>(), false);
}
