/*
 * Lets the DJ choose a shortcut by pressing it, in three variants: the search shortcut, the key
 * inside the DJ program and the Tag List shortcut. A key press becomes a spec through spec_of(),
 * is shown and checked by allowed(), and enables the save button. Saving passes the spec through
 * _sure() when it has a common use and then to the set_hotkey hook, which decides whether the
 * dialog closes. The variants differ in their Kind, in their hooks and in their own versions of
 * these checks and messages.
 */
#include "tools/hotkey_dialog.h"

#include "core/guard.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "platform/sysutil.h"
#include "text/hotkeys.h"
#include "kit/bidi.h"
#include "kit/rtlbuttons.h"
#include "kit/settings_look.h"
#include "kit/brand.h"
#include "kit/question.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace velmora::tools::hotkey_dialog {

namespace {

// The right-to-left mark. Put in front of a text, it makes the paragraph read right to left even
// where the first letters are Latin, such as a shortcut's name.
const QChar RLM(0x200F);

// The US-layout letters and digits by physical key: X11 (evdev) key codes, macOS virtual key codes.
struct NativeKey {
    char name;
    quint32 x11, mac;
};
constexpr NativeKey NATIVE[] = {
    {'q', 24, 12}, {'w', 25, 13}, {'e', 26, 14}, {'r', 27, 15}, {'t', 28, 17}, {'y', 29, 16},
    {'u', 30, 32}, {'i', 31, 34}, {'o', 32, 31}, {'p', 33, 35}, {'a', 38, 0},  {'s', 39, 1},
    {'d', 40, 2},  {'f', 41, 3},  {'g', 42, 5},  {'h', 43, 4},  {'j', 44, 38}, {'k', 45, 40},
    {'l', 46, 37}, {'z', 52, 6},  {'x', 53, 7},  {'c', 54, 8},  {'v', 55, 9},  {'b', 56, 11},
    {'n', 57, 45}, {'m', 58, 46}, {'1', 10, 18}, {'2', 11, 19}, {'3', 12, 20}, {'4', 13, 21},
    {'5', 14, 23}, {'6', 15, 22}, {'7', 16, 26}, {'8', 17, 28}, {'9', 18, 25}, {'0', 19, 29},
};

// The keys whose Qt code can be used as it is. Backtab is listed because Qt reports Shift+Tab
// under that code.
bool usable_key(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
           (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
           (key >= Qt::Key_F1 && key <= Qt::Key_F12);
}

} // namespace

// The character a layout gives wins if it is usable; the physical key is the fallback for layouts
// without Latin letters. On a Hebrew layout the E key may report "ק": off macOS its scan code 26
// finds 'e' in NATIVE, and Key_A + 4 is Key_E. Digits come out the same way from Key_0, and since
// they sort below 'a', one comparison tells the two groups apart.
std::optional<QString> spec_of(const QKeyEvent *e) {
    int key = e->key();
    if (!usable_key(key)) {
        const quint32 code = core::is_mac ? e->nativeVirtualKey() : e->nativeScanCode();
        for (const NativeKey &n : NATIVE) {
            if ((core::is_mac ? n.mac : n.x11) == code && code != 0) {
                key = n.name >= 'a' ? Qt::Key_A + (n.name - 'a') : Qt::Key_0 + (n.name - '0');
                break;
            }
        }
    }
    return text::hotkeys::from_qt(key, e->modifiers());
}

QString base_hint() {
    // The bracket of modifiers is one piece: broken over two lines, its slashes and brackets
    // landed at the wrong ends.
    const bool mac = core::is_mac;
    return QStringLiteral("לדוגמה ") + kit::ltr(mac ? QStringLiteral("Option+Space") : QStringLiteral("Alt+Space")) +
           QStringLiteral(", ") + kit::ltr(mac ? QStringLiteral("Control+Shift+F") : QStringLiteral("Ctrl+Shift+F")) +
           QStringLiteral(" או F5. צריך מקש שינוי ") +
           kit::whole(mac ? QStringLiteral("(Control / Option / Shift / ⌘)")
                          : QStringLiteral("(Ctrl / Alt / Shift / Super)")) +
           QStringLiteral(" יחד עם רווח, אות או ספרה, או מקש F לבד.");
}

QString search_title() { return QStringLiteral("קיצור לחיפוש"); }

// The Kind is filled in the order title, default shortcut, hint, text for a key that is not
// allowed. The empty hint makes build() use base_hint().
HotkeyDialog::HotkeyDialog(Hooks hooks, QWidget *parent)
    : HotkeyDialog(
          std::move(hooks), parent,
          {search_title(), text::hotkeys::DEFAULT, QString(),
           QStringLiteral(
               "⚠️ Tab לבד היה תופס את Tab בכל התוכנות. את Tab אפשר לבחור בקיצור השני, שעובד רק בתוך "
               "תוכנת התקלוט.")}) {}

// build() runs before a derived dialog is constructed, so what it shows must come from kind and h,
// both set by now. A call to allowed(), refused() or _sure() from there would reach this class's
// version, not the derived one.
HotkeyDialog::HotkeyDialog(Hooks hooks, QWidget *parent, Kind kind_)
    : QDialog(parent), h(std::move(hooks)), kind(std::move(kind_)) {
    build();
}

void HotkeyDialog::build() {
    kit::rtl_window(this, kit::title(kind.title));
    setStyleSheet(kit::STYLE());
    setMinimumWidth(460);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 20, 24, 18);
    lay->setSpacing(12);
    auto *head = new QLabel(RLM + QStringLiteral("הקש עכשיו את הקיצור החדש"));
    head->setObjectName(QStringLiteral("cardTitle"));
    lay->addWidget(head);
    auto *hint = new QLabel(RLM + (kind.hint.isEmpty() ? base_hint() : kind.hint));
    hint->setObjectName(QStringLiteral("cardText"));
    hint->setWordWrap(true);
    lay->addWidget(hint);
    shown = new QLabel(kit::ltr(h.hotkey_label ? h.hotkey_label() : QString()));
    shown->setAlignment(Qt::AlignCenter);
    shown->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 600; padding: 14px; border-radius: 10px;"
                                        "background: #0E0D0C; border: 1px solid #4A4030;"));
    lay->addWidget(shown);
    msg = new QLabel;
    msg->setObjectName(QStringLiteral("status"));
    msg->setWordWrap(true);
    lay->addWidget(msg);
    auto *row = new QHBoxLayout;
    const auto btn = [](const QString &text, std::function<void()> fn, const QString &k = {}) {
        auto *b = new kit::RtlPushButton(RLM + text);
        // With no button able to take the focus, Space presses none of them and Tab has nowhere to
        // move, so both arrive in keyPressEvent() and can be chosen as shortcuts.
        b->setFocusPolicy(Qt::NoFocus);
        if (!k.isEmpty())
            b->setObjectName(k);
        QObject::connect(b, &QPushButton::clicked, b, [fn = std::move(fn)] { core::guard::call(fn); });
        return b;
    };
    save = btn(
        QStringLiteral("שמור"), [this] { _save(); }, QStringLiteral("primary"));
    save->setEnabled(false);
    row->addWidget(save);
    back = btn(QStringLiteral("חזרה ל-") + kit::ltr(text::hotkeys::label(kind.default_spec, kind.default_spec)),
               [this] { _default(); });
    row->addWidget(back);
    row->addStretch(1);
    row->addWidget(btn(QStringLiteral("ביטול"), [this] { reject(); }));
    lay->addLayout(row);
    // Paired with the call in done(), so a dialog that has been built has to be run to its end for
    // the pause to be lifted.
    if (h.hotkey_pause)
        h.hotkey_pause(true);
}

// Esc alone keeps its usual meaning. Other keys are not passed on to QDialog, where Enter would
// press the default button. A press that yields no spec leaves the previous choice in place.
void HotkeyDialog::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        QDialog::keyPressEvent(e);
        return;
    }
    const std::optional<QString> got = spec_of(e);
    if (!got)
        return;
    spec = *got;
    shown->setText(kit::ltr(text::hotkeys::label(*spec, *spec)));
    if (!allowed(*spec)) {
        save->setEnabled(false);
        msg->setText(kind.not_allowed_text);
        return;
    }
    save->setEnabled(true);
    const std::optional<QString> use = text::hotkeys::common_use(*spec);
    msg->setText(use ? QStringLiteral("⚠️ הקיצור הזה משמש בדרך כלל ל") + *use +
                           QLatin1Char('.')
                     : QString());
}

bool HotkeyDialog::allowed(const QString &s) const { return text::hotkeys::global_ok(s); }

QString HotkeyDialog::refused() const {
    return QStringLiteral("⚠️ הקיצור ") +
           kit::ltr(text::hotkeys::label(spec.value_or(QString()), kind.default_spec)) +
           QStringLiteral(" תפוס על ידי תוכנה אחרת. נסה קיצור אחר.");
}

bool HotkeyDialog::_sure(const QString &use) {
    const QString lab = kit::ltr(text::hotkeys::label(spec.value_or(QString()), kind.default_spec));
    kit::Question question{
        {},
        RLM + QStringLiteral("בטוח שאתה רוצה את ") + lab + QLatin1Char('?'),
        RLM + lab + QStringLiteral(" משמש בדרך כלל ל") + use + QStringLiteral(". אם תבחר בו, הוא יפתח את החיפוש של ") +
            kit::NAME_IN_TEXT() + QStringLiteral(" במקום זה, בכל התוכנות במחשב, כל עוד ") + kit::NAME_IN_TEXT() +
            QStringLiteral(" פתוח."),
        {{QStringLiteral("כן, לבחור בו"), QMessageBox::YesRole}, {QStringLiteral("לא"), QMessageBox::NoRole}},
        -1};
    question.icon = QMessageBox::Question;
    // The answer is the position in the button list, so "yes" has to stay first; every other
    // result leaves the dialog open.
    return kit::ask(question, this) == 0;
}

void HotkeyDialog::_default() {
    spec = kind.default_spec;
    _save();
}

// The default button comes here directly, past the save button and allowed(), so the question
// about a common use is asked here for both ways. A missing set_hotkey hook counts as a refusal,
// and after a refusal the dialog stays open for another key.
void HotkeyDialog::_save() {
    if (!spec)
        return;
    const std::optional<QString> use = text::hotkeys::common_use(*spec);
    if (use && !_sure(*use))
        return;
    if (h.set_hotkey && h.set_hotkey(*spec)) {
        accept();
        return;
    }
    msg->setText(refused());
}

// accept(), reject(), Esc and closing the window all end here, so this one place lifts the pause
// on each way out. On a successful save set_hotkey has already run by then, still within the
// pause.
void HotkeyDialog::done(int r) {
    if (h.hotkey_pause)
        core::guard::call([this] { h.hotkey_pause(false); });
    QDialog::done(r);
}

// ---- the DJ key --------------------------------------------------------------------------------

DjKeyDialog::DjKeyDialog(Hooks hooks, QWidget *parent)
    : HotkeyDialog(
          std::move(hooks), parent,
          {QStringLiteral("מקש פתיחה בתוך תוכנת התקלוט"), text::hotkeys::DJ_KEY_DEFAULT,
           QStringLiteral("המקש עובד רק כשתוכנת התקלוט מקדימה, ושם הוא לא יגיע אליה. אפשר Tab, מקש F לבד, או מקש "
                          "שינוי יחד עם רווח, אות או ספרה."),
           QStringLiteral("⚠️ זה כבר הקיצור הראשי לחיפוש. בחר מקש אחר.")}) {}

// Tab alone passes here, unlike in HotkeyDialog, because global_ok() is not consulted; just the
// main shortcut is ruled out. Both sides are brought to normal form first, so the comparison does
// not depend on how the setting was written.
bool DjKeyDialog::allowed(const QString &s) const {
    return text::hotkeys::normal(s) != text::hotkeys::normal(h.main_spec.value_or(QString()));
}

QString DjKeyDialog::refused() const {
    return QStringLiteral("⚠️ ") + kit::ltr(text::hotkeys::label(spec.value_or(QString()), kind.default_spec)) +
           QStringLiteral(" תפוס על ידי תוכנה אחרת, או שהוא כבר הקיצור הראשי. נסה מקש אחר.");
}

// The suggested key is taken without a question, even if it has a common use elsewhere.
bool DjKeyDialog::_sure(const QString &use) {
    if (spec == text::hotkeys::DJ_KEY_DEFAULT)
        return true;
    return HotkeyDialog::_sure(use);
}

// ---- the tag-list key --------------------------------------------------------------------------

QString TagKeyDialog::DEFAULT() { return core::is_mac ? QStringLiteral("ctrl+l") : QStringLiteral("alt+l"); }

TagKeyDialog::TagKeyDialog(Hooks hooks, QWidget *parent)
    : HotkeyDialog(
          std::move(hooks), parent,
          {QStringLiteral("קיצור ל-Tag List"), DEFAULT(),
           core::is_mac ? QStringLiteral("הקש את הקיצור שהגדרת ב-Rekordbox לפעולה Add selected tracks to Tag "
                                         "List. צריך ") +
                              kit::ltr(QStringLiteral("Control")) + QStringLiteral(", ") +
                              kit::ltr(QStringLiteral("Option")) + QStringLiteral(" או ⌘ יחד עם אות או ספרה.")
                        : QStringLiteral("הקש את הקיצור שהגדרת ב-Rekordbox לפעולה Add selected tracks to Tag "
                                         "List. צריך Ctrl או Alt יחד עם אות או ספרה."),
           QStringLiteral(
               "⚠️ Tab לבד היה תופס את Tab בכל התוכנות. את Tab אפשר לבחור בקיצור השני, שעובד רק "
               "בתוך תוכנת התקלוט.")}) {}

// Shown when tag_key_ok() turns the spec down. That check runs on saving, inside the set_hotkey
// hook, so the save button may be enabled for a key that ends up here.
QString TagKeyDialog::refused() const {
    return QStringLiteral("⚠️ ") + kit::ltr(text::hotkeys::label(spec.value_or(QString()), DEFAULT())) +
           QStringLiteral(" לא מתאים כאן. בחר קיצור אחר.");
}

// A shortcut with a common use is refused outright instead of being confirmed. Returning false
// makes _save() stop at once, so this message is not replaced by refused().
bool TagKeyDialog::_sure(const QString &use) {
    msg->setText(QStringLiteral("⚠️ ") + kit::ltr(text::hotkeys::label(spec.value_or(QString()), DEFAULT())) +
                 QStringLiteral(" משמש בדרך כלל ל") + use + QStringLiteral(". בחר קיצור אחר."));
    return false;
}

// ---- openers -----------------------------------------------------------------------------------

bool choose(const Hooks &hooks, QWidget *parent, const Factory &make) {
    // The factory hands over a new dialog, which is owned here and deleted on return.
    std::unique_ptr<HotkeyDialog> w(make ? make(hooks, parent) : new HotkeyDialog(hooks, parent));
    return kit::run_modal(*w) == QDialog::Accepted;
}

// Fits the DJ key's hooks into the slots HotkeyDialog uses and adds the main shortcut for
// allowed() to compare with. A setting that is not a string counts as empty.
bool choose_dj_key(const Hooks &h, const core::settings::Settings &settings, QWidget *parent) {
    Hooks mine;
    mine.hotkey_label = h.dj_key_label;
    mine.set_hotkey = h.set_dj_key;
    mine.hotkey_pause = h.hotkey_pause;
    const core::jsonvalue::Value main = settings.get(QStringLiteral("hotkey"));
    mine.main_spec = main.is_string() ? main.to_string() : QString();
    return choose(mine, parent, [](const Hooks &hk, QWidget *p) { return new DjKeyDialog(hk, p); });
}

// Needs a single letter or digit, so F keys, Space and Tab fail on the length of their names.
// Shift alone is not enough: "shift+l" fails, while "alt+l" has what the first two checks ask for.
// Off macOS "cmd" is refused even next to Ctrl or Alt.
bool tag_key_ok(const QString &spec) {
    const text::hotkeys::Shortcut s = text::hotkeys::parse(spec);
    if (s.key.size() != 1 || !(s.key[0].isDigit() || (s.key[0] >= u'a' && s.key[0] <= u'z')))
        return false;
    const QStringList counting = core::is_mac
                                     ? QStringList{QStringLiteral("ctrl"), QStringLiteral("alt"), QStringLiteral("cmd")}
                                     : QStringList{QStringLiteral("ctrl"), QStringLiteral("alt")};
    if (!std::any_of(counting.begin(), counting.end(), [&](const QString &m) { return s.mods.contains(m); }))
        return false;
    if (!core::is_mac && s.mods.contains(QStringLiteral("cmd")))
        return false;
    return !text::hotkeys::common_use(spec).has_value();
}

bool choose_tag_key(core::settings::Settings &settings, QWidget *parent) {
    const QString key = platform::RB_TAG_SETTING();
    // Holds settings by reference, which is fine because the hooks are used just while choose()
    // runs its modal window below.
    const auto stored = [&settings, key] {
        const core::jsonvalue::Value v = settings.get(key);
        return v.is_string() ? v.to_string() : QString();
    };
    Hooks hooks;
    hooks.hotkey_label = [stored] {
        const QString s = stored();
        return text::hotkeys::label(s.isEmpty() ? TagKeyDialog::DEFAULT() : s, TagKeyDialog::DEFAULT());
    };
    hooks.set_hotkey = [&settings, key, stored](const QString &spec) {
        if (!tag_key_ok(spec))
            return false;
        // Choosing the stored key again succeeds without touching rb_tag_ready. With nothing
        // stored yet, even the default counts as a change: it is written out and the flag is set
        // to false.
        if (spec != stored()) {
            settings.set(key, spec);
            settings.set(QStringLiteral("rb_tag_ready"), false);
        }
        return true;
    };
    hooks.hotkey_pause = [](bool) {};
    return choose(hooks, parent, [](const Hooks &hk, QWidget *p) { return new TagKeyDialog(hk, p); });
}

} // namespace velmora::tools::hotkey_dialog
