// The shell's part of the Hebrew tags: the start-up repair of cut tag writes, the registry handed
// to the library, Traktor's collection written while Traktor is closed, the whole-library
// submenu and the one-time offer for Rekordbox.
#include "app/shell.h"

#include "core/log.h"
#include "core/settings.h"
#include "hebrew/hebrew_library.h"
#include "hebrew/hebtag.h"
#include "library/library.h"
#include "platform/sysutil.h"

#include <QMenu>

namespace velmora::app {

using log::lcVelmora;

namespace {
bool traktor_running() { return sysutil::process_running(QStringLiteral("traktor")); }
} // namespace

void Shell::setup_hebrew() {
    // Writes wait until the repair has finished; it is announced before its thread starts.
    hebtag::repair_starting();
    m_heb_repair = std::jthread([] {
        guard::call([] {
            if (const int n = hebtag::recover())
                qCWarning(lcVelmora, "song recovery: %d songs repaired", n);
        });
    });
    hebtag::install_registry();
    hebrew_pending = [] { return hebtag::pending_count(); };
    apply_hebrew_to_traktor = [this] {
        if (traktor_running())
            return;
        try {
            const int n = hebtag::apply_to_traktor({}, traktor_running);
            if (n != 0) {
                library->refresh();
                notify(QStringLiteral("עדכנתי את העברית ב-Traktor ב-") + QString::number(n) +
                       QStringLiteral(" שירים ✔"));
            }
        } catch (...) {
            qCCritical(lcVelmora).noquote() << "hebrew -> Traktor collection\n"
                                            << guard::describe(std::current_exception()).text();
        }
    };
    heb_lib = std::make_unique<hebrew_library::HebrewLibrary>(library.get(), [this](const QString &t) { notify(t); });
}

void Shell::build_hebrew_menu() {
    lib_menu = menu->addMenu(QStringLiteral("עברית בכל הספרייה"));
    for (const QString &direction : hebrew_library::DIRECTIONS)
        connect(lib_menu->addAction(hebrew_library::title_of(direction) + QStringLiteral("…")), &QAction::triggered,
                this, guarded([this, direction] { heb_lib->start(direction); }));
    undo_act = lib_menu->addAction(QString());
    undo_act->setVisible(false);
    connect(undo_act, &QAction::triggered, this, guarded([this] { heb_lib->undo(); }));
    connect(lib_menu, &QMenu::aboutToShow, this, guarded([this] { sync_lib_menu(); }));
}

void Shell::sync_lib_menu() {
    const std::optional<QString> label = heb_lib->undo_label();
    undo_act->setVisible(label.has_value());
    if (label)
        undo_act->setText(*label);
}

void Shell::offer_rekordbox_hebrew() {
    // Once per installation: the offer counts as made only when the DJ answered it.
    if (settings.get(QStringLiteral("heb_rekordbox_asked")).to_bool(false))
        return;
    if (heb_lib->offer_for_rekordbox())
        settings.set(QStringLiteral("heb_rekordbox_asked"), true);
}

} // namespace velmora::app
