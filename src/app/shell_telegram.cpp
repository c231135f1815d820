// The Telegram source in the shell (editions with Telegram): the source and its signals, the
// list's load, unload and quiet-sync timers, the tray's Telegram entries, and what happens when a
// download arrives.
#include "core/guard.h"
#include "app/shell.h"

#include "core/edition.h"
#include "core/log.h"
#include "core/settings.h"
#include "hebrew/hebtag.h"
#include "library/library.h"
#include "online/djsets.h"
#include "server/reporter.h"
#include "server/server.h"
#include "telegram/telegram_source.h"
#include "telegram/tgkeys.h"
#include "ui/searchpopup.h"
#include "ui/worldbridge.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>

namespace velmora::app {

using telegram_source::TelegramSource;

void Shell::setup_telegram() {
    if (!edition::TELEGRAM())
        return;
    telegram = std::make_unique<TelegramSource>(settings);
    // The maker's "tg" switch goes to the key choice.
    report::set_tg_switch([](settings::Settings &s, const QString &value) { return tgkeys::set_remote(s, value); });
    tg_load.setSingleShot(true);
    tg_load.setInterval(15 * 1000);
    connect(&tg_load, &QTimer::timeout, this, guarded([this] { load_telegram(); }));
    tg_unload.setSingleShot(true);
    tg_unload.setInterval(60 * 1000);
    connect(&tg_unload, &QTimer::timeout, this, guarded([this] { unload_telegram(); }));
}

search::TelegramList Shell::telegram_list() const {
    if (!telegram)
        return {};
    return [t = telegram.get()] { return t->tracks(); };
}

void Shell::wire_telegram() {
    if (!telegram)
        return;
    TelegramSource *t = telegram.get();
    connect(t, &TelegramSource::changed, popup.get(), guarded([this] { popup->on_library_changed(); }));
    connect(t, &TelegramSource::progress, popup.get(), &ui::SearchPopup::on_download_progress);
    connect(t, &TelegramSource::downloaded, this, guard::wrap([this](const QString &path, qint64 chat, qint64 message) {
                on_downloaded(path, chat, message);
            }));
    connect(t, &TelegramSource::failed, this, guard::wrap([this](const QString &text, qint64 chat, qint64 message) {
                notify(text);
                popup->on_download_failed(text, chat, message);
            }));
    connect(t, &TelegramSource::notice, this, guard::wrap([this](const QString &text) { notify(text); }));
    if (edition::TESTER() && server::ready())
        connect(t, &TelegramSource::login_changed, this,
                guarded([this] { server_pool->start([this] { guard::call([this] { server_check(false); }); }); }));
}

void Shell::start_telegram() {
    if (!telegram)
        return;
    tg_timer.setInterval(10 * 60 * 1000);
    connect(&tg_timer, &QTimer::timeout, this, guarded([this] {
        if (active)
            telegram->sync(true);
    }));
    tg_timer.start();
}

void Shell::arm_telegram_load() {
    if (!telegram)
        return;
    tg_unload.stop();
    telegram->reset_sync_failed_shown();
    tg_load.start();
}

void Shell::arm_telegram_unload() {
    if (!telegram)
        return;
    tg_load.stop();
    tg_unload.start();
}

void Shell::load_telegram() {
    if (!active || !telegram)
        return;
    telegram->load();
    telegram->sync(true);
}

void Shell::unload_telegram() {
    if (active || !telegram)
        return;
    if (!telegram->unload()) {
        tg_unload.start(); // busy: once more a minute later
        return;
    }
    if (world)
        if (djsets::IsraeliSets *il = world->source().il())
            il->forget_library();
}

void Shell::on_downloaded(const QString &path, qint64 chat, qint64 message) {
    report::count(QStringLiteral("telegram_download"));
    const QString name = QFileInfo(path).fileName();
    try {
        if (!telegram || !telegram->take_heb_decided(path)) {
            if (hebtag::needs_question(path) && !hebtag::was_reversed(path) && popup->ask_hebrew(name))
                hebtag::invert_file(path, true);
        }
    } catch (const std::exception &) {
        qCCritical(log::lcVelmora, "hebrew tags\n%s", qUtf8Printable(guard::describe(std::current_exception()).text()));
    }
    library->add_file(path);
    popup->on_downloaded(path, chat, message);
    if (!popup->isVisible())
        notify(QStringLiteral("ירד מטלגרם ✔ ") + name);
}

// ---- the tray ----------------------------------------------------------------------------------

void Shell::add_telegram_hebrew_menu() {
    if (!telegram)
        return;
    heb_menu = menu->addMenu(QStringLiteral("עברית ב-Traktor אחרי הורדה מטלגרם"));
    heb_group = new QActionGroup(heb_menu);
    for (const auto &[key, label] : {std::pair{"ask", "שאל אותי כל פעם"}, std::pair{"always", "תמיד להפוך"},
                                     std::pair{"never", "אף פעם לא להפוך"}}) {
        QAction *a = heb_menu->addAction(QString::fromUtf8(label));
        a->setCheckable(true);
        a->setData(QString::fromUtf8(key));
        heb_group->addAction(a);
    }
    connect(heb_group, &QActionGroup::triggered, this,
            guard::wrap([this](QAction *a) { settings.set(QStringLiteral("heb_invert"), a->data().toString()); }));
    connect(heb_menu, &QMenu::aboutToShow, this, guarded([this] { sync_heb_menu(); }));
}

void Shell::sync_heb_menu() {
    if (!heb_group)
        return;
    const QString stored = settings.get(QStringLiteral("heb_invert")).to_string();
    for (QAction *a : heb_group->actions()) {
        const QSignalBlocker block(a);
        a->setChecked(a->data().toString() == stored);
    }
}

void Shell::add_telegram_window_entries() {
    if (!telegram)
        return;
    // The connect window and the terms window come from their own module through these hooks;
    // an entry shows only while its hook is set.
    tg_connect_act = menu->addAction(QStringLiteral("טלגרם: חיבור ובחירת קבוצות…"));
    connect(tg_connect_act, &QAction::triggered, this, guarded([this] {
                if (open_telegram_dialog)
                    open_telegram_dialog();
            }));
    if (edition::TESTER()) {
        tg_terms_act = menu->addAction(QStringLiteral("תנאי שימוש – טלגרם"));
        connect(tg_terms_act, &QAction::triggered, this, guarded([this] {
                    if (show_terms)
                        show_terms();
                }));
    }
    connect(menu.get(), &QMenu::aboutToShow, this, guarded([this] {
                tg_connect_act->setVisible(bool(open_telegram_dialog));
                if (tg_terms_act)
                    tg_terms_act->setVisible(bool(show_terms));
            }));
}

void Shell::add_telegram_sync_entries() {
    if (!telegram)
        return;
    connect(menu->addAction(QStringLiteral("סנכרן טלגרם עכשיו")), &QAction::triggered, this,
            guarded([this] { telegram->sync(false); }));
    depth_menu = menu->addMenu(QStringLiteral("טלגרם: כמה שנים לסרוק בכל קבוצה"));
    connect(depth_menu, &QMenu::aboutToShow, this, guarded([this] { build_depth_menu(); }));
}

void Shell::build_depth_menu() {
    depth_menu->clear();
    const telegram_source::Chats groups = telegram->chats();
    if (groups.empty()) {
        depth_menu->addAction(QStringLiteral("אין קבוצות מחוברות"))->setEnabled(false);
        return;
    }
    const auto coverage = telegram->coverage();
    QLocale english(QLocale::English);
    for (const telegram_source::Chat &g : groups) {
        QString title = g.title + QStringLiteral("  ·  ");
        if (coverage.contains(g.id)) {
            const auto [count, oldest] = coverage.value(g.id);
            title += english.toString(count) + QStringLiteral(" שירים מ-") +
                     QDateTime::fromSecsSinceEpoch(oldest).toString(QStringLiteral("dd.MM.yyyy"));
        } else {
            title += QStringLiteral("עוד לא נסרקה");
        }
        QMenu *sub = depth_menu->addMenu(title);
        auto *group = new QActionGroup(sub);
        const int current = telegram->depth(g.id);
        for (const auto &[days, label] : telegram_source::DEPTHS()) {
            QAction *a = sub->addAction(label);
            a->setCheckable(true);
            a->setChecked(days == current);
            group->addAction(a);
            connect(a, &QAction::triggered, this, guarded([this, id = g.id, d = days] { telegram->set_depth(id, d); }));
        }
    }
    if (telegram->syncing()) {
        depth_menu->addSeparator();
        depth_menu->addAction(QStringLiteral("⏳ סורק עכשיו…"))->setEnabled(false);
    }
}

} // namespace velmora::app
