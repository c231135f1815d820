// Addresses that nothing on the computer opens: the DJ is told so and gets the address to copy,
// in a window that can be used while the window that asked is modal.
#include "kit/address.h"

#include "kit/bidi.h"
#include "kit/brand.h"
#include "kit/question.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Puts an opener in place for the test and the system's back at its end.
struct Opener {
    explicit Opener(bool answer) {
        kit::set_url_opener([this, answer](const QUrl &url) {
            asked << url;
            return answer;
        });
    }
    ~Opener() { kit::set_url_opener({}); }
    QList<QUrl> asked;
};

kit::AddressBox *box_of(QWidget *parent) {
    const auto boxes = parent->findChildren<kit::AddressBox *>();
    return boxes.isEmpty() ? nullptr : boxes.last();
}

} // namespace

TEST(Address, NothingAnsweredShowsTheAddressToCopyBesideTheModalWindow) {
    struct Case {
        const char *name;
        QUrl url;
        QString shown;
        QString says; // what would have opened it
    };
    const Case cases[] = {
        {"web page", QUrl(QStringLiteral("https://accounts.spotify.com/authorize?client_id=abc&state=x")),
         QStringLiteral("https://accounts.spotify.com/authorize?client_id=abc&state=x"),
         QStringLiteral("לא נמצא דפדפן")},
        {"folder with Hebrew", QUrl::fromLocalFile(QStringLiteral("/home/dj/Music/לבדיקה - כפולים")),
         QStringLiteral("/home/dj/Music/לבדיקה - כפולים"), QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות")},
    };
    for (const Case &c : cases) {
        Opener refuse(false);
        QDialog asking;
        asking.setWindowModality(Qt::ApplicationModal);
        asking.show();
        EXPECT_FALSE(kit::open_or_show(c.url)) << c.name;
        EXPECT_EQ(refuse.asked, QList<QUrl>{c.url}) << c.name;
        kit::AddressBox *box = box_of(&asking);
        ASSERT_NE(box, nullptr) << c.name << ": the box belongs to the modal window, so it can be used";
        EXPECT_TRUE(box->isVisible()) << c.name;
        EXPECT_EQ(kit::unmarked(box->address->text()), c.shown) << c.name;
        EXPECT_TRUE(box->address->isReadOnly()) << c.name;
        EXPECT_TRUE(box->findChild<QLabel *>()->text().contains(c.says)) << c.name;
        QApplication::clipboard()->clear();
        box->copy->click();
        EXPECT_EQ(QApplication::clipboard()->text(), c.shown) << c.name;
        EXPECT_EQ(kit::unmarked(box->address->selectedText()), c.shown) << c.name;
    }
}

TEST(Address, AnAnsweredAddressShowsNothing) {
    Opener accept(true);
    QDialog asking;
    asking.setWindowModality(Qt::ApplicationModal);
    asking.show();
    EXPECT_TRUE(kit::open_or_show(QUrl(QStringLiteral("https://developer.spotify.com/dashboard"))));
    EXPECT_EQ(box_of(&asking), nullptr);
}

TEST(Address, TheGuideThatNoBrowserOpensIsShownByItsPlace) {
    Opener refuse(false);
    QWidget front;
    front.show();
    EXPECT_FALSE(kit::open_guide(kit::TG_GUIDE));
    ASSERT_EQ(refuse.asked.size(), 1);
    kit::AddressBox *box = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<kit::AddressBox *>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(kit::unmarked(box->address->text()), refuse.asked.first().toLocalFile());
    EXPECT_TRUE(box->address->text().contains(kit::TG_GUIDE));
    // A guide is a page that a browser opens, not a folder.
    EXPECT_EQ(box->windowTitle(), kit::title(QStringLiteral("פתיחת כתובת")));
    EXPECT_TRUE(box->findChild<QLabel *>()->text().contains(QStringLiteral("לא נמצא דפדפן")));
    box->close();
}

// The review folders of two drives that nothing opens: one window shows both, each with its own
// copy button, never two boxes of the same look on top of each other; a folder that opened is not
// shown.
TEST(Address, SeveralAddressesNothingOpensAreShownInOneWindow) {
    const QUrl home = QUrl::fromLocalFile(QStringLiteral("/home/dj/כפילויות לבדיקה/2026-12-18 12-34-38"));
    const QUrl drive = QUrl::fromLocalFile(QStringLiteral("/media/dj/USB/כפילויות לבדיקה/2026-12-18 12-34-38"));
    const struct Case {
        const char *name;
        QList<QUrl> refused;
        QList<QUrl> shown;
        QString title;
    } cases[] = {
        {"neither opens", {home, drive}, {home, drive}, kit::title(QStringLiteral("פתיחת תיקיות"))},
        {"the home folder opens", {drive}, {drive}, kit::title(QStringLiteral("פתיחת תיקייה"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kit::set_url_opener([&c](const QUrl &url) { return !c.refused.contains(url); });
        QDialog asking;
        asking.setWindowModality(Qt::ApplicationModal);
        asking.show();
        EXPECT_FALSE(kit::open_or_show(QList<QUrl>{home, drive}));
        kit::set_url_opener({});
        const auto boxes = asking.findChildren<kit::AddressBox *>();
        ASSERT_EQ(boxes.size(), 1) << "one window for the addresses nothing opened";
        kit::AddressBox *box = boxes.first();
        EXPECT_EQ(box->windowTitle(), c.title);
        ASSERT_EQ(box->addresses.size(), c.shown.size());
        for (qsizetype i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(kit::unmarked(box->addresses[i]->text()), c.shown[i].toLocalFile());
            QApplication::clipboard()->clear();
            box->copies[i]->click();
            EXPECT_EQ(QApplication::clipboard()->text(), c.shown[i].toLocalFile()) << "the copy button of line " << i;
        }
        EXPECT_TRUE(box->findChild<QLabel *>()->text().contains(QStringLiteral("לא נמצאה תוכנה שפותחת תיקיות")));
    }
}
