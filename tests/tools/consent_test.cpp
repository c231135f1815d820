// The Telegram terms: which stored records count as accepted, the question asked before the first
// connection (refused: nothing stored and asked again; accepted: remembered), and the two forms of
// the window.
#include "tools_support.h"

#include "core/settings.h"
#include "test_env.h"
#include "tools/consent.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include "qt_print.h"

using namespace velmora;
using namespace velmora::tools::consent;
using core::settings::Object;
using core::settings::Value;

namespace {

// Members are initialised in the order they are declared, so home must stay first: the path of
// settings is built from it, and settings is destroyed before it.
struct TermsStore {
    test::TempHome home;
    core::settings::Settings settings{home.data_home() + QStringLiteral("/s.json")};
};

// Searches the whole widget tree, hidden buttons included, in the order findChildren gives.
// Callers compare the full list, so an extra button or a changed order fails them too.
QStringList button_texts(QWidget *w) {
    QStringList out;
    for (auto *b : w->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

} // namespace

TEST(TelegramTerms, OnlyTheCurrentVersionCountsAsAccepted) {
    TermsStore s;
    EXPECT_FALSE(accepted(s.settings)); // the default: none
    // The version must match as text, character for character: "1.00" and the number 1.0 equal
    // "1.0" in value, yet both are refused. The "at" time plays no part, since a record without it
    // is accepted.
    const struct {
        const char *name;
        Value record;
        bool ok;
    } cases[] = {
        {"current", Object{{"version", "1.0"}, {"at", "2026-12-01T21:05:09"}}, true},
        {"version alone", Object{{"version", "1.0"}}, true},
        {"older", Object{{"version", "0.9"}, {"at", "2026-12-01T21:05:09"}}, false},
        {"newer", Object{{"version", "2.0"}}, false},
        {"written differently", Object{{"version", "1.00"}}, false},
        {"a number, not text", Object{{"version", 1.0}}, false},
        {"no version", Object{{"at", "2026-12-01T21:05:09"}}, false},
        {"empty record", Object{}, false},
        {"false", false, false},
        {"empty text", "", false},
        {"the version as a bare text", "1.0", false},
    };
    for (const auto &c : cases) {
        // Each case overwrites the record of the one before, so a single store serves them all.
        s.settings.set(QStringLiteral("tg_terms"), c.record);
        EXPECT_EQ(accepted(s.settings), c.ok) << c.name;
    }
}

TEST(TelegramTerms, RefusingStoresNothingAndTheNextConnectionAsksAgain) {
    TermsStore s;
    // An outdated record rather than none: it makes the question appear, and it also shows that a
    // refusal leaves an existing record exactly as it was.
    const Value before = Object{{"version", "0.9"}, {"at", "2025-01-01T10:00:00"}};
    s.settings.set(QStringLiteral("tg_terms"), before);
    // Every way out but the accept button: cancel, Escape, the close box; even with the box ticked.
    const std::function<void(TermsDialog *)> refusals[] = {
        [](TermsDialog *d) {
            // The cancel button is found by its caption, so this text has to follow the one in the
            // dialog.
            for (auto *b : d->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("ביטול"))
                    QTest::mouseClick(b, Qt::LeftButton);
        },
        [](TermsDialog *d) {
            // A ticked box is not yet consent; only pressing the accept button is.
            d->check->setChecked(true);
            QTest::keyClick(d, Qt::Key_Escape);
        },
        [](TermsDialog *d) { d->close(); },
    };
    int shown = 0;
    for (const auto &refuse : refusals) {
        // The handler has to be set up before ask(), which does not return until its window is
        // closed.
        toolstest::when_modal<TermsDialog>([&](TermsDialog *d) {
            ++shown;
            refuse(d);
        });
        EXPECT_FALSE(ask(s.settings));
        EXPECT_EQ(s.settings.get(QStringLiteral("tg_terms")), before);
        EXPECT_FALSE(accepted(s.settings));
    }
    EXPECT_EQ(shown, 3); // asked each time
}

TEST(TelegramTerms, AcceptingIsRememberedAndNotAskedAgain) {
    TermsStore s;
    s.settings.set(QStringLiteral("tg_terms"), Object{{"version", "0.9"}, {"at", "2025-01-01T10:00:00"}});
    // Each flag starts at the opposite of what is expected below, so a handler that never ran
    // would fail the test.
    bool enabled_at_first = true, enabled_after_tick = false, enabled_after_untick = true;
    toolstest::when_modal<TermsDialog>([&](TermsDialog *d) {
        enabled_at_first = d->ok->isEnabled();
        QTest::mouseClick(d->check, Qt::LeftButton);
        enabled_after_tick = d->ok->isEnabled();
        // Unticking has to disable the accept button again, not just leave it as the first tick
        // set it.
        QTest::mouseClick(d->check, Qt::LeftButton);
        enabled_after_untick = d->ok->isEnabled();
        QTest::mouseClick(d->ok, Qt::LeftButton); // disabled: nothing happens
        QTest::mouseClick(d->check, Qt::LeftButton);
        QTest::mouseClick(d->ok, Qt::LeftButton);
    });
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_TRUE(ask(s.settings));
    EXPECT_FALSE(enabled_at_first);
    EXPECT_TRUE(enabled_after_tick);
    EXPECT_FALSE(enabled_after_untick);

    const Object record = s.settings.get(QStringLiteral("tg_terms")).to_object();
    // Exactly the two keys checked below, so nothing else about the DJ is stored.
    ASSERT_EQ(record.members().size(), 2u);
    EXPECT_EQ(record.value(QStringLiteral("version")).to_string(), TERMS_VERSION);
    const QString at = record.value(QStringLiteral("at")).to_string();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")).match(at).hasMatch())
        << qPrintable(at);
    // The text carries no offset, so Qt reads it as local time, the same clock that
    // currentDateTime() uses.
    const QDateTime when = QDateTime::fromString(at, Qt::ISODate);
    // The record holds whole seconds, so the lower bound is cut to a whole second too. Asked at
    // 12:00:05.700, the record says 12:00:05, and the bound goes from 12:00:04.700 down to
    // 12:00:04.000.
    EXPECT_GE(when, before.addMSecs(-before.time().msec()));
    EXPECT_LE(when, QDateTime::currentDateTime());

    // The record outlives the store: a new store over the same file needs no window.
    core::settings::Settings again(s.settings.path());
    // The first store is still alive here, so this passes only if ask() had the record in the file
    // before it returned.
    EXPECT_TRUE(accepted(again));
    EXPECT_TRUE(ask(again)); // a window here would wait forever, since nothing answers it
}

TEST(TelegramTerms, TheTwoFormsOfTheWindow) {
    TermsDialog form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("DJ Velmora · תנאי שימוש – טלגרם"));
    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(form.size(), QSize(620, 640));
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(form.check, nullptr);
    EXPECT_FALSE(form.check->isChecked());
    EXPECT_EQ(button_texts(&form), (QStringList{QStringLiteral("אני מסכים/ה ומתחבר/ת"), QStringLiteral("ביטול")}));
    auto *text = form.findChild<QTextBrowser *>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->layoutDirection(), Qt::RightToLeft);
    const QString plain = text->toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("גרסה 1.0"))) << qPrintable(plain);
    EXPECT_TRUE(plain.contains(QStringLiteral("DJ Velmora מיועדת לניהול")));
    EXPECT_TRUE(plain.contains(QStringLiteral("על התנאים חל הדין הישראלי.")));
    EXPECT_FALSE(plain.contains(QStringLiteral("**"))); // rendered, not shown as marks
    // With no default or auto-default button, pressing Enter in the dialog cannot accept or cancel
    // by accident.
    for (auto *b : form.findChildren<QPushButton *>())
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << qPrintable(b->text());

    // Rows count from 0, so rows[1] is the second line and rows[33] the last one with text. The
    // size is asserted first to keep these indexes in range.
    const QStringList rows = TERMS_MD().split(QLatin1Char('\n'));
    ASSERT_EQ(rows.size(), 35); // 34 lines and the end of the last one
    EXPECT_EQ(rows[1], QStringLiteral("**גרסה 1.0**"));
    EXPECT_TRUE(rows[4].startsWith(QStringLiteral("DJ Velmora מיועדת")));
    EXPECT_EQ(rows[33], QStringLiteral("- על התנאים חל הדין הישראלי."));
    EXPECT_TRUE(rows[34].isEmpty());

    // The read-only form leaves check and ok null, so code handed a TermsDialog must not assume
    // they exist.
    TermsDialog view(true);
    EXPECT_EQ(view.check, nullptr);
    EXPECT_EQ(view.ok, nullptr);
    // Looks among the children as well, since a null member alone would not rule out a box on the
    // window.
    EXPECT_EQ(view.findChild<QCheckBox *>(), nullptr);
    EXPECT_EQ(button_texts(&view), QStringList{QStringLiteral("סגור")});
    EXPECT_EQ(view.findChild<QTextBrowser *>()->toPlainText(), plain);

    // The read-only view writes nothing, whatever the DJ does.
    TermsStore s;
    // Closing is the sole button of this form, as checked above, so the first one found is the
    // right one.
    toolstest::when_modal<TermsDialog>([](TermsDialog *d) {
        EXPECT_EQ(d->check, nullptr);
        QTest::mouseClick(d->findChild<QPushButton *>(), Qt::LeftButton);
    });
    show_terms();
    EXPECT_TRUE(s.settings.get(QStringLiteral("tg_terms")).is_null());

    // Shown without blocking, unlike ask(), so both windows can be open together for the pictures.
    form.show();
    form.check->setChecked(true);
    view.show();
    // Lets the event loop lay out and paint both windows before they are grabbed.
    QTest::qWait(50);
    form.grab().save(toolstest::shots_dir() + QStringLiteral("/terms_form.png"));
    view.grab().save(toolstest::shots_dir() + QStringLiteral("/terms_view.png"));
}
