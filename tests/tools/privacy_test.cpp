/*
 * Checks the privacy notice on two sides: the exact row layout of the Markdown text in both
 * editions, and the rule that a stored version decides whether the notice counts as seen. The text
 * tests compare privacy_md(true) and privacy_md(false) by row index, so a row added or removed in
 * the text shifts the later checks. The dialog test drives the real modal window from a zero-delay
 * timer and reads the result back through seen() on a temporary settings store.
 */
#include "tools/privacy.h"

#include "core/settings.h"
#include "test_env.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::tools::privacy;

TEST(PrivacyNotice, TheTextOfEachEdition) {
    const QString with = privacy_md(true);
    const QString without = privacy_md(false);
    const QStringList rows = with.split(QLatin1Char('\n'));
    // The indices below count from 0, while the row numbers in the comments count from 1: row 21
    // of the text is rows[20].
    ASSERT_EQ(rows.size(), 34); // 33 rows and the end of the last line
    EXPECT_EQ(rows[0], QStringLiteral("### פרטיות — מה DJ Velmora שולח ולאן"));
    EXPECT_EQ(rows[1], QStringLiteral("**גרסה 1.3**"));
    EXPECT_TRUE(rows[2].isEmpty());
    EXPECT_EQ(rows[3], QStringLiteral("**מה נשאר רק במחשב שלך**"));
    EXPECT_TRUE(rows[5].startsWith(QStringLiteral("- החיבור לטלגרם")));
    EXPECT_TRUE(rows[20].startsWith(QStringLiteral("**בכל פתיחה (כשיש אינטרנט):** ")));
    EXPECT_TRUE(rows[20].endsWith(QStringLiteral(" נשלח גם סוג החיבור לטלגרם בלבד: מפתח של")));
    EXPECT_EQ(rows[22], QStringLiteral("גם זה לא נשלח."));
    EXPECT_TRUE(rows[24].startsWith(QStringLiteral("**לאן:** ")));
    EXPECT_TRUE(rows[24].contains(QStringLiteral("ערוץ טלגרם פרטי")));
    EXPECT_TRUE(rows[29].startsWith(QStringLiteral("**עדכון מפתח הטלגרם:**")));
    EXPECT_TRUE(rows[32].startsWith(QStringLiteral("**🌍 MixesDB:**")));
    EXPECT_TRUE(with.endsWith(QStringLiteral("(כמו חיפוש באתר).\n")));

    const QStringList plain = without.split(QLatin1Char('\n'));
    ASSERT_EQ(plain.size(), 34 - 8); // rows 6–8, 22, 23, 30–32 gone and row 21 ends early
    EXPECT_EQ(plain[1], QStringLiteral("**גרסה 1.2**"));
    EXPECT_FALSE(without.contains(QStringLiteral("טלגרם")));
    // Three earlier rows are gone, so rows[20] of the longer text is plain[17] here; after all
    // eight removals rows[32] becomes plain[24].
    EXPECT_TRUE(plain[17].startsWith(QStringLiteral("**בכל פתיחה (כשיש אינטרנט):** ")));
    EXPECT_TRUE(plain[17].endsWith(QStringLiteral("גרסה חדשה.")));
    EXPECT_EQ(plain[23], QString()); // row 29, followed directly by row 33
    EXPECT_TRUE(plain[24].startsWith(QStringLiteral("**🌍 MixesDB:**")));
    EXPECT_EQ(PRIVACY_MD(), PRIVACY_MD());
}

TEST(PrivacyNotice, ShownUntilTheCurrentVersionWasSeenAtStart) {
    test::TempHome home;
    core::settings::Settings store(home.data_home() + QStringLiteral("/s.json"));
    EXPECT_FALSE(seen(store));
    store.set(QStringLiteral("privacy_seen"), privacy_version(!(PRIVACY_VERSION() == QStringLiteral("1.3"))));
    EXPECT_FALSE(seen(store)); // the other edition's version

    // Each way of closing: the button, Escape, the close box. On demand the mark stays.
    const std::function<void(QDialog *)> closers[] = {
        [](QDialog *d) { QTest::mouseClick(d->findChild<QPushButton *>(), Qt::LeftButton); },
        [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](QDialog *d) { d->close(); },
    };
    for (bool with_settings : {false, true}) {
        for (const auto &close : closers) {
            // Cleared before each round, since a round with settings leaves the notice marked as
            // seen and would hide a failure in the next one.
            store.set(QStringLiteral("privacy_seen"), QString());
            QString title;
            // Queued before show() because that call blocks in the dialog's own event loop; the
            // timer fires inside it, inspects the window and closes it.
            QTimer::singleShot(0, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                title = dialog->windowTitle();
                EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
                EXPECT_TRUE(dialog->findChild<QTextBrowser *>()->toPlainText().contains(QStringLiteral("MixesDB")));
                close(dialog);
            });
            // A null store is the on-demand opening, which must leave seen(store) false.
            show(with_settings ? &store : nullptr);
            EXPECT_EQ(title, QStringLiteral("DJ Velmora · פרטיות"));
            EXPECT_EQ(seen(store), with_settings);
        }
    }
}
