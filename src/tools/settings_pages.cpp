// The settings window's pages: decks and loading, the song now playing, Hebrew names, online
// playlist sources, privacy, computer performance and general settings with help.
#include "core/guard.h"
#include "kit/bidi.h"
#include "kit/brand.h"
#include "core/settings.h"
#include "platform/sysutil.h"
#include "text/hotkeys.h"
#include "tools/settings_dialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmora::tools::settings_dialog {

namespace {

// Wrapping can be turned off for short lines that share a card with a button. The label has no
// parent yet; the card or layout that receives it takes it over.
QLabel *status_label(const QString &text = {}, bool wrap = true) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("status"));
    l->setWordWrap(wrap);
    return l;
}

// The wrapping counterpart for longer explanations, with the object name that sets it apart from a
// status line.
QLabel *text_label(const QString &text = {}) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("cardText"));
    l->setWordWrap(true);
    return l;
}

// A column of radio buttons over one text setting; choosing a button stores its value, then calls
// after. The stored value is shown before anything is connected, so building writes nothing.
QWidget *choice(core::settings::Settings &settings, const QString &key, const QString &fallback,
                const std::vector<std::pair<QString, QString>> &rows, std::function<void()> after = {},
                const std::vector<QString> &hints = {}) {
    // Returned without a parent, so the caller has to place it in a card. The layout, the button
    // group and the buttons belong to the box and go with it.
    auto *box = new QWidget;
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    // With hints, each hint must read as part of the button above it, so the default gap between
    // rows is narrowed; the hint's own bottom margin separates the pairs instead.
    if (!hints.empty())
        lay->setSpacing(2);
    auto *group = new QButtonGroup(box);
    // An empty text counts as not set and takes the fallback. The fallback is only shown, not
    // stored. If the result equals no row's value, no button is checked.
    QString stored = settings.get(key).to_string();
    if (stored.isEmpty())
        stored = fallback;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto &[value, label] = rows[i];
        auto *radio = new QRadioButton(QChar(0x200F) + label);
        radio->setChecked(stored == value);
        // The handler keeps a reference to settings, which must outlive the button, but copies of
        // key, value and after, since those are gone once this function returns. The value is
        // named again in the capture because it comes from a structured binding.
        QObject::connect(radio, &QRadioButton::toggled, radio,
                         core::guard::wrap([&settings, key, value = value, after](bool on) {
                             // The button that loses the choice also fires toggled; skipping it
                             // keeps the old value from being written over the new one.
                             if (!on)
                                 return;
                             // Stored before after runs, so a callback that reads the setting sees
                             // the new choice.
                             settings.set(key, value);
                             if (after)
                                 after();
                         }));
        group->addButton(radio);
        lay->addWidget(radio);
        // Hints are matched to rows by position. The list may be shorter than the rows, in which
        // case the later buttons have none.
        if (i < hints.size()) {
            auto *hint = text_label(QChar(0x200F) + hints[i]);
            hint->setContentsMargins(26, 0, 0, 6);
            lay->addWidget(hint);
        }
    }
    return box;
}

} // namespace

// ---- decks and loading ------------------------------------------------------------------------

Page *SettingsDialog::_decks() {
    // The cards for automatic finding, taught spots, the tag key and manual spots depend on their
    // hooks; the arrow direction card is shown on any setup. Latin key names go through kit::ltr
    // so that the arrow stays beside "Shift" inside the Hebrew sentence.
    auto *page =
        new Page(QStringLiteral("דקים וטעינה"), QStringLiteral("איך ") + kit::ltr(QStringLiteral("Shift+חץ")) +
                                                    QStringLiteral(" מוצא את הדקים ב-Traktor וטוען אליהם שיר."));
    if (h.auto_ok)
        page->add(card(
            QStringLiteral("מיקום אוטומטי של הדקים"),
            QStringLiteral("התוכנה מוצאת לבד על המסך איפה דק A, דק B ו-Preparation — בכל פריסה. מומלץ להשאיר דולק."),
            {_toggle(QStringLiteral("auto_positions"))}));
    // With the switch off, the left arrow loads deck A and the right one deck B; on, they trade
    // places. The callback ignores the new state and just has the hint redrawn, since that text
    // names the directions.
    page->add(card(QStringLiteral("הפוך כיוון חיצים"),
                   QStringLiteral("כבוי: ") + kit::ltr(QStringLiteral("Shift+←")) + QStringLiteral(" טוען לדק A ו-") +
                       kit::ltr(QStringLiteral("Shift+→")) + QStringLiteral(" לדק B. דולק: הפוך."),
                   {_toggle(QStringLiteral("swap"), [this](bool) {
                       if (h.update_hint)
                           h.update_hint();
                   })}));
    // Both hooks are needed: one to forget the spots, the other to tell whether there are any.
    if (h.forget_spots && h.has_spots) {
        QFrame *taught = page->add(
            card(QStringLiteral("מקומות שלימדת בגרירה"),
                 QStringLiteral(
                     "כשהתוכנה לא מוצאת דק, גרור אליו פעם אחת שיר בעכבר — והיא זוכרת את המקום. כאן אפשר לשכוח הכול."),
                 {button(QStringLiteral("שכח את המקומות"), _run(h.forget_spots))}));
        // The card shows only while taught spots exist, so after forgetting them it vanishes at
        // the next refresh. The hook is called without a test here because the condition around
        // this block has made sure of it.
        page->refreshers.push_back([this, taught] { taught->setVisible(h.has_spots()); });
    }
    if (h.tag_key) {
        // The settings key comes from the platform code, so that the page reads the same entry as
        // the code that uses it. Write it out here and the two could drift apart.
        const QString key = platform::RB_TAG_SETTING();
        QLabel *tag = status_label({}, false);
        // An unset shortcut is shown as the default one. The default is also passed to label as
        // its second argument, next to the stored text. The key is captured by copy, as this runs
        // long after the method has ended.
        const auto show_tag = [this, tag, key] {
            QString spec = settings.get(key).to_string();
            if (spec.isEmpty())
                spec = tools::hotkey_dialog::TagKeyDialog::DEFAULT();
            tag->setText(QChar(0x200F) + QStringLiteral("עכשיו: ") +
                         kit::ltr(text::hotkeys::label(spec, tools::hotkey_dialog::TagKeyDialog::DEFAULT())));
        };
        // Called once now so that the card never appears with an empty line, and added to the
        // refreshers below so that a changed shortcut shows up later.
        show_tag();
        page->add(card(kit::ltr(QStringLiteral("Shift+↑")) + QStringLiteral(" ב-Rekordbox"),
                       QStringLiteral("הקיצור שהגדרת ב-Rekordbox ל-Add selected tracks to Tag List (") +
                           kit::steps({QStringLiteral("Preferences"), QStringLiteral("Keyboard"),
                                       QStringLiteral("Edit"), QStringLiteral("Browse")}) +
                           QStringLiteral("). צריך להיות אותו קיצור בשני המקומות."),
                       {tag, button(QStringLiteral("שנה קיצור"), _run([this] { choose_tag_key(settings, this); }))}));
        page->refreshers.push_back(show_tag);
    }
    if (h.calibrate) {
        // Builds the click handler for one target: 0 is deck A, 1 is deck B and 2 is Preparation.
        // These numbers go straight to h.calibrate, so they must keep to its numbering.
        const auto at = [this](int deck) { return _run([this, deck] { h.calibrate(deck); }, true); };
        page->add(card(QStringLiteral("מיקום ידני"),
                       QStringLiteral("רק אם המיקום האוטומטי כבוי: לחץ על כפתור, ואז על המקום ב-Traktor."),
                       {button(QStringLiteral("דק A"), at(0)), button(QStringLiteral("דק B"), at(1)),
                        button(QStringLiteral("Preparation"), at(2))}));
    }
    return page;
}

// ---- the song now playing ---------------------------------------------------------------------

Page *SettingsDialog::_now() {
    auto *page = new Page(QStringLiteral("השיר עכשיו"),
                          QStringLiteral("לפיו עובדים ★ (מה לנגן אחרי), 🌍, 🎯 והשורה מתחת לחיפוש."));
    // With nothing stored, "auto" is checked. Rows and hints are two parallel lists: the first
    // hint explains the first row and so on, so a row added or moved needs its hint changed at the
    // same position.
    QWidget *box = choice(settings, QStringLiteral("now_source"), QStringLiteral("auto"),
                          {{QStringLiteral("auto"), QStringLiteral("אוטומטי")},
                           {QStringLiteral("load"), QStringLiteral("השיר האחרון שטענתי")},
                           {QStringLiteral("broadcast"), QStringLiteral("מה שמתנגן באמת")}},
                          [this] {
                              // Runs after the new source has been stored, so whatever shows the
                              // current song can switch at once.
                              if (h.refresh_now)
                                  h.refresh_now();
                          },
                          {QStringLiteral("מה שקרה אחרון: שיר שטענת, או שיר שהתחיל להתנגן."),
                           QStringLiteral("גם אם הוא עוד לא מתנגן (נוח כשמכינים את השיר הבא)."),
                           QStringLiteral("לפי ה־Broadcast של Traktor. כשהוא כבוי — השיר האחרון שטענת.")});
    page->add(card(QStringLiteral("איזה שיר נחשב 'עכשיו'"), QString(), {box}, true));
    // The status line stands directly on the page, outside any card, between the choice and the
    // instructions.
    if (h.nowplaying) {
        QLabel *status = page->add(status_label());
        page->refreshers.push_back([this, status] {
            const std::optional<NowPlayingState> now = h.nowplaying();
            // Three outcomes: connected with a title, connected but still waiting for a song
            // change, and not connected. An empty optional is treated like a lost connection. An
            // empty title is not an error: the connection can be up before any song has been
            // announced.
            if (now && now->connected)
                status->setText(QChar(0x200F) + QStringLiteral("✔ Traktor מחובר ב־Broadcast") +
                                (now->title.isEmpty() ? QStringLiteral(" · מחכה להחלפת שיר")
                                                      : QStringLiteral(" · מתנגן: ") + now->title));
            else
                status->setText(QChar(0x200F) + QStringLiteral("○ Broadcast לא מחובר עכשיו (ההוראות למטה)"));
        });
    }
    auto *steps = new QWidget;
    auto *lines = new QVBoxLayout(steps);
    lines->setContentsMargins(0, 0, 0, 0);
    // Each line gets a label of its own with a right-to-left mark in front, because every one
    // opens with a bullet, which has no direction, and some go on with a Latin name. The address
    // line is wrapped as one left-to-right run, so its numbers and separators keep their order.
    for (const QString &line :
         {QStringLiteral("• ב־Traktor: ") + kit::steps({QStringLiteral("Preferences"), QStringLiteral("Broadcasting")}),
          QStringLiteral("• ") + kit::ltr(QStringLiteral("Address 127.0.0.1  ·  Port 28551  ·  Mount Path /")) +
              QStringLiteral("  (את האיכות לא משנים)"),
          QStringLiteral("• סוגרים, ולוחצים למעלה ב־Traktor על כפתור ה־Broadcast (האנטנה). דולק = מחובר, מהבהב = לא."),
          QStringLiteral("• אחרי שפותחים מחדש את ") + kit::NAME_IN_TEXT() +
              QStringLiteral(": לכבות ולהדליק את כפתור ה־Broadcast."),
          QStringLiteral("• Traktor מודיע על שיר רק אחרי שהוא מתנגן כמה שניות.")})
        lines->addWidget(text_label(QChar(0x200F) + line));
    page->add(card(QStringLiteral("איך מפעילים Broadcast ב־Traktor"), QString(), {steps}, true));
    return page;
}

// ---- Hebrew names -----------------------------------------------------------------------------

Page *SettingsDialog::_hebrew() {
    // Both parts are optional, one by edition and one by hook, so the page can consist of its
    // heading alone.
    auto *page = new Page(QStringLiteral("עברית"),
                          QStringLiteral("Traktor מציג עברית הפוכה. כאן קובעים איך התוכנה מתקנת את זה."));
    if (edition.telegram) {
        // The fallback is empty and no row has an empty value, so as long as nothing is stored no
        // button is checked. The page does not present any of the three as already chosen.
        QWidget *box = choice(settings, QStringLiteral("heb_invert"), QString(),
                              {{QStringLiteral("ask"), QStringLiteral("לשאול אותי כל פעם")},
                               {QStringLiteral("always"), QStringLiteral("תמיד להפוך בשביל Traktor")},
                               {QStringLiteral("never"), QStringLiteral("אף פעם לא להפוך")}});
        page->add(card(
            QStringLiteral("אחרי הורדה מטלגרם"),
            QStringLiteral("שיר עם שם בעברית: להפוך את הכיתוב (רק התגיות, לא שם הקובץ) כדי ש-Traktor יציג אותו נכון?"),
            {box}, true));
    }
    if (h.heb_lib) {
        // The click handlers and the refresher keep this reference after the method returns, so
        // h.heb_lib must stay at the same place while the page lives.
        const HebrewHooks &lib = *h.heb_lib;
        page->add(
            card(QStringLiteral("עברית בכל הספרייה"),
                 QStringLiteral("לתקן את כל השירים בבת אחת. קודם רואים רשימה ודוגמאות, ואפשר לבטל אחר כך."),
                 {button(QStringLiteral("↩ עברית רגילה לכולם"), _run([&lib] { lib.start(QStringLiteral("normal")); })),
                  button(QStringLiteral("🔄 התאם ל־Traktor"), _run([&lib] { lib.start(QStringLiteral("traktor")); }))},
                 true));
        // Created without a text: its caption depends on the last change and is written by the
        // refresher below.
        QPushButton *undo = button(QString(), _run([&lib] { lib.undo(); }));
        QFrame *undo_card =
            page->add(card(QStringLiteral("ביטול השינוי האחרון"),
                           QStringLiteral("מחזיר את השמות כמו שהיו לפני השינוי האחרון בכל הספרייה."), {undo}, true));
        // The label doubles as the sign that there is something to undo. Missing or empty, it
        // hides the card and blanks the button; otherwise it becomes the button's caption.
        page->refreshers.push_back([&lib, undo, undo_card] {
            const std::optional<QString> label = lib.undo_label();
            undo_card->setVisible(label && !label->isEmpty());
            undo->setText(label.value_or(QString()));
        });
    }
    return page;
}

// ---- sources, privacy, performance ------------------------------------------------------------

Page *SettingsDialog::_sources() {
    // Both buttons call the same hook and differ only in the name they pass, "youtube" or
    // "spotify", which must match what the hook expects. The page relies on h.open_source being
    // set.
    auto *page = new Page(QStringLiteral("יוטיוב וספוטיפיי"),
                          QStringLiteral("פלייליסטים לפי סגנון — רשימת קניות של שירים שעוד אין לך."));
    page->add(card(QStringLiteral("🔴 יוטיוב"), QStringLiteral("חיבור עם מפתח API משלך."),
                   {button(QStringLiteral("חיבור…"), _run([this] { h.open_source(QStringLiteral("youtube")); }))}));
    page->add(card(QStringLiteral("🟢 ספוטיפיי"), QStringLiteral("הפלייליסטים שלך בספוטיפיי."),
                   {button(QStringLiteral("חיבור…"), _run([this] { h.open_source(QStringLiteral("spotify")); }))}));
    return page;
}

// The switch for technical reports is shown whether or not the other two hooks exist, so that it
// can be turned off on any setup.
Page *SettingsDialog::_privacy() {
    auto *page =
        new Page(QStringLiteral("פרטיות ודיווחים"), QStringLiteral("מה נשלח למפתח התוכנה. כל דבר כאן אפשר לכבות."));
    page->add(card(QStringLiteral("דיווח טכני אחרי כל תקלוט"),
                   QStringLiteral("גרסה, תקלות וכמה פעמים השתמשת בכל כפתור — בלי שם ובלי שירים. עוזר לתקן תקלות מהר."),
                   {_toggle(QStringLiteral("report_tech"))}));
    if (h.bug)
        page->add(card(QStringLiteral("🐞 שלח תקלה למפתח"),
                       QStringLiteral("משהו לא עבד? כותבים מה קרה, ומצורפים צילום מסך ויומן."),
                       {button(QStringLiteral("שלח תקלה…"), _run(h.bug), QStringLiteral("primary"))}));
    if (h.privacy)
        page->add(card(QStringLiteral("מה נשלח ולאן"), QStringLiteral("ההסבר המלא על הפרטיות."),
                       {button(QStringLiteral("קרא"), _run(h.privacy))}));
    return page;
}

Page *SettingsDialog::_perf() {
    auto *page =
        new Page(QStringLiteral("ביצועי המחשב"),
                 QStringLiteral("מה מעמיס על המחשב בזמן סט, ומה אפשר לסגור כדי שהתקלוט יזרום. קודם בדיקה בלבד, אחר כך "
                                "המלצות שמפעילים בלחיצה."));
    // The panel is built by the hook, which has to be set but may return null; then the page holds
    // just its heading and introduction. The panel is handed to the page here, so the hook should
    // give one that the page can take over.
    if (QWidget *panel = h.perf_panel())
        page->add(panel);
    return page;
}

// ---- general settings and help ----------------------------------------------------------------

Page *SettingsDialog::_general() {
    auto *page = new Page(QStringLiteral("כללי ועזרה"), QString());
    if (h.check_update) {
        QLabel *line = status_label(QStringLiteral("מותקנת אצלך: ") + _version_text(), false);
        // Shows the waiting text first, then asks. The answer may come much later or after the
        // window has closed, so the line is handed over both as the request's context and as a
        // guarded pointer for the reply.
        const auto check = [this, line] {
            line->setText(QStringLiteral("⏳ בודק…"));
            // The answer is written only while the line (and so the window) exists.
            h.check_update(line, [kept = QPointer<QLabel>(line)](const QString &text) {
                if (kept)
                    kept->setText(text);
            });
        };
        // The store edition keeps the button and the version line; only the explanation differs,
        // as its updates arrive through the store.
        page->add(card(
            QStringLiteral("⬆ עדכון גרסה"),
            edition.store ? QStringLiteral("העדכונים מגיעים אוטומטית מ-Microsoft Store.")
                          : QStringLiteral(
                                "בודק אם יצאה גרסה חדשה. אם כן — כפתור הורדה, וההתקנה מעל הקיימת שומרת את כל ההגדרות."),
            {line, button(QStringLiteral("בדוק עכשיו"), check, QStringLiteral("primary"))}));
    }
    // Changing the shortcut and showing it are separate hooks, and the card needs both. The
    // conflict test below is optional.
    if (h.keys.set_hotkey && h.keys.hotkey_label) {
        QLabel *line = status_label({}, false);
        // The shown text comes from the hook, while the conflict test gets the stored setting.
        // Without a conflict hook the warning is left out. kit::ltr keeps the key names in order
        // within the Hebrew line.
        const auto show_key = [this, line] {
            const bool clash =
                h.keys.hotkey_conflict && h.keys.hotkey_conflict(settings.get(QStringLiteral("hotkey")).to_string());
            line->setText(QStringLiteral("עכשיו: ") + kit::ltr(h.keys.hotkey_label()) +
                          (clash ? QStringLiteral(" · ⚠️ macOS מחליף איתו שפה") : QString()));
        };
        show_key();
        // Keeps the line right after the shortcut has been changed in its own dialog, or when the
        // conflict with the system's language switch appears or ends.
        page->refreshers.push_back(show_key);
        page->add(card(QStringLiteral("⌨️ קיצור לפתיחת החיפוש"),
                       QStringLiteral("עובד מכל מקום במחשב. אפשר לבחור כל קיצור שנוח לך, או לכבות."),
                       {line,
                        button(QStringLiteral("שנה קיצור…"), _run([this] { choose_hotkey(h.keys, this); }),
                               QStringLiteral("primary")),
                        _toggle(QStringLiteral("hotkey_on"), h.set_hotkey_on)}));
    }
    if (h.keys.set_dj_key && h.keys.dj_key_label) {
        QLabel *line = status_label({}, false);
        // Has no conflict check, unlike the shortcut above. The hook is called without a test, as
        // the condition around the card guarantees it.
        const auto show_dj_key = [this, line] {
            line->setText(QStringLiteral("עכשיו: ") + kit::ltr(h.keys.dj_key_label()));
        };
        show_dj_key();
        page->refreshers.push_back(show_dj_key);
        page->add(card(
            QStringLiteral("⇥ פתיחה גם ב-Tab מתוך תוכנת התקלוט"),
            QStringLiteral("כשתוכנת התקלוט מקדימה, Tab פותח את החיפוש. בתוך החיפוש Tab עובר בין ★ 🌍 🎯 🆕, ובסוף הסבב "
                           "סוגר. בתוכנות אחרות Tab לא משתנה."),
            {line, button(QStringLiteral("שנה מקש…"), _run([this] { choose_dj_key(h.keys, settings, this); })),
             _toggle(QStringLiteral("dj_key_on"), h.set_dj_key_on)}));
    }
    if (h.selfcheck)
        page->add(
            card(QStringLiteral("🩺 בדיקה עצמית"),
                 QStringLiteral(
                     "בודק הכול ומראה ✔ או ✖: דקים, Preparation, ספרייה, אינטרנט וטלגרם. פתח קודם את תוכנת התקלוט."),
                 {button(QStringLiteral("בדוק עכשיו"), _run(h.selfcheck, true), QStringLiteral("primary"))}));
    if (h.help)
        page->add(card(QStringLiteral("❓ איך זה עובד"), QStringLiteral("כל הקיצורים והכפתורים, בקצרה."),
                       {button(QStringLiteral("פתח עזרה"), _run(h.help))}));
    // Common to both variants of the card below, which add their own ending; hence the space after
    // the full stop. The program names are passed through kit::whole as one piece.
    const QString start_text = QStringLiteral("התוכנה עולה בשקט עם המחשב, מוסתרת, ומופיעה לבד כשפותחים ") +
                               kit::whole(QStringLiteral("Traktor / Rekordbox / Serato")) + QStringLiteral(". ");
    // In the store edition the start with the computer is switched in the Windows list of startup
    // apps, so the card offers a button to that page instead of a toggle. Without the hook that
    // opens it, no card is shown at all. The other edition has its own switch, stored as
    // auto_start, with h.autostart as the callback.
    if (edition.store) {
        if (h.open_store_startup)
            page->add(card(QStringLiteral("🚀 להיפתח עם תוכנת התקלוט"),
                           start_text + QStringLiteral("ההפעלה והכיבוי — ברשימת \"אפליקציות הפעלה\" של Windows."),
                           {button(QStringLiteral("פתח הגדרות Windows"), _run(h.open_store_startup))}));
    } else {
        page->add(card(QStringLiteral("🚀 להיפתח עם תוכנת התקלוט"),
                       start_text + QStringLiteral("כבוי = פותחים אותה בעצמך."),
                       {_toggle(QStringLiteral("auto_start"), h.autostart)}));
    }
    // Needs no hook and no callback: the switch is bound to the setting by its key alone.
    page->add(card(QStringLiteral("אנימציית פתיחה"), QStringLiteral("הלוגו המונפש כשהתוכנה עולה."),
                   {_toggle(QStringLiteral("splash"))}));
    // Kept as the last card, with the "danger" look, because quitting also ends the search
    // shortcuts until the program is opened again.
    if (h.quit)
        page->add(card(QStringLiteral("יציאה מהתוכנה"),
                       QStringLiteral("סוגר את ") + kit::NAME_IN_TEXT() +
                           QStringLiteral(" לגמרי (קיצורי החיפוש יפסיקו לעבוד עד שתפתח שוב)."),
                       {button(QStringLiteral("יציאה"), _run(h.quit, true), QStringLiteral("danger"))}));
    return page;
}

} // namespace velmora::tools::settings_dialog
