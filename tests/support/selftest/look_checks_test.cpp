// The look checks of the picture tests find a text cut short and a column cut off, and find
// nothing in a window laid out whole.
#include "look_checks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A small window as the program's are made: a label, a button, a tick box and a song table
// whose first column stretches and whose format column is fixed.
struct Window {
    // Builds and shows the window, then lets events run so that sizes are final before a test
    // measures or breaks anything.
    Window() {
        auto *lay = new QVBoxLayout(&w);
        label = new QLabel(QStringLiteral("הספרייה של Traktor נקראה"));
        button = new QPushButton(QStringLiteral("חפש שירים כפולים"));
        box = new QCheckBox(QStringLiteral("מיקום אוטומטי של הדקים"));
        table = new QTableWidget(2, 2);
        table->setHorizontalHeaderLabels({QStringLiteral("שיר"), QStringLiteral("פורמט")});
        // The stretching column takes whatever width the fixed one leaves, so the table fills its
        // width exactly and neither column passes the edge.
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
        table->horizontalHeader()->resizeSection(1, 90);
        // Without a scroll bar a column beyond the edge cannot be reached at all.
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (int r = 0; r < 2; ++r) {
            table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Kayo - Sunrise")));
            table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("FLAC 24-bit")));
        }
        // The layout sits on w, so adding a widget makes it a child of w, which deletes it. The
        // pointers kept below are for the tests to reach the widgets and own nothing.
        for (QWidget *c : std::initializer_list<QWidget *>{label, button, box, table})
            lay->addWidget(c);
        w.setLayoutDirection(Qt::RightToLeft);
        w.resize(480, 320);
        w.show();
        QTest::qWait(20);
    }
    QWidget w;
    QLabel *label;
    QPushButton *button;
    QCheckBox *box;
    QTableWidget *table;
};

QString joined(const QStringList &faults) { return faults.join(QLatin1Char('\n')); }

// Guards against false alarms: if the untouched window had a fault, the cases of the next test
// could pass without their break being noticed.
TEST(LookChecks, AWholeWindowHasNoFault) {
    Window win;
    EXPECT_TRUE(test::look_faults(&win.w).isEmpty()) << joined(test::look_faults(&win.w)).toStdString();
}

TEST(LookChecks, EachBreakIsFound) {
    const struct {
        const char *what;
        std::function<void(Window &)> breaks;
        const char *found;
    } cases[] = {
        {"a label held narrower than its text", [](Window &w) { w.label->setFixedWidth(40); }, "clipped: QLabel"},
        {"a wrapping label held lower than its lines",
         [](Window &w) {
             // With wrapping on, the twelvefold text grows in lines and not in width, so the fixed
             // height of 18 is what cuts it.
             w.label->setWordWrap(true);
             w.label->setText(w.label->text().repeated(12));
             w.label->setFixedHeight(18);
         },
         "clipped: QLabel"},
        {"a button narrower than its label", [](Window &w) { w.button->setFixedWidth(30); }, "clipped: QPushButton"},
        {"a tick box whose text is cut", [](Window &w) { w.box->setFixedWidth(50); }, "clipped: QCheckBox"},
        {"a fixed column narrower than its rows", [](Window &w) { w.table->horizontalHeader()->resizeSection(1, 40); },
         "row 0 «FLAC 24-bit»"},
        {"a column beyond the table's right edge",
         [](Window &w) {
             // A stretching section gets its width from the header and ignores resizeSection, so
             // it is made fixed first. At 900 plus the other column's 90 it goes far past a window
             // 480 wide.
             w.table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
             w.table->horizontalHeader()->resizeSection(0, 900);
         },
         "spans"},
    };
    // Each case breaks a fresh window, so no fault carries over to the next. The expected text
    // only has to occur among the faults, as one break may cause several.
    for (const auto &c : cases) {
        Window win;
        c.breaks(win);
        // The new sizes reach the layout through events, so they must run before the window is
        // measured.
        QTest::qWait(20);
        const QStringList faults = test::look_faults(&win.w);
        EXPECT_TRUE(joined(faults).contains(QString::fromUtf8(c.found))) << c.what << ":\n"
                                                                         << joined(faults).toStdString();
    }
}

// A link of the palette's blue on a near-black window is faint; a gold one, or one whose anchor
// carries its own light colour, reads.
TEST(LookChecks, AFaintLinkIsFound) {
    QWidget w;
    w.setStyleSheet(QStringLiteral("QWidget { background: #121110; } QLabel { color: #EDE6D8; }"));
    auto *lay = new QVBoxLayout(&w);
    auto *blue = new QLabel(QStringLiteral("<a href='https://example.com/a'>blue</a>"));
    auto *gold = new QLabel(QStringLiteral("<a href='https://example.com/b'>gold</a>"));
    QPalette p = gold->palette();
    // Changes the link colour of this label alone; the blue one keeps the palette's own.
    p.setColor(QPalette::Link, QColor(QStringLiteral("#D4A537")));
    gold->setPalette(p);
    // The colour stands in the anchor's own style here and the palette is left as it is, so the
    // check has to read the markup to pass this label.
    auto *own = new QLabel(QStringLiteral("<a style='color:#D4A537' href='https://example.com/c'>own</a>"));
    for (QLabel *l : {blue, gold, own}) {
        l->setTextFormat(Qt::RichText);
        lay->addWidget(l);
    }
    w.resize(300, 200);
    w.show();
    QTest::qWait(20);
    // White on black has the highest contrast ratio there is, 21 to 1; the bound sits just below
    // it to allow for rounding.
    EXPECT_GT(test::contrast(QColor(Qt::white), QColor(Qt::black)), 20.9);
    const QStringList found = test::faint_links(&w);
    // Exactly one: a second entry would mean that the gold or the self-coloured link was taken for
    // faint. It is fatal because first() needs an entry.
    ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found.first().contains(QStringLiteral("blue"))) << found.first().toStdString();
}

} // namespace
