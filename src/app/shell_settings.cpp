// The shell's side of the settings window: the tray entry that opens it, and the hooks it is
// handed at each opening, the same operations the tray menu calls. A service this build lacks is
// left empty and the window leaves out its card or page. The library reloads that the library page
// asks for run on a pool the shell owns; their end comes back to the GUI thread.
#include "app/autostart.h"
#include "app/shell.h"

#include "core/edition.h"
#include "core/guard.h"
#include "core/settings.h"
#include "hebrew/hebrew_library.h"
#include "library/library.h"
#include "loader/calibrator.h"
#include "platform/sysutil.h"
#include "search/history.h"
#include "search/nowplaying.h"
#include "server/server.h"
#include "text/hotkeys.h"
#include "tools/duplicates_menu.h"
#include "tools/settings_dialog.h"
#include "ui/searchpopup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace velmora::app {

void Shell::add_settings_entry() {
    settings_act = menu->addAction(QStringLiteral("⚙ הגדרות…"));
    connect(settings_act, &QAction::triggered, this, guarded([this] { open_settings(); }));
    settings_window = [](settings::Settings &store, settings_dialog::Hooks hooks, int page) {
        settings_dialog::open_settings(store, std::move(hooks), page);
    };
    reload_libraries = [this] {
        // The library's own worker reloads; this pool thread only waits for it to finish.
        library->refresh();
        library->wait_for_refresh();
    };
}

void Shell::open_settings(int page) {
    popup->hide_popup(false);
    settings_window(settings, settings_hooks(), page);
}

// Nothing of a reload runs once the shell is gone: the pool is joined first, and the GUI-thread
// part is bound to the shell.
std::function<void(std::function<void()>)> Shell::reload_hook(std::function<void()> work, std::function<void()> after) {
    return [this, work = std::move(work), after = std::move(after)](std::function<void()> done) {
        if (!reload_pool) {
            reload_pool = std::make_unique<QThreadPool>();
            reload_pool->setMaxThreadCount(1); // one reload at a time, in the order asked
        }
        reload_pool->start([this, work, after, done = std::move(done)] {
            guard::call(work);
            QMetaObject::invokeMethod(
                this,
                [after, done] {
                    if (after)
                        guard::call(after);
                    done();
                },
                Qt::QueuedConnection);
        });
    };
}

settings_dialog::Hooks Shell::settings_hooks() {
    using namespace settings_dialog;
    Hooks h;
    h.auto_ok = auto_ok;
    h.update_hint = [this] { popup->update_hint(); };
    h.forget_spots = [this] { forget_spots(); };
    h.has_spots = [this] { return has_spots(); };
    // The text-recognition component is the system's own here: nothing to install.
    h.calibrate = [this](int deck) { calibrator->start(deck); };
    h.tag_key = sysutil::can_type_keys();

    h.nowplaying = [this]() -> std::optional<NowPlayingState> {
        if (!nowplaying)
            return std::nullopt;
        return NowPlayingState{nowplaying->connected(), nowplaying->title()};
    };
    h.refresh_now = [this] { popup->update_now_line(); };

    if (heb_lib)
        h.heb_lib = HebrewHooks{[this](const QString &direction) { heb_lib->start(direction); },
                                [this] { return heb_lib->undo_label(); }, [this] { heb_lib->undo(); }};
    if (dups)
        h.dups = DuplicateHooks{[this] { dups->search(); }, [this] { return dups->waiting(); },
                                [this] { dups->open_folder(); }, [this] { dups->undo_all(); },
                                [this] { dups->delete_all(); }};
    h.rescan = [this] { library->rescan(); };
    h.reset_position = [this] { popup->reset_position(); };
    h.rb_status = [this] {
        const auto rb = library->foreign(library::Program::Rekordbox);
        if (!rb)
            return RbStatus{};
        const QString file = rb->where.database.isEmpty() ? rb->where.places.value(0) : rb->where.database;
        return RbStatus{file.isEmpty() ? std::nullopt : std::optional<QString>(file), int(rb->data.tracks.size()),
                        int(rb->data.history.size())};
    };
    h.rb_reload = reload_hook([this] { reload_libraries(); }, {});
    h.sources_reload = reload_hook([this] { reload_libraries(); },
                                   [this] {
                                       if (history)
                                           history->reload_if_changed();
                                   });

    h.bug = [this] { open_bug_report(); };
    h.privacy = [this] { show_privacy(); };

    if (edition::TESTER() && server::ready())
        h.check_update = [this](QObject *context, std::function<void(const QString &)> write) {
            check_update_now(context, std::move(write));
        };
    h.keys.hotkey_label = [this] { return hotkey_label(); };
    h.keys.set_hotkey = [this](const QString &spec) { return set_hotkey(spec); };
    h.keys.hotkey_pause = [this](bool on) { hotkey_pause(on); };
    h.keys.hotkey_conflict = [](const QString &spec) { return hotkeys::mac_input_switch_conflict(spec); };
    h.keys.dj_key_label = [this] { return hotkeys::label(dj_key->spec(), hotkeys::DJ_KEY_DEFAULT); };
    h.keys.set_dj_key = [this](const QString &spec) { return set_dj_key(spec); };
    h.set_hotkey_on = [this](bool on) { set_hotkey_on(on); };
    h.set_dj_key_on = [this](bool on) { set_dj_key_on(on); };
    h.help = [this] { popup->show_help(); };
    h.quit = [this] { QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection); };
    h.autostart = [](bool on) { autostart::apply(on); };
    h.open_store_startup = [] { autostart::open_store_startup_settings(); };

    // Joined by the services still on their way: the Telegram source and its windows
    // (h.telegram), the online playlist sources (h.open_source), the performance page
    // (h.perf_panel) and the self-check (h.selfcheck).
    for (const auto &extend : settings_extras)
        extend(h);
    return h;
}

} // namespace velmora::app
