/*
 * Joins the help, duplicate, first-run, performance and self-check windows to the shell. The
 * constructor sets the global help hook and builds the duplicate finder, which the tray submenu
 * and the settings window then share. Most hooks are lambdas that ask the shell's objects when
 * called, so they give the current state and must not outlive those objects. The self-check's
 * services are put together in layers: system defaults, the shell's own, Telegram's, then the
 * adjustment.
 */
#include "app/shell_tools.h"

#include "kit/bidi.h"
#include "app/shell.h"
#include "app/shell_keys.h"
#include "app/shell_telegram.h"

#include "core/guard.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "dupes/duplicates_menu.h"
#include "tools/help_dialog.h"
#include "tools/hotkey_dialog.h"
#include "tools/mac_welcome.h"
#include "tools/perf_page.h"
#include "tools/selfcheck.h"
#include "tools/settings_dialog.h"
#include "ui/searchpopup.h"
#include "ui/services.h"

#include <QMenu>

#include <cstdio>

namespace velmora::app {

ToolsWiring::ToolsWiring(Shell &shell) : m_shell(shell) {
    // Captures nothing, so the hook left in the global services does not depend on this wiring;
    // the caller owns the window it gets.
    ui::services().help_dialog = [](const QString &mod, const QString &key) -> std::unique_ptr<QDialog> {
        return std::make_unique<tools::help_dialog::HelpDialog>(mod, nullptr, key);
    };
    dups = std::make_unique<dupes::duplicates::DuplicatesMenu>(
        shell.library.get(), [&shell](const QString &text) { shell.notify(text); }, &shell.settings);
}

// The window's hooks reach this wiring and, through bare pointers, the library, the loader and the
// search window, so it has to go while they still exist.
ToolsWiring::~ToolsWiring() { self_check.reset(); }

void ToolsWiring::add_dup_menu(QMenu &menu) {
    dup_menu = menu.addMenu(QStringLiteral("🧹 שירים כפולים"));
    connect(dup_menu->addAction(QStringLiteral("🔍 חפש שירים כפולים בספרייה…")), &QAction::triggered, this,
            core::guard::guarded([this] { dups->search(); }));
    dup_open = dup_menu->addAction(QStringLiteral("📂 פתח את תיקיית הבדיקה"));
    connect(dup_open, &QAction::triggered, this, core::guard::guarded([this] { dups->open_folder(); }));
    dup_undo = dup_menu->addAction(QStringLiteral("↶ החזר הכל למקום…"));
    connect(dup_undo, &QAction::triggered, this, core::guard::guarded([this] { dups->undo_all(); }));
    dup_del = dup_menu->addAction(QStringLiteral("🗑 מחק סופית את מה שבתיקייה…"));
    connect(dup_del, &QAction::triggered, this, core::guard::guarded([this] { dups->delete_all(); }));
    connect(dup_menu, &QMenu::aboutToShow, this, core::guard::guarded([this] { sync_dup_menu(); }));
    // Sets the rows once now; after that each opening of the submenu does it again.
    sync_dup_menu();
}

void ToolsWiring::sync_dup_menu() {
    const auto [n, size] = dups->waiting();
    for (QAction *a : {dup_open, dup_undo, dup_del})
        a->setVisible(n != 0);
    if (n != 0) {
        char gb[32];
        // Decimal gigabytes: 1,234,000,000 waiting bytes give "1.23".
        std::snprintf(gb, sizeof gb, "%.2f", double(size) / 1e9);
        dup_open->setText(QStringLiteral("📂 פתח את תיקיית הבדיקה (%1 קבצים · %2)")
                              .arg(n)
                              .arg(kit::ltr(QLatin1String(gb) + QStringLiteral(" GB"))));
    }
}

void ToolsWiring::show_first_run() {
    if (!m_shell.options.tester || !core::is_mac)
        return;
    core::guard::call([this] {
        if (!tools::mac_welcome::needed(m_shell.settings))
            return;
        tools::mac_welcome::show(m_shell.settings, m_shell.keys->search_hooks());
    });
}

tools::selfcheck::Services ToolsWiring::selfcheck_services() {
    Shell &sh = m_shell;
    tools::selfcheck::Services s = tools::selfcheck::system_services();
    s.track_count = [lib = sh.library.get()] {
        const auto tracks = lib->tracks();
        // A null list counts as zero tracks.
        return tracks ? qsizetype(tracks->size()) : qsizetype(0);
    };
    s.scanning = [lib = sh.library.get()] { return lib->scanning.load(); };
    s.session_spots = [dl = sh.loader.get()] { return dl->session_spots; };
    s.learned = [dl = sh.loader.get()](const QString &letter, const std::optional<platform::Rect> &window) {
        return dl->learned(letter, window);
    };
    s.hide_popup = [popup = sh.popup.get()] { popup->hide_popup(false); };
    // The global hook is looked up at the moment of use, so one set after these services were
    // built still works, and an unset one does nothing.
    s.bug_dialog = [](core::settings::Settings *store, const QString &text) {
        if (ui::services().bug_dialog)
            ui::services().bug_dialog(store, text);
    };
    if (sh.tg)
        sh.tg->fill_selfcheck(s);
    // Comes last so that it can replace anything set above, Telegram's part included.
    if (adjust_selfcheck)
        adjust_selfcheck(s);
    return s;
}

void ToolsWiring::open_selfcheck() {
    // The services go in as a function, not a finished struct, so adjust_selfcheck is read when
    // the window asks for them.
    tools::selfcheck::open_dialog(self_check, m_shell.settings, [this] { return selfcheck_services(); });
}

void ToolsWiring::fill_hooks(tools::settings_dialog::Hooks &h) {
    // Filled by position: search, waiting, open folder, undo, delete. Several of these lambdas
    // have the same shape, so a swapped pair would still compile and put deletion behind another
    // button.
    h.dups = tools::settings_dialog::DuplicateHooks{[this] { dups->search(); }, [this] { return dups->waiting(); },
                                                    [this] { dups->open_folder(); }, [this] { dups->undo_all(); },
                                                    [this] { dups->delete_all(); }};
    h.perf_panel = [] { return static_cast<QWidget *>(new tools::perf_page::PerfPanel); };
    h.selfcheck = [this] { open_selfcheck(); };
}

} // namespace velmora::app
