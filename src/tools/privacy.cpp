/*
 * Builds the privacy notice as one Markdown string from fixed Hebrew pieces, shows it in a modal
 * dialog and remembers which version was shown. privacy_md joins the pieces for an edition with or
 * without Telegram, and PRIVACY_MD and PRIVACY_VERSION keep the result for the running edition.
 * show writes that version into the setting privacy_seen and seen compares the two, so a changed
 * version number makes the notice count as unseen again.
 */
#include "tools/privacy.h"

#include "core/edition.h"
#include "core/settings.h"
#include "kit/brand.h"
#include "kit/question.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace velmora::tools::privacy {

namespace {

// The rows about Telegram, present only in editions with it.
const QString TG_LOCAL = QStringLiteral(
    "- החיבור לטלגרם (אם חיברת): החשבון, הקבוצות והשירים שהורדת — רק במחשב שלך, ישירות בינך לבין Telegram.\n"
    "  שום דבר מזה לא עובר דרך המפתח. התוכנה מזדהה מול Telegram עם מפתח אפליקציה אחד (\"DJ Velmora\"), כמו כל תוכנת\n"
    "  טלגרם, אבל המפתח הזה לא נותן למפתח התוכנה גישה לחשבון שלך. אפשר לנתק בכל רגע: בטלגרם ← הגדרות ← מכשירים.\n");
// Starts with a space because it is appended right behind the last sentence of MIDDLE, in the same
// paragraph.
const QString TG_STATE = QStringLiteral(
    " נשלח גם סוג החיבור לטלגרם בלבד: מפתח של\n"
    "DJ Velmora, מפתח משלך או לא מחובר. **לא** נשלחים חשבון, טלפון, קבוצות, שירים או המפתח עצמו. כשהדיווח הטכני כבוי,\n"
    "גם זה לא נשלח.");
const QString TG_KEY = QStringLiteral(
    "**עדכון מפתח הטלגרם:** בכל פתיחה התוכנה בודקת בערוץ של המפתח אם יש מפתח טלגרם חדש (למשל אם הקודם נחסם). זו רק\n"
    "קריאה — שום דבר עליך לא נשלח בבדיקה הזאת.\n\n");

// Starts with a list item, so it carries on the list opened in privacy_md, with or without
// TG_LOCAL before it. It ends without a line break: TG_STATE or the blank line before the next
// heading follows directly.
const QString MIDDLE = QStringLiteral(
    "- ההגדרות שלך (מיקומי הדקים, קיצורי המקשים ושאר הבחירות) נשמרות רק במחשב שלך.\n\n"
    "**מה נשלח למפתח התוכנה, פעם אחת בסוף כל תקלוט** (אחרי שתוכנת התקלוט נסגרת, אף פעם לא באמצע סט)\n"
    "- **דיווח טכני** (דלוק מההתחלה, אפשר לכבות): גרסת התוכנה, Windows / Mac, איזו תוכנת תקלוט, כמה דקות היא הייתה\n"
    "  פתוחה, באילו כפתורים השתמשת (★ / 🌍 / 🎯 וכו'), מתי דק לא נמצא (איזה דק, גודל\n"
    "  החלון וגרסת תוכנת התקלוט, בלי שם שיר ובלי צילום) ותקלות שקרו בתוכנה. מהתקלות מוסרים נתיבי קבצים ושם המשתמש במחשב.\n"
    "- **רשימות השירים שאתה מנגן לא נאספות ולא נשלחות.**\n"
    "- **בלי טלפון או מייל**: הדיווחים לא כוללים אותם.\n\n"
    "**מה נשלח רק כשאתה לוחץ 🐞 \"שלח תקלה\"**: מה שכתבת, החלק האחרון של יומן התוכנה (בלי נתיבי קבצים ושם המשתמש),\n"
    "פרטי מסך והגדרות התצוגה, ו — אם השארת מסומן — צילום של המסך באותו רגע (רואים אותו לפני השליחה).\n\n"
    "**בכל פתיחה (כשיש אינטרנט):** גרסת התוכנה נשלחת לשרת של המפתח כדי לבדוק אם יש גרסה חדשה.");

const QString WHERE_TG =
    QStringLiteral("המידע עובר לשרת של המפתח (שרת ענן שהמפתח שוכר) ומשם לערוץ טלגרם פרטי שרק המפתח יכול לקרוא.");
const QString WHERE_PLAIN =
    QStringLiteral("המידע עובר לשרת של המפתח (שרת ענן שהמפתח שוכר), ורק המפתח יכול לקרוא אותו.");

} // namespace

// A change to the notice's text needs a new number here, or users who saw the old text still count
// as having seen it. The two editions are numbered apart.
QString privacy_version(bool telegram) { return telegram ? QStringLiteral("1.3") : QStringLiteral("1.2"); }

const QString &PRIVACY_VERSION() {
    static const QString v = privacy_version(core::edition::TELEGRAM());
    return v;
}

// The version printed in the text comes from the same function that seen relies on, so the two
// cannot differ. Without Telegram the three optional TG_ pieces become empty strings and
// WHERE_PLAIN replaces WHERE_TG.
QString privacy_md(bool telegram) {
    return QStringLiteral("### פרטיות — מה ") + kit::APP_NAME + QStringLiteral(" שולח ולאן") +
           QStringLiteral("\n**גרסה ") + privacy_version(telegram) +
           QStringLiteral(
               "**\n\n**מה נשאר רק במחשב שלך**\n"
               "- הספרייה שלך: שמות השירים, התיקיות, ההיסטוריה של Traktor / Rekordbox — נקראים במחשב שלך ולא "
               "נשלחים לשום מקום.\n") +
           (telegram ? TG_LOCAL : QString()) + MIDDLE + (telegram ? TG_STATE : QString()) +
           QStringLiteral("\n\n**לאן:** ") + (telegram ? WHERE_TG : WHERE_PLAIN) +
           QStringLiteral(
               " המידע משמש רק לתיקון תקלות ולשיפור התוכנה, ולא נמכר\n"
               "ולא מועבר לאף אחד.\n\n"
               "**איך מכבים:** קליק ימני על האייקון ליד השעון ← הורד את הסימון מ\"שלח למפתח דיווח טכני…\". כבוי "
               "= לא נשלח דיווח.\n\n") +
           (telegram ? TG_KEY : QString()) +
           QStringLiteral(
               "**🌍 MixesDB:** כשלוחצים 🌍, שם השיר שמתנגן נשלח לאתר MixesDB כדי לחפש בו רשימות סטים (כמו חיפוש באתר).\n");
}

const QString &PRIVACY_MD() {
    static const QString md = privacy_md(core::edition::TELEGRAM());
    return md;
}

// Compares for equality, not order: a stored "1.2" in an edition at "1.3" gives false, and so
// would a higher number.
bool seen(const core::settings::Settings &settings) {
    return settings.get(QStringLiteral("privacy_seen")).to_string() == PRIVACY_VERSION();
}

PrivacyDialog::PrivacyDialog(QWidget *parent) : QDialog(parent) {
    kit::rtl_window(this, kit::title(QStringLiteral("פרטיות")));
    resize(600, 600);
    auto *layout = new QVBoxLayout(this);
    auto *browser = new QTextBrowser(this);
    browser->setMarkdown(PRIVACY_MD());
    layout->addWidget(browser, 1);
    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("הבנתי"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
}

void show(core::settings::Settings *settings) {
    PrivacyDialog dialog;
    kit::run_modal(dialog);
    // Reached only after the dialog has closed, so a program that ends while the notice is open
    // leaves it unseen.
    if (settings)
        settings->set(QStringLiteral("privacy_seen"), PRIVACY_VERSION());
}

} // namespace velmora::tools::privacy
