#include "app/shell_hebrew.h"

#include "app/shell.h"

#include "core/log.h"
#include "core/settings.h"
#include "hebrew/hebrew_library.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_song.h"
#include "hebrew/hebtag_traktor.h"
#include "hebrew/hebtag_write.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "platform/sysutil.h"
#include "tools/settings_dialog.h"
#include "ui/searchpopup.h"
#include "ui/services.h"

#include <QEvent>
#include <QMenu>
#include <QThreadPool>

namespace velmora::app {

using core::log::lcVelmora;

namespace {
bool traktor_running() { return platform::process_running(QStringLiteral("traktor")); }
} // namespace

HebrewWiring::HebrewWiring(Shell &shell) : m_shell(shell), m_writes(std::make_unique<QThreadPool>()) {
    m_writes->setMaxThreadCount(1);
    // Writes wait until the repair has finished; it is announced before its thread starts.
    hebrew::hebtag::repair_starting();
    m_repair = std::jthread([] {
        core::guard::call([] {
            if (const int n = hebrew::hebtag::recover())
                qCWarning(lcVelmora, "song recovery: %d songs repaired", n);
        });
    });
    hebrew::hebtag::install_registry();
    heb_lib = std::make_unique<hebrew::hebrew_library::HebrewLibrary>(shell.library.get(),
                                                                      [&shell](const QString &t) { shell.notify(t); });
    // The song menu's Hebrew entries.
    ui::PopupServices &s = ui::services();
    s.hebrew_state = [](const QString &path) { return hebrew::hebtag::state(path); };
    s.hebrew_write = [this](const QStringList &paths, bool reverse,
                            std::function<void(const ui::HebrewChange &)> done) {
        m_writes->start([this, paths, reverse, done = std::move(done)] {
            core::guard::call([&] {
                const ui::HebrewChange change = change_songs(paths, reverse);
                QMetaObject::invokeMethod(
                    this, [done, change] { core::guard::call([&] { done(change); }); }, Qt::QueuedConnection);
            });
        });
    };
}

HebrewWiring::~HebrewWiring() {
    ui::PopupServices &s = ui::services();
    s.hebrew_state = nullptr;
    s.hebrew_write = nullptr;
    m_writes->waitForDone();
}

ui::HebrewChange HebrewWiring::change_songs(const QStringList &paths, bool reverse) {
    ui::HebrewChange out;
    for (const QString &path : paths) {
        try {
            if (reverse ? hebrew::hebtag::invert_file(path, true).has_value()
                        : hebrew::hebtag::restore_file(path, false))
                out.written << path;
        } catch (...) {
            qCCritical(lcVelmora, "hebrew: %s not written\n%s", qUtf8Printable(path),
                       qUtf8Printable(core::guard::describe(std::current_exception()).text()));
            if (out.failed.isEmpty())
                out.failure = hebrew::hebtag::failure_reason(std::current_exception());
            out.failed << path;
        }
    }
    if (!reverse || out.written.isEmpty())
        return out;
    // Traktor keeps its own copy of the names and writes it over its collection when it quits:
    // the collection is written only while Traktor is closed, else by the shell once it closes.
    out.traktor_running = traktor_running();
    if (!out.traktor_running) {
        try {
            out.traktor_updated = hebrew::hebtag::apply_to_traktor({}, traktor_running);
        } catch (...) {
            // The songs are written; their names stay waiting for the next write.
            qCWarning(lcVelmora, "hebrew -> Traktor collection\n%s",
                      qUtf8Printable(core::guard::describe(std::current_exception()).text()));
        }
    }
    return out;
}

void HebrewWiring::apply_to_traktor() {
    if (traktor_running())
        return;
    try {
        const int n = hebrew::hebtag::apply_to_traktor({}, traktor_running);
        if (n != 0) {
            m_shell.library->refresh();
            m_shell.notify(QStringLiteral("עדכנתי את העברית ב-Traktor ב-") + QString::number(n) +
                           QStringLiteral(" שירים ✔"));
        }
    } catch (...) {
        qCCritical(lcVelmora).noquote() << "hebrew -> Traktor collection\n"
                                        << core::guard::describe(std::current_exception()).text();
    }
}

void HebrewWiring::arm_at_start() {
    if (hebrew::hebtag::pending_count() != 0 && !traktor_running())
        m_shell.options.clock->after(AT_START_WAIT, *this, core::guard::guarded([this] { apply_to_traktor(); }));
}

void HebrewWiring::arm_after_standby() {
    if (hebrew::hebtag::pending_count() != 0)
        m_shell.options.clock->after(AFTER_STANDBY_WAIT, *this, core::guard::guarded([this] { apply_to_traktor(); }));
}

void HebrewWiring::arm_rekordbox_offer() {
    if (m_shell.settings.get(QStringLiteral("heb_rekordbox_asked")).to_bool(false))
        return;
    if (!m_watching_popup && m_shell.popup) {
        m_watching_popup = true;
        m_shell.popup->installEventFilter(this);
    }
    m_shell.options.clock->after(REKORDBOX_OFFER_WAIT, *this, core::guard::guarded([this] { offer_rekordbox(); }));
}

void HebrewWiring::offer_rekordbox() {
    // Once per installation: the offer counts as made only when the DJ answered it.
    if (m_shell.settings.get(QStringLiteral("heb_rekordbox_asked")).to_bool(false))
        return;
    if ((m_shell.popup && m_shell.popup->isVisible()) || (m_shell.loader && m_shell.loader->busy)) {
        qCInfo(lcVelmora, "rekordbox offer: later, the search window is open or a load runs");
        arm_rekordbox_offer();
        return;
    }
    m_offer_withdrawn = false;
    if (heb_lib->offer_for_rekordbox()) {
        m_shell.settings.set(QStringLiteral("heb_rekordbox_asked"), true);
    } else if (m_offer_withdrawn) {
        qCInfo(lcVelmora, "rekordbox offer: withdrawn, the search window opened");
        arm_rekordbox_offer();
    }
}

bool HebrewWiring::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show && m_shell.popup && watched == m_shell.popup.get() && heb_lib->offering()) {
        m_offer_withdrawn = true;
        heb_lib->withdraw_offer();
    }
    return QObject::eventFilter(watched, event);
}

void HebrewWiring::add_menu(QMenu &menu) {
    lib_menu = menu.addMenu(QStringLiteral("עברית בכל הספרייה"));
    for (const QString &direction : hebrew::hebrew_library::DIRECTIONS)
        connect(lib_menu->addAction(hebrew::hebrew_library::title_of(direction) + QStringLiteral("…")),
                &QAction::triggered, this, core::guard::guarded([this, direction] { heb_lib->start(direction); }));
    undo_act = lib_menu->addAction(QString());
    undo_act->setVisible(false);
    connect(undo_act, &QAction::triggered, this, core::guard::guarded([this] { heb_lib->undo(); }));
    connect(lib_menu, &QMenu::aboutToShow, this, core::guard::guarded([this] { sync_lib_menu(); }));
}

void HebrewWiring::sync_lib_menu() {
    const std::optional<QString> label = heb_lib->undo_label();
    undo_act->setVisible(label.has_value());
    if (label)
        undo_act->setText(*label);
}

void HebrewWiring::fill_hooks(tools::settings_dialog::Hooks &h) {
    h.heb_lib =
        tools::settings_dialog::HebrewHooks{[this](const QString &direction) { heb_lib->start(direction); },
                                            [this] { return heb_lib->undo_label(); }, [this] { heb_lib->undo(); }};
}

} // namespace velmora::app
