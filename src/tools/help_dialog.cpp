/*
 * Builds the help page as one HTML string and shows it in a scrolling window. _text() first
 * prepares the sections that depend on the edition, leaving those that do not apply empty, and
 * then joins them with the fixed ones in a single expression. HelpDialog loads the result into a
 * text browser and sets the whole document to read from right to left. The page is fixed once the
 * window has been built.
 */
#include "tools/help_dialog.h"

#include "core/edition.h"
#include "kit/bidi.h"
#include "kit/brand.h"
#include "kit/question.h"
#include "kit/editionflags.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace velmora::tools::help_dialog {

// The values are matched to the fields by position, telegram first and then tester. Both are bool,
// so a change in the order of the fields would swap them without an error.
Edition Edition::current() { return {core::edition::TELEGRAM(), kit::edition_tester()}; }

// mod brings its own separator, since the letter is appended directly: "Ctrl+" and "A" give
// "Ctrl+A", "⌘" and "Z" give "⌘Z". A prefix passed without its plus sign would show up as "CtrlA".
QString _text(const QString &mod, const QString &key, Edition e) {
    // This section and the privacy section below exclude each other: the tester edition gets the
    // privacy one, other editions get this one. The Telegram section is decided separately, so
    // {true, false} shows Telegram and playlists, while {false, true} shows privacy alone of the
    // three.
    const QString playlists =
        e.tester
            ? QString()
            : QStringLiteral(
                  "<h3>🔴 🟣 🟢 פלייליסטים</h3><p>הכפתורים ליד הנעץ מחפשים פלייליסטים "
                  "ביוטיוב, ב-Deezer ובספוטיפיי שלך. Enter על פלייליסט פותח רשימת "
                  "קניות: ✅ יש לך · 📥 בטלגרם · ❌ חסר.</p>\n");
    const QString privacy = e.tester ? QStringLiteral("<h3>🔒 פרטיות</h3><p>הספרייה שלך לא יוצאת מהמחשב. בסוף כל תקלוט "
                                                      "נשלח למפתח דיווח טכני קצר (בלי שם ובלי שירים). הפירוט המלא ואיך "
                                                      "מכבים: בתפריט האייקון ← \"פרטיות\".</p>\n")
                                     : QString();
    // Line breaks inside these strings are plain white space to HTML and start no new line on the
    // page; the tags alone do that.
    const QString telegram =
        e.telegram
            ? QStringLiteral("<h3>📥 טלגרם</h3><p>שירים כחולים עם 📥 נמצאים בקבוצות הטלגרם שחיברת. <b>Enter</b> "
                             "מוריד את השיר; כשהוא יורד הוא קופץ לראש\nהרשימה עם \"✅ ירד עכשיו\" ונשאר מסומן — מיד "
                             "<b>") +
                  kit::ltr(QStringLiteral("Shift+חץ")) +
                  QStringLiteral(
                      "</b> וטוענים. חיבור: בתפריט האייקון ליד השעון ← טלגרם\n(הכי קל: \"התחבר עם QR\").</p>\n")
            : QString();
    // Uses the same condition as the section above, so the menu list does not mention Telegram in
    // an edition without it. The separator is part of the item, so leaving the item out leaves no
    // stray dot before the one that follows.
    const QString tg_item = e.telegram ? QStringLiteral(" · טלגרם") : QString();
    // Key names go through kit::ltr() piece by piece because the page reads right to left: the
    // plus sign and the arrow have no strong direction, so a bare "Shift+←" would be drawn with
    // the arrow on the left, as "←+Shift". Lists are opened in one literal and closed in a later
    // one; the optional sections stand between closed blocks, so an empty one leaves the HTML
    // balanced.
    return QStringLiteral("<h2>") + kit::APP_NAME + QStringLiteral("</h2>\n") +
           QStringLiteral("<p>חיפוש מהיר של שירים מעל תוכנת התקלוט (") +
           kit::ltr(QStringLiteral("Traktor / Rekordbox")) + QStringLiteral("), וטעינה לדק — הכול מהמקלדת.</p>\n") +
           QStringLiteral("<h3>⌨️ הבסיס</h3><ul>\n<li><b>") + kit::ltr(key) +
           QStringLiteral(
               "</b> — פותח / סוגר את החיפוש. מקלידים, והתוצאות מופיעות תוך כדי (גם בשפה הלא נכונה במקלדת).</li>\n"
               "<li><b>Tab</b> מתוך תוכנת התקלוט — פותח את החיפוש גם הוא. בתוך החיפוש Tab עובר בין המצבים, וה-Tab "
               "האחרון בסבב סוגר. מכבים או מחליפים ב-⚙ ← כללי ועזרה.</li>\n"
               "<li><b>↑ / ↓</b> — זזים בין השירים.</li>\n"
               "<li><b>") +
           kit::ltr(QStringLiteral("Shift+←")) + QStringLiteral("</b> טוען לדק השמאלי (A) · <b>") +
           kit::ltr(QStringLiteral("Shift+→")) +
           QStringLiteral("</b> לדק הימני (B). התוכנה מוצאת את הדקים לבד "
                          "על המסך.</li>\n"
                          "<li><b>") +
           kit::ltr(QStringLiteral("Shift+↑")) +
           QStringLiteral("</b> — מוסיף ל-Preparation (ב-Serato: Prepare, ב-Rekordbox: Tag List). "
                          "<b>") +
           kit::ltr(QStringLiteral("Shift+↓")) + QStringLiteral("</b> מסמן עוד שיר, <b>") +
           kit::ltr(mod + QStringLiteral("A")) +
           QStringLiteral("</b> את כולם.</li>\n"
                          "<li>ב-<b>Rekordbox</b>: פעם אחת, ב-") +
           kit::steps({QStringLiteral("Preferences"), QStringLiteral("Keyboard"), QStringLiteral("Edit"),
                       QStringLiteral("Browse")}) +
           QStringLiteral(", תן לפעולה <b>Add "
                          "selected tracks to Tag List</b> את המקש <b>") +
           kit::ltr(QStringLiteral("Alt+L")) + QStringLiteral("</b> (במק: <b>") +
           kit::ltr(QStringLiteral("Control+L")) +
           QStringLiteral("</b>), או קיצור אחר "
                          "שבוחרים ב-⚙ ← דקים וטעינה. התוכנה מחפשת את השיר ב-Rekordbox ומוסיפה אותו — רק שירים שכבר "
                          "נמצאים ב-Rekordbox.</li>\n"
                          "<li><b>Esc</b> — סוגר.</li>\n</ul>\n") +
           telegram +
           QStringLiteral("<h3>✨ המצבים (Tab עובר ביניהם)</h3><ul>\n"
                          "<li><b>★</b> — מה <u>אתה</u> נוהג לנגן אחרי השיר שמתנגן עכשיו (לומד מהסטים שלך).</li>\n"
                          "<li><b>🌍</b> — מה DJs בעולם ניגנו אחריו (רשימות סטים פומביות).</li>\n"
                          "<li><b>🎯</b> — שירים שלך שמתאימים בסולם ובקצב.</li>\n"
                          "<li><b>🆕</b> — שירים שהגיעו למחשב ב-30 הימים האחרונים.</li>\n</ul>\n"
                          "<p>\"השיר שמתנגן עכשיו\" = השיר האחרון שטענת דרך התוכנה, או מה ש-Traktor מודיע אם הפעלת בו "
                          "Broadcasting\n(127.0.0.1, פורט 28551). מה גובר על מה בוחרים ב-⚙ ← השיר עכשיו.</p>\n") +
           playlists + QStringLiteral("<h3>📌 נעץ (") + kit::ltr(mod + QStringLiteral("Z")) +
           QStringLiteral(
               ")</h3><p>החלון נשאר פתוח אחרי טעינה לדק. אפשר לגרור את החלון לכל מקום (מאזור ריק בו).</p>\n"
               "<h3>🖱️ קליק ימני על שיר</h3><p>📂 פתח בתיקייה · 🗑 מחק מהמחשב (לסל המחזור) · 🔄 הפוך עברית "
               "בשביל Traktor · ↩ החזר עברית רגילה.</p>\n"
               "<h3>⚙️ בתפריט האייקון ליד השעון</h3><p>מיקום אוטומטי / ידני של הדקים · עברית בכל הספרייה (בשני "
               "הכיוונים, עם ביטול)") +
           tg_item + QStringLiteral(" · יציאה.</p>\n") + privacy;
}

HelpDialog::HelpDialog(const QString &mod, QWidget *parent, const QString &key, Edition edition) : QDialog(parent) {
    kit::rtl_window(this, kit::title(QStringLiteral("איך זה עובד")));
    resize(560, 640);
    auto *lay = new QVBoxLayout(this);
    auto *page = new QTextBrowser;
    page->setOpenExternalLinks(false);
    page->setHtml(_text(mod, key, edition));
    // Every paragraph reads right to left, also an item that starts with a key name or an emoji.
    QTextOption rtl = page->document()->defaultTextOption();
    rtl.setTextDirection(Qt::RightToLeft);
    // defaultTextOption() returned a copy, so the new direction has no effect until it is set
    // back. Starting from the document's own option keeps its wrapping and other values.
    page->document()->setDefaultTextOption(rtl);
    lay->addWidget(page, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("סגור"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    lay->addLayout(row);
}

} // namespace velmora::tools::help_dialog
