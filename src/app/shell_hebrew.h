#pragma once
// The shell's part of the Hebrew tags: the start-up repair of cut tag writes (on a thread this
// class owns; tag writes wait for it), the registry handed to the library, the names waiting for
// Traktor's collection written while Traktor is closed (3 s after start-up, 5 s after a
// standby), the search window's song-menu hooks (the songs written on a worker this class owns,
// one change at a time), the whole-library submenu and the one-time offer for Rekordbox (5 s after
// its activation). The waits run on the shell's clock. GUI thread only, but for the repair and the
// song-menu writes.
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <thread>

class QAction;
class QMenu;
class QThreadPool;

namespace velmora::hebrew::hebrew_library {
class HebrewLibrary;
}
namespace velmora::tools::settings_dialog {
struct Hooks;
}
namespace velmora::ui {
struct HebrewChange;
}

namespace velmora::app {

class Shell;

class HebrewWiring : public QObject {
    Q_OBJECT
public:
    // Starts the repair and installs the registry (made right after the library, before anything
    // that may write a song's tags). shell: the settings, the library and the notices.
    explicit HebrewWiring(Shell &shell);
    static constexpr std::chrono::milliseconds AT_START_WAIT{3000};
    static constexpr std::chrono::milliseconds AFTER_STANDBY_WAIT{5000};
    static constexpr std::chrono::milliseconds REKORDBOX_OFFER_WAIT{5000};
    // Waits for the repair and the song-menu writes.
    ~HebrewWiring() override;

    // The song menu's change, run on a worker: each song's Hebrew tags reversed for Traktor (their
    // names queued for its collection) or put back to normal; after a reversal, Traktor's collection
    // is written when Traktor is closed. A song that fails is logged and counts as not written.
    static ui::HebrewChange change_songs(const QStringList &paths, bool reverse);

    // Writes the names waiting for Traktor's collection unless Traktor runs, and tells the DJ how
    // many songs were updated; a failure is logged, not shown.
    void apply_to_traktor();
    // Start-up: 3 s later when names wait and no Traktor runs now.
    void arm_at_start();
    // Standby: 5 s later when names wait (whether Traktor runs is asked then).
    void arm_after_standby();
    // Rekordbox activated: the whole-library offer, once per installation, after a short wait.
    // Its question is modal, so it never stands in the way of the DJ at work: it waits while the
    // search window is open or a load runs (the keys would go to the question), and gives way
    // unanswered when the search window opens meanwhile; then it comes again a while later.
    void arm_rekordbox_offer();
    void offer_rekordbox();

    // The tray's "עברית בכל הספרייה" submenu; its undo row shows only when there is one.
    void add_menu(QMenu &menu);
    void sync_lib_menu();
    // The settings window's whole-library hooks.
    void fill_hooks(tools::settings_dialog::Hooks &h);

    std::unique_ptr<hebrew::hebrew_library::HebrewLibrary> heb_lib;
    QMenu *lib_menu = nullptr;
    QAction *undo_act = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Shell &m_shell;
    bool m_watching_popup = false;
    bool m_offer_withdrawn = false;
    std::jthread m_repair;
    std::unique_ptr<QThreadPool> m_writes; // the song menu's changes
};

} // namespace velmora::app
