// The shell's wiring of the self-check: the settings window's "selfcheck" hook and what the
// self-check's rows ask of the shell's objects (the library, the deck loader, the search window,
// the bug window).
#include "app/shell.h"

#include "core/settings.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "tools/selfcheck.h"
#include "ui/searchpopup.h"
#include "ui/services.h"

namespace velmora::app {

selfcheck::Services Shell::selfcheck_services() {
    selfcheck::Services s = selfcheck::system_services();
    s.track_count = [lib = library.get()] {
        const auto tracks = lib->tracks();
        return tracks ? qsizetype(tracks->size()) : qsizetype(0);
    };
    s.scanning = [lib = library.get()] { return lib->scanning.load(); };
    s.session_spots = [this] { return loader->session_spots; };
    s.learned = [dl = loader.get()](const QString &letter, const std::optional<sysutil::Rect> &window) {
        return dl->learned(letter, window);
    };
    s.hide_popup = [this] { popup->hide_popup(false); };
    s.bug_dialog = [](settings::Settings *store, const QString &text) {
        if (ui::services().bug_dialog)
            ui::services().bug_dialog(store, text);
    };
    telegram_selfcheck(s);
    if (adjust_selfcheck)
        adjust_selfcheck(s);
    return s;
}

void Shell::open_selfcheck() {
    selfcheck::open_dialog(self_check, settings, [this] { return selfcheck_services(); });
}

} // namespace velmora::app
