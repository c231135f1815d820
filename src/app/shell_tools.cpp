// The shell's wiring of the tool windows: the help window behind the search window's ❓, the
// duplicates submenu of the tray menu, and the first-run window of the tester edition.
#include "app/shell.h"

#include "core/edition.h"
#include "core/guard.h"
#include "core/osflags.h"
#include "core/settings.h"
#include "text/hotkeys.h"
#include "tools/duplicates_menu.h"
#include "tools/help_dialog.h"
#include "tools/hotkey_dialog.h"
#include "tools/mac_welcome.h"
#include "ui/services.h"

#include <QMenu>

#include <cstdio>

namespace velmora::app {

void Shell::install_tool_windows() {
    ui::services().help_dialog = [](const QString &mod, QWidget *parent,
                                    const QString &key) -> std::unique_ptr<QDialog> {
        return std::make_unique<help_dialog::HelpDialog>(mod, parent, key);
    };
    dups = std::make_unique<duplicates::DuplicatesMenu>(
        library.get(), [this](const QString &text) { notify(text); }, &settings);
}

void Shell::build_dup_menu() {
    dup_menu = menu->addMenu(QStringLiteral("🧹 שירים כפולים"));
    connect(dup_menu->addAction(QStringLiteral("🔍 חפש שירים כפולים בספרייה…")), &QAction::triggered, this,
            guarded([this] { dups->search(); }));
    dup_open = dup_menu->addAction(QStringLiteral("📂 פתח את תיקיית הבדיקה"));
    connect(dup_open, &QAction::triggered, this, guarded([this] { dups->open_folder(); }));
    dup_undo = dup_menu->addAction(QStringLiteral("↶ החזר הכל למקום…"));
    connect(dup_undo, &QAction::triggered, this, guarded([this] { dups->undo_all(); }));
    dup_del = dup_menu->addAction(QStringLiteral("🗑 מחק סופית את מה שבתיקייה…"));
    connect(dup_del, &QAction::triggered, this, guarded([this] { dups->delete_all(); }));
    connect(dup_menu, &QMenu::aboutToShow, this, guarded([this] { sync_dup_menu(); }));
    sync_dup_menu();
}

void Shell::sync_dup_menu() {
    const auto [n, size] = dups->waiting();
    for (QAction *a : {dup_open, dup_undo, dup_del})
        a->setVisible(n != 0);
    if (n != 0) {
        char gb[32];
        std::snprintf(gb, sizeof gb, "%.2f", double(size) / 1e9);
        dup_open->setText(QStringLiteral("📂 פתח את תיקיית הבדיקה (%1 קבצים · %2 GB)").arg(n).arg(QLatin1String(gb)));
    }
}

void Shell::show_first_run() {
    // The first-run window walks a macOS user of the tester edition through the permissions.
    if (!edition::TESTER() || !core::is_mac)
        return;
    guard::call([this] {
        if (!mac_welcome::needed(settings))
            return;
        hotkey_dialog::Hooks hooks;
        hooks.set_hotkey = [this](const QString &spec) { return set_hotkey(spec); };
        hooks.hotkey_pause = [this](bool on) { hotkey_pause(on); };
        hooks.hotkey_label = [this] { return hotkey_label(); };
        hooks.hotkey_conflict = [](const QString &spec) { return hotkeys::mac_input_switch_conflict(spec); };
        mac_welcome::show(settings, hooks);
    });
}

} // namespace velmora::app
