/*
 * Builds the table of callbacks through which the settings window acts on the shell, and runs the
 * library reloads that window asks for. Most work is passed straight on to the shell's parts; a
 * reload goes through reload_hook, which moves it to a one-thread pool and posts its end back to
 * the GUI thread. The callbacks hold references to the shell or to this object, so neither may go
 * away while a settings window can still call them.
 */
#include "app/shell_settings.h"

#include "app/autostart.h"
#include "app/shell.h"
#include "app/shell_hebrew.h"
#include "app/shell_keys.h"
#include "app/shell_lists.h"
#include "app/shell_server.h"
#include "app/shell_telegram.h"
#include "app/shell_tools.h"
#include "app/shell_tray.h"

#include "core/guard.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/calibrator.h"
#include "platform/sysutil.h"
#include "search/history.h"
#include "search/nowplaying.h"
#include "text/hotkeys.h"
#include "tools/settings_dialog.h"
#include "ui/searchpopup.h"

#include <QApplication>
#include <QThreadPool>

namespace velmora::app {

SettingsWiring::SettingsWiring(Shell &shell) : m_shell(shell) {
    reload_libraries = [&shell] {
        // The library's own worker reloads; this pool thread only waits for it to finish.
        shell.library->refresh();
        // Without this wait the pool task would end as soon as the refresh had been asked for, and
        // the window would be told "done" before the new data was in.
        shell.library->wait_for_refresh();
    };
}

SettingsWiring::~SettingsWiring() {
    // A running task still uses this to post its end, so it has to finish first. Ends already
    // posted but not delivered are discarded when the QObject is destroyed. The pool is null if no
    // reload was ever asked for.
    if (m_reload_pool)
        m_reload_pool->waitForDone();
}

void SettingsWiring::open_settings(int page) {
    m_shell.popup->hide_popup(false);
    tools::settings_dialog::open_settings(m_shell.settings, hooks(), page);
}

// Nothing of a reload runs once this is gone: the pool is joined first, and the GUI-thread part
// is bound to this object.
std::function<void(std::function<void()>)> SettingsWiring::reload_hook(std::function<void()> work,
                                                                       std::function<void()> after) {
    return [this, work = std::move(work), after = std::move(after)](std::function<void()> done) {
        if (!m_reload_pool) {
            m_reload_pool = std::make_unique<QThreadPool>();
            m_reload_pool->setMaxThreadCount(1); // one reload at a time, in the order asked
        }
        // work and after are copied, since the same hook can be called many times; done belongs to
        // this one call.
        m_reload_pool->start([this, work, after, done = std::move(done)] {
            core::guard::call(work);
            QMetaObject::invokeMethod(
                this,
                [after, done] {
                    // after may be empty, as it is for rb_reload, but done is called untested and
                    // must hold a function. after runs first, so its effect is in place when the
                    // window hears of the end.
                    if (after)
                        core::guard::call(after);
                    done();
                },
                Qt::QueuedConnection);
        });
    };
}

// auto_ok and tag_key are plain values fixed at this opening; the callbacks ask the shell anew at
// each call.
tools::settings_dialog::Hooks SettingsWiring::hooks() {
    using namespace tools::settings_dialog;
    Shell &s = m_shell;
    Hooks h;
    h.auto_ok = s.auto_ok;
    h.update_hint = [&s] { s.popup->update_hint(); };
    h.forget_spots = [&s] { s.tray->forget_spots(); };
    h.has_spots = [&s] { return s.tray->has_spots(); };
    // The text-recognition component is the system's own here: nothing to install.
    h.calibrate = [&s](int deck) { s.calibrator->start(deck); };
    h.tag_key = platform::can_type_keys();

    h.nowplaying = [&s]() -> std::optional<NowPlayingState> {
        return NowPlayingState{s.nowplaying->connected(), s.nowplaying->title()};
    };
    h.refresh_now = [&s] { s.popup->update_now_line(); };

    h.rescan = [&s] { s.rescan_asked(); };
    h.reset_position = [&s] { s.reset_popup_place(); };
    h.rb_status = [&s] {
        const auto rb = s.library->foreign(library::Program::Rekordbox);
        if (!rb)
            return RbStatus{};
        // With no database path the first of the places is shown instead: an empty database and
        // places A, B give A. If there are no places either, value(0) yields an empty string and
        // the status carries no file.
        const QString file = rb->where.database.isEmpty() ? rb->where.places.value(0) : rb->where.database;
        return RbStatus{file.isEmpty() ? std::nullopt : std::optional<QString>(file), int(rb->data.tracks.size()),
                        int(rb->data.history.size())};
    };
    h.rb_reload = reload_hook([this] { reload_libraries(); }, {});
    h.sources_reload = reload_hook([this] { reload_libraries(); }, [&s] { s.history->reload_if_changed(); });

    // Assigns the whole group, so the two DJ key hooks below must come after it or they would be
    // overwritten.
    h.keys = s.keys->search_hooks();
    h.keys.dj_key_label = [&s] { return s.keys->dj_key_label(); };
    h.keys.set_dj_key = [&s](const QString &spec) { return s.keys->set_dj_key(spec); };
    h.set_hotkey_on = [&s](bool on) { s.keys->set_hotkey_on(on); };
    h.set_dj_key_on = [&s](bool on) { s.keys->set_dj_key_on(on); };
    h.help = [&s] { s.popup->show_help(); };
    // Queued, so the quit runs from the event loop after the calling handler has returned.
    h.quit = [&s] { QMetaObject::invokeMethod(&s.app, &QCoreApplication::quit, Qt::QueuedConnection); };
    h.autostart = [](bool on) { app::autostart::apply(on); };
    h.open_store_startup = [] { app::autostart::open_store_startup_settings(); };

    s.hebrew->fill_hooks(h);
    s.server->fill_hooks(h);
    s.lists->fill_hooks(h);
    if (s.tg)
        s.tg->fill_hooks(h);
    s.tools->fill_hooks(h);
    return h;
}

} // namespace velmora::app
