// Where the parts that came into the program on their own meet: the settings window's hooks of
// Telegram, the playlist sources, the performance page and the self-check; the Telegram windows
// behind the tray's entries; the self-check's Telegram row.
#include "app/shell.h"
#include "app/shell_tgwindows.h"

#include "telegram/telegram_source.h"
#include "telegram/tgkeys.h"
#include "tools/consent.h"
#include "tools/perf_page.h"
#include "tools/selfcheck.h"
#include "tools/settings_dialog.h"
#include "kit/brand.h"

#include <QEventLoop>

#include <stdexcept>

namespace velmora::app {

namespace {

// Asks Telegram whether the account is signed in, on the calling worker thread, without
// recording the answer in the settings; throws when no answer comes in time.
bool signed_in_now(telegram_source::TelegramSource &source, int timeout_s) {
    QObject context;
    QEventLoop loop;
    std::optional<telegram_source::StepResult> answer;
    source.is_authorized(
        &context,
        [&](const telegram_source::StepResult &r) {
            answer = r;
            loop.quit();
        },
        timeout_s, false);
    if (!answer)
        loop.exec();
    if (!answer || answer->error)
        throw std::runtime_error(answer && answer->error ? answer->error->name.toStdString() : "no answer");
    return answer->authorized;
}

} // namespace

void Shell::join_services() {
    if (telegram) {
        telegram_source::TelegramSource *t = telegram.get();
        open_telegram_dialog = [this, t] { velmora::app::open_telegram_dialog(*this, *t); };
        show_terms = [] { velmora::app::show_terms(); };
        settings_extras.push_back([this, t](settings_dialog::Hooks &h) {
            settings_dialog::TelegramHooks tg;
            tg.open = [this] { open_telegram_dialog(); };
            tg.sync = [t] { t->sync(false); };
            tg.chats = [t] {
                QList<settings_dialog::TelegramChat> out;
                for (const telegram_source::Chat &c : t->chats())
                    out.append({c.id, c.title});
                return out;
            };
            tg.coverage = [t] { return t->coverage(); };
            tg.depth = [t](qint64 chat) { return t->depth(chat); };
            tg.set_depth = [t](qint64 chat, int days) { t->set_depth(chat, days); };
            tg.syncing = [t] { return t->syncing(); };
            for (const auto &[days, text] : telegram_source::DEPTHS())
                tg.depths.append({days, text});
            if (edition::TESTER())
                tg.terms = [this] { show_terms(); };
            tg.open_guide = [] { kit::open_guide(kit::TG_GUIDE); };
            tg.auto_dir = [] { return telegram_source::auto_dir(); };
            tg.folder_problem = [](const QString &folder) { return telegram_source::folder_problem(folder); };
            h.telegram = std::move(tg);
        });
    }
    if (youtube && spotify)
        settings_extras.push_back([this](settings_dialog::Hooks &h) {
            h.open_source = [this](const QString &key) { open_source_dialog(key); };
        });
    settings_extras.push_back([this](settings_dialog::Hooks &h) {
        h.perf_panel = [] { return static_cast<QWidget *>(new perf_page::PerfPanel); };
        h.selfcheck = [this] { open_selfcheck(); };
    });
}

void Shell::telegram_selfcheck(selfcheck::Services &s) {
    if (!telegram)
        return;
    telegram_source::TelegramSource *t = telegram.get();
    selfcheck::TelegramCheck check;
    check.terms_accepted = [this] { return consent::accepted(settings); };
    check.has_key = [this] { return tgkeys::keys(settings).has_value(); };
    check.is_authorized = [t](int timeout_s) { return signed_in_now(*t, timeout_s); };
    check.chats = [t] {
        QList<qint64> ids;
        for (const telegram_source::Chat &c : t->chats())
            ids.append(c.id);
        return ids;
    };
    check.in_memory = [t] { return t->in_memory(); };
    check.track_count = [t] { return t->track_count(); };
    check.coverage = [t] {
        QHash<qint64, qint64> files;
        const auto cov = t->coverage();
        for (auto it = cov.begin(); it != cov.end(); ++it)
            files.insert(it.key(), it.value().first);
        return files;
    };
    s.telegram = std::move(check);
}

} // namespace velmora::app
