#include "app/shell_life.h"

#include "app/shell.h"
#include "app/shell_hebrew.h"
#include "app/shell_keys.h"
#include "app/shell_notices.h"
#include "app/shell_server.h"
#include "app/shell_telegram.h"
#include "app/shell_tray.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/osflags.h"
#include "core/paths.h"
#include "core/settings.h"
#include "kit/brand.h"
#include "library/collections.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "platform/sysutil.h"
#include "search/nowplaying.h"
#include "search/search.h"
#include "server/reporter.h"
#include "tools/selfcheck.h"
#include "ui/searchpopup.h"

#include <QFile>
#include <QSystemTrayIcon>

namespace velmora::app {

using core::log::lcVelmora;

namespace {

bool position_set(const core::jsonvalue::Value &v) {
    if (v.is_null())
        return false;
    if (v.is_string())
        return !v.to_string().isEmpty();
    if (const core::jsonvalue::Array *a = v.array())
        return !a->empty();
    if (const core::jsonvalue::Object *o = v.object())
        return !o->empty();
    return true;
}

// One step of activation or standby: a failure is logged as "Uncaught" and the caller goes on.
void step(const std::function<void()> &f) { core::guard::call(f); }

} // namespace

LifeCycle::LifeCycle(Shell &shell, bool login_)
    : login(login_), show_request(core::paths::data_dir() + QStringLiteral("/show_request")), m_shell(shell) {
    m_watcher.setInterval(2000);
    connect(&m_watcher, &QTimer::timeout, this, core::guard::guarded([this] { watch(); }));
}

void LifeCycle::start() {
    m_watcher.start();
    // A DJ program that already runs is activated now; a failure here is logged like the timer's
    // and never keeps the application from opening.
    core::guard::call([this] { watch(); });
}

void LifeCycle::watch() {
    if (QFile::exists(show_request)) {
        QFile::remove(show_request); // a failure leaves it for the next tick
        m_shown_by_hand = true;
        m_shell.tray->icon->show();
        if (!m_active)
            m_shell.notify(kit::APP_NAME + QStringLiteral(" פועל ומחכה לתוכנת התקלוט."));
    }
    // The DJ program the DJ works with: its window on this display (a process of another display
    // or another user must not make the program in use flap).
    const core::djsoft::DJApp *found =
        core::djsoft::detect([](const QString &prefix) { return platform::program_shown(prefix); });
    if (found && m_active && *found != core::djsoft::current())
        deactivate();
    if (found && !m_active) {
        core::djsoft::set_current(*found);
        activate();
    } else if (!found && m_active) {
        deactivate();
    }
}

void LifeCycle::activate() {
    // The notices of one activation are shown one after another.
    Shell &s = m_shell;
    s.notices->begin_batch();
    const core::djsoft::DJApp &dj = core::djsoft::current();
    m_active = true;
    step([&s, &dj] { s.server->reporter().session_start(QString(dj.name)); });
    // The offer to install the text-recognition component (8 s later) has nothing to offer here:
    // Tesseract's English data comes with the program's packages.
    if (dj == core::djsoft::REKORDBOX)
        step([&s] { s.hebrew->arm_rekordbox_offer(); });
    step([&s] { s.tray->icon->show(); });
    step([this, &s] {
        if (!m_started) {
            m_started = true;
            s.library->start();
        } else {
            s.library->refresh();
            s.library->rescan();
        }
    });
    step([&s] {
        if (s.tg)
            s.tg->arm_load();
    });
    step([&s] { s.nowplaying->start(); });
    step([this, &s] { QTimer::singleShot(4000, this, core::guard::guarded([&s] { s.searcher->warm(); })); });
    step([&s] { s.keys->start_watch(); });
    step([&s] {
        if (!s.keys->register_search())
            s.notify(QStringLiteral("הקיצור ") + s.keys->hotkey_label() +
                     QStringLiteral(
                         " תפוס על ידי תוכנה אחרת. אפשר לבחור קיצור אחר ב-⚙ הגדרות, או לפתוח את החיפוש מהאייקון ") +
                     platform::TRAY_PLACE() + QLatin1Char('.'));
    });
    step([this] { ready_notice(); });
    if (dj == core::djsoft::TRAKTOR) {
        step([&s] {
            if (const auto m = library::choice_mismatch())
                s.notify(QStringLiteral("פתוח ") + m->open + QStringLiteral(", אבל בהגדרות בחרת את הספרייה של ") +
                         m->chosen + QStringLiteral(". לשינוי: ⚙ ← ספרייה וכפולים."));
        });
    }
    step([&s] { s.popup->update_hint(); });
    qCInfo(lcVelmora, "activated (%s running)", qUtf8Printable(QString(dj.name)));
    s.notices->end_batch();
}

// What is missing (a permission, the deck positions), or that the system is ready and which keys
// open the search.
void LifeCycle::ready_notice() {
    Shell &s = m_shell;
    const core::djsoft::DJApp &dj = core::djsoft::current();
    const QString name = kit::APP_NAME;
    const QString place = platform::TRAY_PLACE();
    const bool auto_find = s.auto_ok && s.settings.get(QStringLiteral("auto_positions")).to_bool(true);
    if (!platform::has_permissions(true)) {
        if (!core::is_mac) // X11: the input check is the XTest extension, which nothing grants
            s.notify(tools::selfcheck::NO_XTEST());
        else if (auto_find && !platform::can_read_screen(true))
            s.notify(QStringLiteral("כדי ש-") + name +
                     QStringLiteral(" יטען שירים וימצא לבד את הדקים צריך לאשר שתי הרשאות: הגדרות המערכת ← פרטיות "
                                    "ואבטחה ← נגישות, וגם ← הקלטת מסך ושמע מערכת."));
        else
            s.notify(QStringLiteral("כדי לטעון שירים לדק צריך לאשר ל-") + name +
                     QStringLiteral(" גישה: הגדרות המערכת ← פרטיות ואבטחה ← נגישות."));
    } else if (!(position_set(s.settings.get(QStringLiteral("deck_a"))) &&
                 position_set(s.settings.get(QStringLiteral("deck_b")))) &&
               !auto_find) {
        s.notify(name + QStringLiteral(" מוכן! בתפריט האייקון ") + place + QStringLiteral(" סמן את מיקום דק A ודק B."));
    } else if (auto_find && !platform::can_read_screen(true)) {
        s.notify(core::is_mac ? QStringLiteral("כדי ש-") + name +
                                    QStringLiteral(" ימצא לבד את הדקים ואת Preparation צריך לאשר: הגדרות המערכת ← "
                                                   "פרטיות ואבטחה ← הקלטת מסך ושמע מערכת. עד אז משתמשים במיקום הידני.")
                              : name + QStringLiteral(" לא מצליח לקרוא את המסך של התצוגה, ולכן לא ימצא לבד את "
                                                      "הדקים ואת Preparation. עד אז משתמשים במיקום הידני."));
    } else {
        // Only keys that open the search are named: a shortcut another program holds is not.
        const bool none = s.keys->search_refused() && !s.settings.get(QStringLiteral("dj_key_on")).to_bool(true);
        const QString keys = none ? QStringLiteral("אין קיצור שפותח את החיפוש: בוחרים קיצור אחר ב-⚙ הגדרות, ועד אז "
                                                   "פותחים אותו מהאייקון ") +
                                        place + QLatin1Char('.')
                                  : s.keys->keys_text() + QStringLiteral(" לחיפוש.");
        if (dj != core::djsoft::TRAKTOR)
            s.notify(name + QStringLiteral(" מוכן ל-") + QString(dj.name) + QStringLiteral(" — ") + keys);
        else
            s.notify(name + QStringLiteral(" מוכן — ") + keys);
    }
}

void LifeCycle::deactivate() {
    Shell &s = m_shell;
    const core::djsoft::DJApp &dj = core::djsoft::current();
    m_active = false;
    step([&s] { s.server->reporter().session_end(true); });
    step([&s] { s.loader->end_session(); });
    s.keys->standby();
    step([&s] { s.nowplaying->stop(); });
    step([&s] { s.popup->hide(); });
    if (login && !m_shown_by_hand)
        step([&s] { s.tray->icon->hide(); });
    qCInfo(lcVelmora, "standby (%s closed)", qUtf8Printable(QString(dj.name)));
    step([&s] {
        if (s.tg)
            s.tg->arm_unload();
    });
    step([&s] { s.hebrew->arm_after_standby(); });
}

} // namespace velmora::app
