/*
 * Shows the Telegram terms and keeps track of whether the current version has been accepted. ask()
 * is the gate: it first consults accepted(), opens the form only when that fails, and writes the
 * record that accepted() will look for next time. The same TermsDialog also serves show_terms() as
 * a plain reader, without the tick box and without any effect on the settings.
 */
#include "tools/consent.h"

#include "core/settings.h"
#include "kit/settings_look.h"
#include "kit/brand.h"
#include "kit/question.h"
#include "kit/rtlbuttons.h"
#include "kit/palette.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace velmora::tools::consent {

namespace {

// accepted() reads this key and ask() writes it. Under a new name earlier acceptances would no
// longer be found, and the DJ would be asked again.
const QString KEY = QStringLiteral("tg_terms");

// What the shared sheet leaves to the platform: the text area and the tick box, dark and gold.
QString terms_style() {
    using namespace velmora::kit;
    // These rules follow the shared sheet so that they win where both style the same thing with
    // equal weight. arg() applies to the second literal alone, so a percent sign in kit::STYLE()
    // is left as it is.
    return kit::STYLE() +
           QStringLiteral(
               "QTextBrowser { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
               "padding: 8px; font-size: 13px; }\n"
               "QCheckBox { color: %2; font-size: 13px; spacing: 8px; }\n"
               "QCheckBox::indicator { width: 15px; height: 15px; border-radius: 4px; border: 2px solid %4; }\n"
               "QCheckBox::indicator:checked { background: %5; border-color: %5; }\n")
               .arg(FIELD, TEXT, LINE, GOLD_LINE, ACCENT);
}

} // namespace

// TERMS_VERSION is printed in the text and also stored with an acceptance. A change of the wording
// alone leaves old acceptances valid; only a new TERMS_VERSION makes ask() show the form again.
const QString &TERMS_MD() {
    static const QString md =
        QStringLiteral("### תנאי שימוש והודעה בנושא זכויות יוצרים: חיבור לטלגרם\n**גרסה ") + TERMS_VERSION +
        QStringLiteral("**\n\n**1. מה התוכנה עושה**\n") + kit::APP_NAME +
        QStringLiteral(
            " מיועדת לניהול, חיפוש וארגון של ספריית המוזיקה האישית שלך. אפשרות החיבור לטלגרם מתחברת **לחשבון הטלגרם "
            "שלך בלבד**, ומציגה קבצים **מקבוצות שבחרת להצטרף אליהן ולחבר אליהן בעצמך**.\n\n"
            "**2. מה מפתח התוכנה לא עושה**\n"
            "- המפתח לא מאחסן, לא מעלה, לא מפיץ ולא מספק קבצי מוזיקה.\n"
            "- המפתח לא בוחר קבוצות או ערוצים, לא ממליץ עליהם ולא מפנה אליהם. התוכנה מגיעה בלי אף קבוצה מוגדרת.\n"
            "- הקבצים נשמרים במחשב שלך בלבד ולא עוברים דרך שרתים של המפתח.\n"
            "- אין קשר בין התוכנה לבין Telegram, והיא לא מטעמה.\n\n"
            "**3. שימוש מותר בלבד**\n"
            "מותר להשתמש באפשרות האיתור וההורדה **רק** לתכנים שמותר לך להוריד ולהעתיק, למשל:\n"
            "- יצירות שבעל הזכויות הפיץ עם הרשאה מפורשת.\n"
            "- קבצים שהיוצר או הלייבל העלו רשמית להורדה חופשית.\n"
            "- יצירות שפורסמו ברישיון שמתיר זאת.\n"
            "- יצירות שיש לך רישיון מתאים להשתמש בהן.\n\n"
            "**4. מה אסור**\n"
            "אסור בהחלט להשתמש בתוכנה כדי לאתר, להוריד, להעתיק או להפיץ יצירות מוזיקליות שמוגנות בזכויות יוצרים בלי "
            "רישיון או הרשאה מבעלי הזכויות. **עצם העלאת קובץ לקבוצה או לערוץ לא הופכת אותו למותר להורדה או לשימוש.**\n\n"
            "**5. האחריות שלך**\n"
            "- האחריות לבדוק את החוקיות של כל מקור, רישיון ושימוש בקבצים היא שלך בלבד.\n"
            "- אתה מתחייב לעמוד גם בתנאי השימוש של Telegram.\n\n"
            "**6. הגבלת אחריות ושיפוי**\n"
            "- מפתח התוכנה לא מעודד, לא מאשר ולא תומך בהפרת זכויות יוצרים.\n"
            "- המפתח לא אחראי לשימוש שמפר את התנאים האלה.\n"
            "- אם תשתמש בתוכנה בניגוד לתנאים, אתה מתחייב לשפות את המפתח על כל נזק, תביעה או הוצאה שייגרמו לו בגלל זה.\n\n**7. כללי**\n"
            "- המפתח רשאי לעדכן את התנאים. במקרה כזה יתבקש אישור מחדש.\n"
            "- על התנאים חל הדין הישראלי.\n");
    return md;
}

// Each step narrows the value: it must be an object, have a "version" field, and that field must
// be a string equal to TERMS_VERSION. With "1.0" as the current version, a bare "1.0" in place of
// the object, the number 1.0 or a record of "0.9" all give false. The "at" field plays no part.
bool accepted(const core::settings::Settings &settings) {
    const core::settings::Value record = settings.get(KEY);
    const core::settings::Object *fields = record.object();
    if (!fields)
        return false;
    const core::settings::Value *version = fields->find(QStringLiteral("version"));
    return version && version->is_string() && version->to_string() == TERMS_VERSION;
}

TermsDialog::TermsDialog(bool read_only, QWidget *parent) : QDialog(parent) {
    kit::rtl_window(this, kit::title(QStringLiteral("תנאי שימוש – טלגרם")));
    setStyleSheet(terms_style());
    resize(620, 640);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(12);
    auto *browser = new QTextBrowser(this);
    // A click on a link in the text then neither replaces the terms in this window nor opens a
    // browser.
    browser->setOpenLinks(false);
    browser->setMarkdown(TERMS_MD());
    layout->addWidget(browser, 1);
    auto *row = new QHBoxLayout;
    if (read_only) {
        auto *close = new kit::RtlPushButton(QStringLiteral("סגור"), this);
        close->setAutoDefault(false);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        row->addStretch(1);
        row->addWidget(close);
    } else {
        check = new kit::RtlCheckBox(
            QStringLiteral("קראתי, הבנתי ואני מתחייב/ת להוריד רק תכנים שמותר לי להוריד לפי תנאים אלה."), this);
        layout->addWidget(check);
        ok = new kit::RtlPushButton(QStringLiteral("אני מסכים/ה ומתחבר/ת"), this);
        ok->setObjectName(QStringLiteral("primary"));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press
        // one. With this off on the buttons here, agreeing takes a deliberate press.
        ok->setAutoDefault(false);
        ok->setEnabled(false);
        // The tick drives the button in both directions: removing it disables the button again, so
        // the form cannot be accepted by that button without the tick.
        connect(check, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto *cancel = new kit::RtlPushButton(QStringLiteral("ביטול"), this);
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(ok);
        row->addWidget(cancel);
        row->addStretch(1);
    }
    layout->addLayout(row);
}

// Esc and closing the window count as declining, like the cancel button, because they too end the
// dialog with a result other than Accepted. The time is stored as local time, without a zone.
bool ask(core::settings::Settings &settings) {
    if (accepted(settings))
        return true;
    TermsDialog dialog;
    if (kit::run_modal(dialog) != QDialog::Accepted)
        return false;
    settings.set(
        KEY, core::settings::Object{
                 {QStringLiteral("version"), TERMS_VERSION},
                 {QStringLiteral("at"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
             });
    return true;
}

// The close button ends this view with Accepted too, but the result is ignored here; ask() alone
// turns it into a stored acceptance.
void show_terms() {
    TermsDialog dialog(true);
    kit::run_modal(dialog);
}

} // namespace velmora::tools::consent
