/*
 * Builds a window with two permission rows and one row for the search shortcut, and keeps their
 * marks current by polling. The constructor fills the rows table through _row, then starts a
 * one-second timer that calls refresh, which reads the permissions, the setting and the hooks
 * afresh each time. The permission buttons open a settings page, while the shortcut button runs
 * the recorder and refreshes at once. Finishing writes mac_welcome_seen only when both permissions
 * are there, and needed reads it back. Pages are opened through a replaceable function that the
 * whole process shares behind a mutex.
 */
#include "tools/mac_welcome.h"

#include "core/guard.h"
#include "core/settings.h"
#include "platform/sysutil.h"
#include "kit/settings_look.h"
#include "kit/brand.h"
#include "kit/question.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::tools::mac_welcome {

namespace {

// The Unicode right-to-left mark. Put first, it gives a line that begins with a digit or a Latin
// word a right-to-left base direction, as in the numbered row titles.
const QChar RLM(0x200F);

QMutex g_opener_lock;
std::function<void(const QString &)> g_opener;

void open_pane(const QString &url) {
    std::function<void(const QString &)> opener;
    {
        // The function is copied under the lock and called after it is released, so an opener that
        // itself calls set_pane_opener does not deadlock on this non-recursive mutex.
        QMutexLocker lock(&g_opener_lock);
        opener = g_opener;
    }
    if (opener)
        opener(url);
    else
        QProcess::startDetached(QStringLiteral("open"), {url});
}

} // namespace

const QMap<QString, QString> &PANES() {
    // The map is built on the first call and lives until the program ends, so the returned
    // reference stays valid. _access and _screen look up by these keys; a misspelt key would give
    // them an empty address, not an error.
    static const QMap<QString, QString> panes = {
        {QStringLiteral("access"),
         QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")},
        {QStringLiteral("screen"),
         QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture")},
    };
    return panes;
}

void set_pane_opener(std::function<void(const QString &)> opener) {
    QMutexLocker lock(&g_opener_lock);
    // Passing an empty function brings back the system's open command, since open_pane tests for
    // one.
    g_opener = std::move(opener);
}

// Polled every second while the window is open, so both checks pass false; true is kept for the
// row buttons.
bool _access_ok() { return platform::has_permissions(false); }
bool _screen_ok() { return platform::can_read_screen(false); }

bool needed(const core::settings::Settings &settings) {
    if (!settings.get(QStringLiteral("mac_welcome_seen")).to_bool(false))
        return true;
    // A finished first run is not enough: with mac_welcome_seen true, accessibility granted and
    // screen recording missing, the answer is still true.
    return !_access_ok() || !_screen_ok();
}

void show(core::settings::Settings &settings, const tools::hotkey_dialog::Hooks &hooks) {
    MacWelcome w(settings, hooks);
    kit::run_modal(w);
}

// The settings are held by reference and must outlive the window; the hooks are the window's own
// copy.
MacWelcome::MacWelcome(core::settings::Settings &settings_, tools::hotkey_dialog::Hooks hooks)
    : settings(settings_), h(std::move(hooks)) {
    kit::rtl_window(this, kit::title(QStringLiteral("התחלה")));
    setStyleSheet(kit::STYLE());
    setMinimumWidth(620);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(26, 22, 26, 20);
    lay->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *logo = new QLabel;
    logo->setPixmap(kit::app_icon().pixmap(48, 48));
    head->addWidget(logo);
    auto *title = new QLabel(RLM + QStringLiteral("ברוך הבא ל-") + kit::APP_NAME);
    title->setObjectName(QStringLiteral("title"));
    head->addWidget(title, 1);
    lay->addLayout(head);
    auto *sub = new QLabel(RLM + QStringLiteral("שלושה דברים קטנים, פעם אחת, ואפשר לנגן. macOS שומר על המחשב שלך, ולכן "
                                                "צריך לאשר לתוכנה בעצמך."));
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    lay->addWidget(sub);
    // Rows appear in call order, below the heading and above the bottom buttons, because _row
    // appends to the window's layout. Each key must match one that refresh uses.
    _row(QStringLiteral("access"), QStringLiteral("1 · נגישות"),
         QStringLiteral("כדי לגרור את השיר לדק בשבילך. ב'הגדרות המערכת' שנפתחות: להדליק את ") + kit::APP_NAME +
             QStringLiteral(" ברשימה (אם צריך, לחיצה על המנעול וסיסמת המק)."),
         QStringLiteral("אשר נגישות"), [this] { _access(); });
    _row(QStringLiteral("screen"), QStringLiteral("2 · הקלטת מסך"),
         QStringLiteral(
             "כדי למצוא לבד את הדקים ואת Preparation. התוכנה רק מסתכלת על החלון של Traktor, לא מקליטה ולא שולחת "
             "כלום. אחרי ההדלקה macOS יבקש 'Quit & Reopen' — לאשר, והתוכנה תיפתח מחדש."),
         QStringLiteral("אשר הקלטת מסך"), [this] { _screen(); });
    // The text stays empty here because refresh writes it, with the current shortcut in it.
    _row(QStringLiteral("key"), QStringLiteral("3 · קיצור לחיפוש"), QString(), QStringLiteral("בחר קיצור אחר"),
         [this] { _key(); });
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    later_btn = new QPushButton(RLM + QStringLiteral("אחר כך"));
    // Leaves mac_welcome_seen as it was, so a first run put off this way is offered again.
    connect(later_btn, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(later_btn);
    done_btn = new QPushButton(RLM + QStringLiteral("סיום"));
    done_btn->setObjectName(QStringLiteral("primary"));
    connect(done_btn, &QPushButton::clicked, this, [this] { core::guard::call([this] { _finish(); }); });
    bottom->addWidget(done_btn);
    lay->addLayout(bottom);
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, [this] { core::guard::call([this] { refresh(); }); });
    timer.start();
    // Fills the marks at once instead of leaving them blank for the first second. It has to come
    // after the rows and done_btn exist, as refresh uses them without a null check.
    refresh();
}

void MacWelcome::_row(const QString &key, const QString &title, const QString &text, const QString &btn_text,
                      std::function<void()> fn) {
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("card"));
    auto *lay = new QHBoxLayout(frame);
    lay->setContentsMargins(16, 12, 16, 12);
    auto *mark = new QLabel;
    mark->setFixedWidth(34);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("font-size: 22px;"));
    lay->addWidget(mark);
    auto *column = new QVBoxLayout;
    auto *head = new QLabel(RLM + title);
    head->setObjectName(QStringLiteral("cardTitle"));
    column->addWidget(head);
    auto *line = new QLabel(RLM + text);
    line->setObjectName(QStringLiteral("cardText"));
    line->setWordWrap(true);
    column->addWidget(line);
    lay->addLayout(column, 1);
    auto *b = new QPushButton(RLM + btn_text);
    connect(b, &QPushButton::clicked, this, [fn = std::move(fn)] { core::guard::call(fn); });
    lay->addWidget(b);
    // The cast holds because the constructor installs a QVBoxLayout before its first _row call.
    // Adding the frame also makes the window its owner, so the pointers kept in rows last as long
    // as the window.
    static_cast<QVBoxLayout *>(layout())->addWidget(frame);
    rows.insert(key, {mark, line, b});
}

void MacWelcome::refresh() {
    const bool a = _access_ok(), s = _screen_ok();
    const core::jsonvalue::Value hk = settings.get(QStringLiteral("hotkey"));
    // Without the hook there is no conflict, and a stored value that is not a string is passed to
    // it as an empty one.
    const bool conflict = h.hotkey_conflict && h.hotkey_conflict(hk.is_string() ? hk.to_string() : QString());
    const QString label = h.hotkey_label ? h.hotkey_label() : QString();
    const std::pair<QString, bool> states[] = {
        {QStringLiteral("access"), a}, {QStringLiteral("screen"), s}, {QStringLiteral("key"), !conflict}};
    for (const auto &[key, ok] : states) {
        const auto &[mark, text, btn] = rows[key];
        mark->setText(ok ? QStringLiteral("✅") : QStringLiteral("⚠️"));
        // A permission button disappears once its permission is granted and returns if it is
        // withdrawn. The shortcut button stays, since the shortcut can be changed at any time.
        if (key != QLatin1String("key"))
            btn->setVisible(!ok);
    }
    std::get<1>(rows[QStringLiteral("key")])
        ->setText(
            RLM + QStringLiteral("החיפוש נפתח ב-") + label + QStringLiteral(". ") +
            (conflict
                 ? QStringLiteral(
                       "⚠️ אצלך macOS משתמש בקיצור הזה גם להחלפת שפה (עברית / אנגלית), אז עדיף לבחור "
                       "אחר, למשל Option+Space.")
                 : QStringLiteral("אפשר תמיד לשנות ב-⚙ הגדרות ← כללי.")));
    // The tick depends on the two permissions alone; a shortcut conflict does not hold it back.
    done_btn->setText(RLM + (a && s ? QStringLiteral("סיום ✓") : QStringLiteral("סיום")));
}

void MacWelcome::_access() {
    platform::has_permissions(true);
    open_pane(PANES().value(QStringLiteral("access")));
}

void MacWelcome::_screen() {
    platform::can_read_screen(true);
    open_pane(PANES().value(QStringLiteral("screen")));
}

void MacWelcome::_key() {
    // The result is not needed: refresh reads the label and the conflict again whether or not a
    // shortcut was saved.
    tools::hotkey_dialog::choose(h, this);
    refresh();
}

void MacWelcome::_finish() {
    // The window closes either way, but the flag is written only with both permissions present.
    if (_access_ok() && _screen_ok())
        settings.set(QStringLiteral("mac_welcome_seen"), true);
    accept();
}

void MacWelcome::done(int r) {
    // Accepting, rejecting and closing the window all end in done, so stopping the timer here
    // covers each way out.
    timer.stop();
    QDialog::done(r);
}

} // namespace velmora::tools::mac_welcome
