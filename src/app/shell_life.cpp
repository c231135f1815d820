// The DJ program's life cycle (standby and active), the notices and the tray actions.
#include "app/shell.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/settings.h"
#include "library/collections.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "loader/toast.h"
#include "platform/sysutil.h"
#include "search/nowplaying.h"
#include "search/search.h"
#include "text/hotkeys.h"
#include "kit/brand.h"
#include "ui/searchpopup.h"

#include <QFile>
#include <QSystemTrayIcon>

namespace velmora::app {

using log::lcVelmora;

namespace {

bool position_set(const jsonvalue::Value &v) {
    if (v.is_null())
        return false;
    if (v.is_string())
        return !v.to_string().isEmpty();
    if (const jsonvalue::Array *a = v.array())
        return !a->empty();
    if (const jsonvalue::Object *o = v.object())
        return !o->empty();
    return true;
}

} // namespace

void Shell::watch() {
    if (QFile::exists(show_request)) {
        QFile::remove(show_request); // a failure leaves it for the next tick
        shown_by_hand = true;
        tray->show();
        if (!active)
            notify(kit::APP_NAME + QStringLiteral(" פועל ומחכה לתוכנת התקלוט."));
    }
    // The DJ program the DJ works with: its window on this display (a process of another display
    // or another user must not make the program in use flap).
    const djsoft::DJApp *found = djsoft::detect([](const QString &prefix) { return sysutil::program_shown(prefix); });
    if (found && active && *found != djsoft::current())
        deactivate();
    if (found && !active) {
        djsoft::set_current(*found);
        activate();
    } else if (!found && active) {
        deactivate();
    }
}

void Shell::activate() {
    // Each step stands alone: a failing one is logged and the others still run, so the system is
    // never left half active. The notices of one activation are shown one after another.
    ++m_batch;
    const djsoft::DJApp &dj = djsoft::current();
    active = true;
    step([this, &dj] {
        if (reporter.session_start)
            reporter.session_start(QString(dj.name));
    });
    // The offer to install the text-recognition component (8 s later) has nothing to offer here:
    // Tesseract's English data comes with the program's packages.
    if (dj == djsoft::REKORDBOX && !settings.get(QStringLiteral("heb_rekordbox_asked")).to_bool(false))
        step([this] { QTimer::singleShot(rekordbox_offer_ms, this, guarded([this] { offer_rekordbox_hebrew(); })); });
    step([this] { tray->show(); });
    step([this] {
        if (!started) {
            started = true;
            library->start();
        } else {
            library->refresh();
            library->rescan();
        }
    });
    step([this] { arm_telegram_load(); });
    step([this] { nowplaying->start(); });
    step([this] { QTimer::singleShot(4000, this, guarded([this] { searcher->warm(); })); });
    const QString place = sysutil::TRAY_PLACE();
    step([this] { dj_watch.start(); });
    step([this, &place] {
        if (settings.get(QStringLiteral("hotkey_on")).to_bool(true) && !hk->register_())
            notify(QStringLiteral("הקיצור ") + hotkeys::label(hk->spec()) +
                   QStringLiteral(
                       " תפוס על ידי תוכנה אחרת. אפשר לבחור קיצור אחר ב-⚙ הגדרות, או לפתוח את החיפוש מהאייקון ") +
                   place + QLatin1Char('.'));
    });
    step([this, &place, &dj] {
        const QString name = kit::APP_NAME;
        const bool auto_find = auto_ok && settings.get(QStringLiteral("auto_positions")).to_bool(true);
        if (!sysutil::has_permissions(true)) {
            if (auto_find && !sysutil::can_read_screen(true))
                notify(QStringLiteral("כדי ש-") + name +
                       QStringLiteral(" יטען שירים וימצא לבד את הדקים צריך לאשר שתי הרשאות: הגדרות המערכת ← פרטיות "
                                      "ואבטחה ← נגישות, וגם ← הקלטת מסך ושמע מערכת."));
            else
                notify(QStringLiteral("כדי לטעון שירים לדק צריך לאשר ל-") + name +
                       QStringLiteral(" גישה: הגדרות המערכת ← פרטיות ואבטחה ← נגישות."));
        } else if (!(position_set(settings.get(QStringLiteral("deck_a"))) &&
                     position_set(settings.get(QStringLiteral("deck_b")))) &&
                   !auto_find) {
            notify(name + QStringLiteral(" מוכן! בתפריט האייקון ") + place +
                   QStringLiteral(" סמן את מיקום דק A ודק B."));
        } else if (auto_find && !sysutil::can_read_screen(true)) {
            notify(QStringLiteral("כדי ש-") + name +
                   QStringLiteral(" ימצא לבד את הדקים ואת Preparation צריך לאשר: הגדרות המערכת ← פרטיות ואבטחה ← הקלטת "
                                  "מסך ושמע מערכת. עד אז משתמשים במיקום הידני."));
        } else if (dj != djsoft::TRAKTOR) {
            notify(name + QStringLiteral(" מוכן ל-") + QString(dj.name) + QStringLiteral(" — ") + keys_text() +
                   QStringLiteral(" לחיפוש."));
        } else {
            notify(name + QStringLiteral(" מוכן — ") + keys_text() + QStringLiteral(" לחיפוש."));
        }
    });
    if (dj == djsoft::TRAKTOR) {
        step([this] {
            if (const auto m = library::choice_mismatch())
                notify(QStringLiteral("פתוח ") + m->open + QStringLiteral(", אבל בהגדרות בחרת את הספרייה של ") +
                       m->chosen + QStringLiteral(". לשינוי: ⚙ ← ספרייה וכפולים."));
        });
    }
    step([this] { popup->update_hint(); });
    qCInfo(lcVelmora, "activated (%s running)", qUtf8Printable(QString(dj.name)));
    --m_batch;
    if (m_batch == 0 && !m_queue_timer.isActive())
        show_next();
}

void Shell::deactivate() {
    const djsoft::DJApp &dj = djsoft::current();
    active = false;
    step([this] {
        if (reporter.session_end)
            reporter.session_end(true);
    });
    step([this] { loader->end_session(); });
    step([this] { hk->unregister(); });
    step([this] { dj_watch.stop(); });
    step([this] { dj_key->unregister(); });
    step([this] { nowplaying->stop(); });
    step([this] { popup->hide(); });
    if (login && !shown_by_hand)
        step([this] { tray->hide(); });
    qCInfo(lcVelmora, "standby (%s closed)", qUtf8Printable(QString(dj.name)));
    step([this] { arm_telegram_unload(); });
    step([this] {
        if (hebrew_pending() != 0 && apply_hebrew_to_traktor)
            QTimer::singleShot(5000, this, guarded([this] {
                                   if (!sysutil::process_running(QStringLiteral("traktor")))
                                       apply_hebrew_to_traktor();
                               }));
    });
}

// ---- notices -----------------------------------------------------------------------------------

void Shell::notify(const QString &text) {
    qCInfo(lcVelmora, "notify: %s", qUtf8Printable(text));
    if (m_batch > 0 || m_queue_timer.isActive()) {
        m_queue << text;
        return;
    }
    show_now(text);
}

void Shell::show_now(const QString &text) {
    // Notices are Hebrew sentences, also those that open with a Latin name: shown with the
    // right-to-left mark in front, they read from the right.
    const QString shown = text.startsWith(QChar(0x200F)) ? text : QChar(0x200F) + text;
    if (popup->isVisible())
        popup->show_message(shown);
    else
        toast->show_text(shown);
}

void Shell::show_next() {
    if (m_queue.isEmpty())
        return;
    show_now(m_queue.takeFirst());
    // The next waits until this one had its full time on screen.
    if (!m_queue.isEmpty())
        m_queue_timer.start(popup->isVisible() ? 4000 : 4500);
}

// ---- tray actions ------------------------------------------------------------------------------

bool Shell::has_spots() const { return !loader->session_spots.isEmpty() || loader->has_learned(); }

void Shell::sync_spot_act() {
    spot_act->setVisible(has_spots());
    spot_act->setText(QStringLiteral("↩ שכח את המקומות שלימדתי בגרירה (חזור לזיהוי אוטומטי)"));
}

void Shell::forget_spots() {
    loader->end_session();
    loader->forget();
    notify(QStringLiteral("חזרתי לזיהוי האוטומטי של הדקים."));
}

void Shell::on_swap(bool on) {
    settings.set(QStringLiteral("swap"), on);
    popup->update_hint();
}

} // namespace velmora::app
