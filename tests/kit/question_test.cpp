// The program's question box and counts: every box reads right to left under the program's name,
// and the answer is the place of the button clicked, whatever order the box shows them in.
#include "kit/numbers.h"
#include "kit/question.h"

#include "when_modal.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {

TEST(Grouped, ThousandsSeparatedByCommas) {
    const std::pair<qint64, const char *> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234, "1,234"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto &[n, want] : cases)
        EXPECT_EQ(kit::grouped(n), QString::fromLatin1(want)) << n;
}

TEST(Question, TheBoxReadsRightToLeftUnderTheProgramsName) {
    const struct {
        const char *title;
        bool named;
        const char *window_title;
    } cases[] = {
        {"", true, "DJ Velmora"},
        {"ביטול", true, "DJ Velmora · ביטול"},
        {"העברה לבדיקה", false, "העברה לבדיקה"},
    };
    for (const auto &c : cases) {
        kit::Question q{QString::fromUtf8(c.title), QStringLiteral("?"), QStringLiteral("פרטים")};
        q.named = c.named;
        const auto box = kit::question_box(q);
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.window_title));
        EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft);
        EXPECT_FALSE(box->windowIcon().isNull());
        EXPECT_EQ(box->informativeText(), QStringLiteral("פרטים"));
    }
}

// The box lays its buttons out by role, not in the order given: the answer is still the place in
// the question's list. Return presses the default, Escape the escape button; a box closed without
// a button gives -1.
TEST(Question, AnswersAreThePlacesOfTheButtons) {
    const kit::Question q{{},
                          QStringLiteral("להפוך?"),
                          {},
                          {{QStringLiteral("כן"), QMessageBox::YesRole},
                           {QStringLiteral("לא"), QMessageBox::NoRole},
                           {QStringLiteral("תמיד כן"), QMessageBox::AcceptRole},
                           {QStringLiteral("תמיד לא"), QMessageBox::RejectRole}},
                          2,
                          1};
    const struct {
        const char *click; // a button's text, or empty for a key
        int key;
        int answer;
    } cases[] = {
        {"תמיד לא", 0, 3},
        {"כן", 0, 0},
        {"", Qt::Key_Return, 2},
        {"", Qt::Key_Escape, 1},
    };
    for (const auto &c : cases) {
        test::when_modal<QMessageBox>([&c](QMessageBox *box) {
            if (c.key) {
                QTest::keyClick(box, Qt::Key(c.key));
                return;
            }
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QString::fromUtf8(c.click))
                    b->click();
        });
        EXPECT_EQ(kit::ask(q), c.answer) << c.click << c.key;
    }

    // No escape button of its own and no button clicked: closed without an answer.
    const kit::Question two{
        {},
        QStringLiteral("?"),
        {},
        {{QStringLiteral("פתח"), QMessageBox::ActionRole}, {QStringLiteral("עוד"), QMessageBox::ActionRole}},
        -1};
    test::when_modal<QMessageBox>([](QMessageBox *box) { box->reject(); });
    EXPECT_EQ(kit::ask(two), -1);
}

} // namespace
