#pragma once
// The settings window: one right-to-left window of pages over every setting and every action of
// the tray menu (decks and loading, the song now playing, Telegram with its download folder,
// Hebrew names, the library and duplicates, online playlist sources, privacy, computer
// performance, general settings and help).
//
// The window keeps no state of its own: its switches and choices write keys of the settings store
// directly, and every action goes to a hook that the shell builds anew at each opening (`Hooks`),
// the same operations the tray menu calls. A hook that this copy lacks is left empty, and the card
// or page that would call it is not built. The window is built anew at each opening and gone once
// `open_settings` returns.
//
// Everything here runs on the GUI thread. Slow looks at the disk (the download folder's tests) and
// the library reloads run off it: the window shows a waiting line and stays responsive, and an
// answer that arrives after the window closed is dropped (each reply is bound to a context object
// of the window).
#include "tools/hotkey_dialog.h"
#include "kit/settings_look.h"

#include "core/in_time.h"
#include "core/jsonvalue.h"
#include "library/collections.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::tools::settings_dialog {

// The pages are built from the kit's look.
using kit::button;
using kit::card;
using kit::CARD;
using kit::STYLE;
using kit::Toggle;

// The edition as the window reads it (which pages and cards exist); current() is this copy's.
struct Edition {
    bool tester = false;  // privacy page, no " · PRO" mark
    bool telegram = true; // Telegram page and the Hebrew page's after-download card
    bool store = false;   // store copy: store update sentence, start-up list button
    static Edition current();
};

// What the now-playing receiver tells at the moment it is asked.
struct NowPlayingState {
    bool connected = false;
    QString title;
};

// The Rekordbox export the library loaded: its path (none before any), its songs and history sets.
struct RbStatus {
    std::optional<QString> path;
    int songs = 0;
    int sets = 0;
};

// An action whose work runs off the GUI thread: it returns at once and calls done on the GUI
// thread when the work has ended.
using Background = std::function<void(std::function<void()> done)>;

// A look at the disk run on a worker thread: path -> answer. It must touch nothing but the path.
using DiskTest = core::in_time::Test;

// The whole-library Hebrew change (the tray menu's object).
struct HebrewHooks {
    std::function<void(const QString &direction)> start; // "normal" or "traktor"
    std::function<std::optional<QString>()> undo_label;
    std::function<void()> undo;
};

// The duplicate finder's actions (the tray menu's object).
struct DuplicateHooks {
    std::function<void()> search;
    std::function<std::pair<int, qint64>()> waiting; // (files, bytes) in the review folders
    std::function<void()> open_folder;
    std::function<void()> undo_all;
    std::function<void()> delete_all;
};

struct TelegramChat {
    qint64 id = 0;
    QString title;
};

// The Telegram source and its windows.
struct TelegramHooks {
    std::function<void()> open; // the connect window; returns when it closes
    std::function<void()> sync; // a sync asked for by the DJ
    std::function<QList<TelegramChat>()> chats;
    std::function<QHash<qint64, std::pair<qint64, qint64>>()> coverage; // id -> (files, oldest, s since 1970)
    std::function<int(qint64 chat)> depth;                              // days back, 0 = all
    std::function<void(qint64 chat, int days)> set_depth;
    std::function<bool()> syncing;
    QList<std::pair<int, QString>> depths; // the choices of how far back: (days, text)
    std::function<void()> terms;           // the accepted terms, read only (tester edition)
    std::function<void()> open_guide;      // the guide to connecting with one's own key
    // The download folder: the automatic one (never created here) and the write test ("" when
    // songs can be saved there, "missing" or "readonly"); the test runs on a worker thread.
    std::function<QString()> auto_dir;
    std::function<QString(const QString &folder)> folder_problem;
};

// Everything the window reaches of the rest of the program. An empty member is a service this
// copy lacks: the card or page that needs it is not built.
struct Hooks {
    // ---- decks and loading
    bool auto_ok = false; // the DJ program's window can be found: the automatic-finding switch
    std::function<void()> update_hint;
    std::function<void()> forget_spots;
    std::function<bool()> has_spots;
    std::function<void(int deck)> calibrate; // 0 deck A, 1 deck B, 2 the preparation list
    bool tag_key = false;                    // the layer types keys: the tag-list shortcut card

    // ---- the song now playing
    std::function<std::optional<NowPlayingState>()> nowplaying;
    std::function<void()> refresh_now;

    // ---- Telegram (editions with Telegram)
    std::optional<TelegramHooks> telegram;

    // ---- Hebrew, library and duplicates
    std::optional<HebrewHooks> heb_lib;
    std::optional<DuplicateHooks> dups;
    std::function<void()> rescan;
    std::function<void()> reset_position;
    std::function<RbStatus()> rb_status;
    Background rb_reload;      // rereads what changed among the DJ programs' libraries
    Background sources_reload; // the same, then the play history
    std::function<QList<library::TraktorFolder>()> traktor_folders = library::traktor_folders;
    std::function<std::optional<QString>()> find_collection = library::find_collection;
    std::function<std::optional<library::ChoiceMismatch>()> choice_mismatch = library::choice_mismatch;
    DiskTest is_scanned; // default: the library's disk scan reaches the folder

    // ---- sources, privacy, performance
    std::function<void(const QString &source)> open_source; // "youtube" or "spotify"
    std::function<void()> bug;
    std::function<void()> privacy;
    std::function<QWidget *()> perf_panel; // a new computer-performance panel, without a parent

    // ---- general
    // Starts an update check; write receives the answer on the GUI thread while context lives.
    std::function<void(QObject *context, std::function<void(const QString &)> write)> check_update;
    tools::hotkey_dialog::Hooks keys; // search shortcut and DJ key (labels, setters, pause, clash check)
    std::function<void(bool)> set_hotkey_on;
    std::function<void(bool)> set_dj_key_on;
    std::function<void()> selfcheck;
    std::function<void()> help;
    std::function<void()> quit;
    std::function<void(bool)> autostart;      // the start-with-computer entry follows the switch
    std::function<void()> open_store_startup; // a store copy's start-up list
};

// The limits of the download folder's looks at the disk (a late answer has a fixed meaning).
inline constexpr std::chrono::milliseconds LOOK_LIMIT{2000};
inline constexpr std::chrono::milliseconds WRITE_LIMIT{8000};

// Runs test(path) on a worker thread and hands the answer to done on the GUI thread, or `late`
// once `limit` has passed since that test started (also when it failed). A test of the same kind
// and path that still runs is joined, not started again. done never runs once context is gone.
using core::in_time::probe;

// The truth of a stored value: a non-zero number, a non-empty text or list, true.
bool truth(const core::jsonvalue::Value &v);

// True when the first 600 bytes of the file hold "<DJ_PLAYLISTS" (a Rekordbox XML export).
bool is_rekordbox_xml(const QString &path);

// One scrolling page: title, subtitle, then cards from top to bottom; refreshers run each time the
// page is shown and after each action of it that leaves the window open.
class Page : public QScrollArea {
    Q_OBJECT
public:
    Page(const QString &title, const QString &subtitle);
    template <class W> W *add(W *w) {
        add_widget(w);
        return w;
    }
    void finish();
    void refresh();

    QVBoxLayout *lay = nullptr;
    std::vector<std::function<void()>> refreshers;

private:
    void add_widget(QWidget *w);
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(core::settings::Settings &settings, Hooks hooks, int start_page = 0,
                   Edition edition = Edition::current());
    ~SettingsDialog() override;

    QString _version_text() const;
    void _show(int i);
    // An action for a button: with close the window accepts first; without, the page now shown
    // refreshes after it.
    std::function<void()> _run(std::function<void()> fn, bool close = false);
    // A switch bound to a true/false setting; on_change runs after the write.
    Toggle *_toggle(const QString &key, std::function<void(bool)> on_change = {});

    core::settings::Settings &settings;
    const Hooks h;
    const Edition edition;
    QListWidget *nav = nullptr;
    QStackedWidget *stack = nullptr;
    std::vector<Page *> pages;
    std::vector<QString> page_names; // the navigation names, in page order

    // ---- seams; the defaults are the real ones
    std::function<QString(QWidget *parent, const QString &caption, const QString &start)> pick_folder;
    // start: the current value; the picker opens there, else in its folder, else in the home folder.
    std::function<QString(QWidget *parent, const QString &caption, const QString &start, const QString &filter)>
        pick_file;
    std::function<bool(const QString &folder)> open_folder;
    std::function<bool(core::settings::Settings &, QWidget *)> choose_tag_key = tools::hotkey_dialog::choose_tag_key;
    std::function<bool(const tools::hotkey_dialog::Hooks &, QWidget *)> choose_hotkey;
    std::function<bool(const tools::hotkey_dialog::Hooks &, const core::settings::Settings &, QWidget *)>
        choose_dj_key = tools::hotkey_dialog::choose_dj_key;

private:
    using Builder = Page *(SettingsDialog::*)();
    struct Entry {
        QString icon, name;
        Builder build;
    };
    std::vector<Entry> _page_list() const;
    Page *_decks();
    Page *_now();
    Page *_telegram();
    std::function<void(const QString &error)> _download_folder(Page *page);
    Page *_hebrew();
    Page *_library();
    Page *_sources();
    Page *_privacy();
    Page *_perf();
    Page *_general();
};

// Builds the window on `page`, shows, raises and activates it and runs it modally; returns when it
// has closed, and nothing of it remains.
void open_settings(core::settings::Settings &settings, Hooks hooks, int page = 0);

} // namespace velmora::tools::settings_dialog
