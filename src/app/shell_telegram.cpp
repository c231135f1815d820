/*
 * Joins the Telegram source to the shell: its signals become notices and popup updates, and its
 * list is loaded, synced and released by three alarms. arm_load and arm_unload start the one-shot
 * alarms, and load, unload and quiet_sync check again whether the shell is active before they act.
 * A sync asked for by hand sets m_sync_asked, which stays up until the source reports its end or a
 * failure, so the user gets one closing notice. The tray menus, the settings window and the
 * self-check read the same source.
 */
#include "app/shell_telegram.h"

#include "app/shell.h"
#include "app/shell_life.h"
#include "app/shell_server.h"
#include "app/shell_world.h"

#include "core/guard.h"
#include "core/log.h"
#include "core/settings.h"
#include "kit/brand.h"
#include "library/library.h"
#include "server/reporter.h"
#include "server/server.h"
#include "telegram/telegram_source.h"
#include "telegram/tg_dialog.h"
#include "telegram/tgkeys.h"
#include "tools/consent.h"
#include "tools/selfcheck.h"
#include "tools/settings_dialog.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>

#include <stdexcept>

namespace velmora::app {

using telegram::telegram_source::TelegramSource;

namespace {

// Asks Telegram whether the account is signed in, on the calling worker thread, without
// recording the answer in the settings; throws when no answer comes in time.
bool signed_in_now(TelegramSource &source, int timeout_s) {
    // Created on the calling thread and handed over as the context of the callback, which writes
    // to locals of this function; the function therefore stays until the answer is in.
    QObject context;
    QEventLoop loop;
    std::optional<telegram::telegram_source::StepResult> answer;
    source.is_authorized_unrecorded(
        &context,
        [&](const telegram::telegram_source::StepResult &r) {
            answer = r;
            loop.quit();
        },
        timeout_s);
    // The callback may already have run inside the call above. Its quit() would then have come
    // before exec() and had no effect on it, leaving the loop waiting for an answer already
    // received.
    if (!answer)
        loop.exec();
    // The loop can also be ended from outside, for instance when its thread is told to quit, so a
    // missing answer is still possible here. Throwing keeps "could not find out" apart from a
    // plain "not signed in".
    if (!answer || answer->error)
        throw std::runtime_error(answer && answer->error ? answer->error->name().toStdString() : "no answer");
    return answer->authorized;
}

} // namespace

TelegramWiring::TelegramWiring(Shell &shell, TelegramSource &source, Clock &clock)
    : m_shell(shell), m_source(source), m_load(clock, LOAD_WAIT, Alarm::Kind::Once),
      m_unload(clock, UNLOAD_WAIT, Alarm::Kind::Once), m_sync(clock, SYNC_EVERY, Alarm::Kind::Repeat) {
    // The maker's "tg" switch goes to the key choice.
    server::report::set_tg_switch(
        [](core::settings::Settings &s, const QString &value) { return telegram::tgkeys::set_remote(s, value); });
    connect(&m_load, &Alarm::fired, this, core::guard::guarded([this] { load(); }));
    connect(&m_unload, &Alarm::fired, this, core::guard::guarded([this] { unload(); }));
    connect(&m_sync, &Alarm::fired, this, core::guard::guarded([this] { quiet_sync(); }));

    ui::SearchPopup *popup = shell.popup.get();
    // changed can fire many times during a sync. The end is announced only if the user asked and
    // the source is no longer syncing, and the flag is lowered first so that later changes stay
    // quiet.
    connect(&source, &TelegramSource::changed, this, core::guard::guarded([this, popup] {
        popup->on_library_changed();
        if (m_sync_asked && !m_source.syncing()) {
            m_sync_asked = false;
            m_shell.notify(QStringLiteral("✔ הסנכרון עם טלגרם הסתיים."));
        }
    }));
    connect(&source, &TelegramSource::progress, popup, &ui::SearchPopup::on_download_progress);
    connect(&source, &TelegramSource::downloaded, this,
            core::guard::wrap(
                [this](const QString &path, qint64 chat, qint64 message) { on_downloaded(path, chat, message); }));
    // ask_hebrew returns the user's choice directly; chat and message go back with it so that the
    // source can match the answer to its download.
    connect(&source, &TelegramSource::hebrew_question, this,
            core::guard::wrap([this, popup](const QString &name, qint64 chat, qint64 message) {
                m_source.answer_hebrew(chat, message, popup->ask_hebrew(name));
            }));
    connect(&source, &TelegramSource::failed, this,
            core::guard::wrap([this, popup](const QString &text, qint64 chat, qint64 message) {
                // Both ids at 0 mean that the failure belongs to no single message. A failed
                // download, say chat 5 and message 9, leaves the flag up, and the end of a sync
                // still running is announced as promised.
                if (chat == 0 && message == 0)
                    m_sync_asked = false; // the failure is the answer
                m_shell.notify(text);
                popup->on_download_failed(text, chat, message);
            }));
    connect(&source, &TelegramSource::notice, this,
            core::guard::wrap([this](const QString &text) { m_shell.notify(text); }));
    // A change of sign-in triggers a fresh automatic update check, under the same two conditions
    // as the one at start-up.
    if (shell.options.tester && server::ready())
        connect(&source, &TelegramSource::login_changed, this,
                core::guard::guarded([this] { m_shell.server->check_in_background(); }));
}

TelegramWiring::~TelegramWiring() {
    m_load.stop();
    m_unload.stop();
    m_sync.stop();
}

// ---- the list's timers ---------------------------------------------------------------------------

void TelegramWiring::start() { m_sync.start(); }

// Each of the two arm methods stops the other's alarm first, so a load and an unload are not
// pending together and the last call wins.
void TelegramWiring::arm_load() {
    m_unload.stop();
    m_source.reset_sync_failed_shown();
    m_load.start();
}

void TelegramWiring::arm_unload() {
    m_load.stop();
    m_unload.start();
}

// The shell may have gone inactive between arming and firing, so the state is asked again; loading
// now would bring in a list that nobody is using.
void TelegramWiring::load() {
    if (!m_shell.life->active())
        return;
    // The stored list is loaded before the sync is asked for. The argument true marks a sync that
    // the user did not ask for; sync_asked passes false.
    m_source.load();
    m_source.sync(true);
}

void TelegramWiring::unload() {
    if (m_shell.life->active())
        return;
    // The source can refuse while it is busy. The alarm is one-shot and has to be started again by
    // hand, and the world keeps its library until an unload succeeds.
    if (!m_source.unload()) {
        m_unload.start(); // busy: once more a minute later
        return;
    }
    m_shell.world->forget_library();
}

// A tick that finds the shell inactive does nothing; the repeating alarm simply comes round again.
void TelegramWiring::quiet_sync() {
    if (m_shell.life->active())
        m_source.sync(true);
}

// ---- a download arrives --------------------------------------------------------------------------

void TelegramWiring::on_downloaded(const QString &path, qint64 chat, qint64 message) {
    ui::SearchPopup &popup = *m_shell.popup;
    server::report::count(QStringLiteral("telegram_download"));
    const QString name = QFileInfo(path).fileName();
    // The library is told of the file before the popup is, so that the popup does not react to a
    // track the library has yet to hear of.
    m_shell.library->add_file(path);
    popup.on_downloaded(path, chat, message);
    // Asked after the popup has handled the download. A visible popup shows the result itself, so
    // the tray notice is kept for a hidden one.
    if (!popup.isVisible())
        m_shell.notify(QStringLiteral("ירד מטלגרם ✔ ") + name);
}

// ---- the tray ------------------------------------------------------------------------------------

void TelegramWiring::add_hebrew_menu(QMenu &menu) {
    heb_menu = menu.addMenu(QStringLiteral("עברית ב-Traktor אחרי הורדה מטלגרם"));
    heb_group = new QActionGroup(heb_menu);
    for (const auto &[key, label] : {std::pair{"ask", "שאל אותי כל פעם"}, std::pair{"always", "תמיד להפוך"},
                                     std::pair{"never", "אף פעם לא להפוך"}}) {
        QAction *a = heb_menu->addAction(QString::fromUtf8(label));
        a->setCheckable(true);
        // The data holds the value stored under heb_invert, while the label is display text only;
        // the labels can be reworded without touching saved settings.
        a->setData(QString::fromUtf8(key));
        heb_group->addAction(a);
    }
    // triggered comes from a user's choice and not from setChecked, so setting the marks in
    // sync_heb_menu does not write the setting back.
    connect(heb_group, &QActionGroup::triggered, this, core::guard::wrap([this](QAction *a) {
                m_shell.settings.set(QStringLiteral("heb_invert"), a->data().toString());
            }));
    connect(heb_menu, &QMenu::aboutToShow, this, core::guard::guarded([this] { sync_heb_menu(); }));
}

// Runs at each opening, because the setting can also be changed elsewhere. With "never" stored
// only the third row is checked; a stored value that matches no row leaves all three unchecked.
void TelegramWiring::sync_heb_menu() {
    const QString stored = m_shell.settings.get(QStringLiteral("heb_invert")).to_string();
    for (QAction *a : heb_group->actions()) {
        const QSignalBlocker block(a);
        a->setChecked(a->data().toString() == stored);
    }
}

void TelegramWiring::add_window_entries(QMenu &menu) {
    connect_act = menu.addAction(QStringLiteral("טלגרם: חיבור ובחירת קבוצות…"));
    connect(connect_act, &QAction::triggered, this, core::guard::guarded([this] { open_dialog(); }));
    if (m_shell.options.tester) {
        terms_act = menu.addAction(QStringLiteral("תנאי שימוש – טלגרם"));
        connect(terms_act, &QAction::triggered, this, core::guard::guarded([] { tools::consent::show_terms(); }));
    }
}

void TelegramWiring::add_sync_entries(QMenu &menu) {
    connect(menu.addAction(QStringLiteral("סנכרן טלגרם עכשיו")), &QAction::triggered, this,
            core::guard::guarded([this] { sync_asked(); }));
    depth_menu = menu.addMenu(QStringLiteral("טלגרם: כמה שנים לסרוק בכל קבוצה"));
    // The submenu starts empty and is filled as it opens, since groups, counts and depths change
    // while the app runs.
    connect(depth_menu, &QMenu::aboutToShow, this, core::guard::guarded([this] { build_depth_menu(); }));
}

void TelegramWiring::sync_asked() {
    if (m_source.chats().empty()) {
        m_shell.notify(QStringLiteral("אין קבוצות טלגרם מחוברות, אז אין מה לסנכרן. מחברים קבוצות בתפריט האייקון ← "
                                      "טלגרם: חיבור ובחירת קבוצות."));
        return;
    }
    // No second sync is started, but raising the flag makes the one already running announce its
    // end, even if it began as a quiet one.
    if (m_source.syncing()) {
        m_shell.notify(QStringLiteral("הסנכרון עם טלגרם כבר רץ. אודיע כשיסתיים."));
        m_sync_asked = true;
        return;
    }
    m_source.sync(false);
    // Nothing is returned by the call above, so whether a sync began is read from syncing()
    // straight afterwards. If it did not, the notice puts it down to Telegram not being connected,
    // and the flag stays down because no end will follow.
    if (m_source.syncing()) {
        m_sync_asked = true;
        m_shell.notify(QStringLiteral("מסנכרן את קבוצות הטלגרם… אודיע כשיסתיים."));
    } else {
        m_shell.notify(QStringLiteral("טלגרם לא מחובר עכשיו, אז אין מה לסנכרן. מתחברים בתפריט האייקון ← טלגרם: "
                                      "חיבור ובחירת קבוצות."));
    }
}

// Shows one submenu per connected group, titled with what has been scanned so far, or a single
// disabled row when there are no groups.
void TelegramWiring::build_depth_menu() {
    depth_menu->clear();
    const telegram::telegram_source::Chats groups = m_source.chats();
    if (groups.empty()) {
        depth_menu->addAction(QStringLiteral("אין קבוצות מחוברות"))->setEnabled(false);
        return;
    }
    const auto coverage = m_source.coverage();
    // The English locale fixes the digit grouping whatever the system's language: a count of 1234
    // is shown as 1,234.
    QLocale english(QLocale::English);
    for (const telegram::telegram_source::Chat &g : groups) {
        QString title = g.title + QStringLiteral("  ·  ");
        // coverage maps a group's id to its track count and the time of its oldest track in
        // seconds since the epoch, shown as a local date. A group without an entry has not been
        // scanned yet.
        if (coverage.contains(g.id)) {
            const auto [count, oldest] = coverage.value(g.id);
            title += english.toString(count) + QStringLiteral(" שירים מ-") +
                     QDateTime::fromSecsSinceEpoch(oldest).toString(QStringLiteral("dd.MM.yyyy"));
        } else {
            title += QStringLiteral("עוד לא נסרקה");
        }
        QMenu *sub = depth_menu->addMenu(title);
        // One action group per submenu makes the depths exclusive within that chat and leaves the
        // other chats alone.
        auto *group = new QActionGroup(sub);
        const int current = m_source.depth(g.id);
        for (const auto &[days, label] : telegram::telegram_source::DEPTHS()) {
            QAction *a = sub->addAction(label);
            a->setCheckable(true);
            // A stored depth that is not among DEPTHS leaves every row of this submenu unchecked.
            a->setChecked(days == current);
            group->addAction(a);
            // The id and the number of days are copied into the handler, which runs long after
            // groups and the loop variables are gone.
            connect(a, &QAction::triggered, this,
                    core::guard::guarded([this, id = g.id, d = days] { m_source.set_depth(id, d); }));
        }
    }
    if (m_source.syncing()) {
        depth_menu->addSeparator();
        depth_menu->addAction(QStringLiteral("⏳ סורק עכשיו…"))->setEnabled(false);
    }
}

// ---- the windows and the hooks -------------------------------------------------------------------

void TelegramWiring::open_dialog() {
    m_shell.popup->hide_popup(false);
    telegram::tg_dialog::open_gated(m_source, m_shell.settings, m_shell.options.tester);
}

// The lists, depths and syncing state are asked of the source at each call, while the depth
// choices are copied once as plain values. terms stays empty outside the tester edition, so its
// user has to test it first.
void TelegramWiring::fill_hooks(tools::settings_dialog::Hooks &h) {
    TelegramSource *t = &m_source;
    tools::settings_dialog::TelegramHooks tg;
    tg.open = [this] { open_dialog(); };
    tg.sync = [this] { sync_asked(); };
    tg.chats = [t] {
        QList<tools::settings_dialog::TelegramChat> out;
        for (const telegram::telegram_source::Chat &c : t->chats())
            out.append({c.id, c.title});
        return out;
    };
    tg.coverage = [t] { return t->coverage(); };
    tg.depth = [t](qint64 chat) { return t->depth(chat); };
    tg.set_depth = [t](qint64 chat, int days) { t->set_depth(chat, days); };
    tg.syncing = [t] { return t->syncing(); };
    for (const auto &[days, text] : telegram::telegram_source::DEPTHS())
        tg.depths.append({days, text});
    if (m_shell.options.tester)
        tg.terms = [] { tools::consent::show_terms(); };
    tg.open_guide = [] { kit::open_guide(kit::TG_GUIDE); };
    tg.auto_dir = [] { return telegram::telegram_source::auto_dir(); };
    tg.folder_problem = [](const QString &folder) { return telegram::telegram_source::folder_problem(folder); };
    h.telegram = std::move(tg);
}

void TelegramWiring::fill_selfcheck(tools::selfcheck::Services &s) {
    TelegramSource *t = &m_source;
    core::settings::Settings *store = &m_shell.settings;
    tools::selfcheck::TelegramCheck check;
    check.terms_accepted = [store] { return tools::consent::accepted(*store); };
    check.has_key = [store] { return telegram::tgkeys::keys(*store).has_value(); };
    // Blocks the calling thread in an event loop until the source answers, so the self-check has
    // to call it from a worker thread and be ready for it to throw.
    check.is_authorized = [t](int timeout_s) { return signed_in_now(*t, timeout_s); };
    check.chats = [t] {
        QList<qint64> ids;
        for (const telegram::telegram_source::Chat &c : t->chats())
            ids.append(c.id);
        return ids;
    };
    check.in_memory = [t] { return t->in_memory(); };
    check.track_count = [t] { return t->track_count(); };
    check.coverage = [t] {
        QHash<qint64, qint64> files;
        const auto cov = t->coverage();
        // Keeps only the count of each pair: chat 7 with 1234 tracks and an oldest time becomes 7
        // → 1234.
        for (auto it = cov.begin(); it != cov.end(); ++it)
            files.insert(it.key(), it.value().first);
        return files;
    };
    s.telegram = std::move(check);
}

} // namespace velmora::app
