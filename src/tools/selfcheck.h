#pragma once
// The self-check: one window of rows marked "✓" (fine), "!" (optional or not needed now) or "✗"
// (a problem to fix) for everything the program needs: the DJ program and the reading of its
// window, the music library, the internet and the maker's server, Telegram, and a line of the
// facts a bug report needs.
//
// A run steps aside (hides this window and the search window, brings the DJ program to the
// front), takes one picture of the DJ program's window 700 ms later, shows the window again in
// its checking state and runs the reading and every row on a worker the window owns; the answer
// comes back tagged with the run's number, and the answer of a run that a newer one replaced is
// dropped. The rows only look: they change no setting, never change the DJ program in use, move
// no pointer and send nothing but one plain read of the maker's switches.
//
// Everything the rows ask of other parts comes in through `Services`, so the window is built and
// tested without them; `system_services` fills what the program has without the shell's objects.
#include "core/djsoft.h"
#include "platform/sysutil.h"
#include "screen/traktor_view.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QThreadPool;

namespace velmora::core::settings {
class Settings;
}

namespace velmora::tools::selfcheck {

inline const QString OK = QStringLiteral("✓");
inline const QString WARN = QStringLiteral("!");
inline const QString BAD = QStringLiteral("✗");
// Mark -> its colour.
const QMap<QString, QString> &COLORS();

// Where the pointer cannot drag songs on X11: the display's X server lacks the XTest extension
// (no system setting grants it, as macOS's Accessibility permission would be granted). The start
// notice and the self-check's row say it alike.
QString NO_XTEST();

// One line of the window: the mark, a short name and one sentence.
struct Row {
    QString mark;
    QString name;
    QString text;
    friend bool operator==(const Row &, const Row &) = default;
};
using Rows = QList<Row>;

// What the Telegram row asks of the Telegram source. Every member is called on the run's worker.
struct TelegramCheck {
    // The DJ accepted the current Telegram terms (asked in the tester edition only).
    std::function<bool()> terms_accepted;
    // There is an application key to connect with.
    std::function<bool()> has_key;
    // Whether the DJ's account is signed in, asked afresh from Telegram; blocks up to timeout_s
    // seconds and throws when the answer fails or does not come. It must change no setting (the
    // kind of login in use is not recorded from here).
    std::function<bool(int timeout_s)> is_authorized;
    // The chosen groups' ids.
    std::function<QList<qint64>()> chats;
    // The list of Telegram songs is in memory, and how many songs it holds.
    std::function<bool()> in_memory;
    std::function<qsizetype()> track_count;
    // Group id -> files indexed in it.
    std::function<QHash<qint64, qint64>()> coverage;
};

struct Services {
    // ---- the DJ programs and the screen
    // The supported DJ program that runs (detection order), or none. Any thread.
    std::function<const core::djsoft::DJApp *()> detect;
    // A program whose name starts with the prefix runs (shows its window here). Any thread.
    std::function<bool(const QString &prefix)> process_running;
    // The two permissions, asked without the system's prompt. Worker.
    std::function<bool()> accessibility;
    std::function<bool()> screen_allowed;
    // Why text recognition is unavailable when the English recognition data is missing. Worker.
    std::function<std::optional<QString>()> ocr_missing;
    // The running Traktor's version. Worker.
    std::function<std::optional<platform::Version>()> traktor_version;
    // Brings the program's window to the front when it shows one. GUI thread.
    std::function<void(const core::djsoft::DJApp &)> bring_front;
    // One picture of the program's window, or none. GUI thread.
    std::function<std::optional<screen::ScreenShot>(const core::djsoft::DJApp &)> capture;
    // The program's drop points read from the picture, never from an earlier look; none when text
    // recognition is unavailable. Worker.
    std::function<std::optional<screen::LookResult>(const screen::ScreenShot &, const core::djsoft::DJApp &)> analyze;

    // ---- the deck loader; both empty without one
    // The spots the DJ taught by dragging in this session (deck letter -> point). GUI thread.
    std::function<QMap<QString, QPoint>()> session_spots;
    // The spot taught for this window size in an earlier session. Worker.
    std::function<std::optional<QPoint>(const QString &letter, const std::optional<platform::Rect> &window)> learned;

    // ---- the library. Worker.
    std::function<qsizetype()> track_count;
    std::function<bool()> scanning;

    // ---- the network. Worker.
    std::function<bool()> server_ready;
    // Reads the maker's switches (12 s); throws server::ServerError.
    std::function<void()> read_switches;
    // The computer reaches a large public web host.
    std::function<bool()> online;

    // ---- Telegram; none in a copy without the Telegram source
    std::optional<TelegramCheck> telegram;

    // ---- windows and the edition (GUI thread)
    std::function<void()> hide_popup; // hides the search window without handing the front back
    std::function<void(core::settings::Settings *, const QString &)> bug_dialog; // runs the bug window modally
    std::function<void(QWidget *)> activate_widget;
    bool tester = false;
    QString version;
    int step_aside_ms = 700;
};

// The services of the operating system, the screen reading, the maker's server and the edition;
// the library, the deck loader, the search window, Telegram and the bug window are the shell's.
Services system_services();

// Whether a TCP connection to host, port 443, can be opened (each address tried for at most 6 s);
// nothing is sent.
inline const QString ONLINE_HOST = QStringLiteral("www.google.com");
bool online(const QString &host = ONLINE_HOST, quint16 port = 443, int timeout_ms = 6000);

// What one run saw before its rows: the DJ program it looks at, its picture and the reading of it,
// the loader's session spots as they stood.
struct Look {
    const core::djsoft::DJApp *app = &core::djsoft::TRAKTOR;
    std::optional<screen::ScreenShot> shot;
    std::optional<screen::LookResult> view;
    QMap<QString, QPoint> spots;
};

// ---- the rows (worker; each may block)
Rows check_screen(const core::settings::Settings &settings, const Services &s, const Look &look);
Row check_library(const Services &s);
Rows check_net(const Services &s);
Row check_telegram(const TelegramCheck &tg, bool tester);
// "DJ Velmora <version> · <system> <release>[ · <program>[ <version>]][ · <w>x<h> @ <scale>]".
QString facts(const Services &s, const Look &look);

// The self-check window. Built once and kept; closing it only hides it.
class SelfCheck : public QDialog {
    Q_OBJECT
public:
    SelfCheck(core::settings::Settings &settings, Services services);
    // Asks running workers to stop after their current row and waits for them.
    ~SelfCheck() override;

    // A new run (hides the window; the look 700 ms later shows it again).
    void start();
    // Shows a headline, the rows and the technical line.
    void fill(const QString &head, const Rows &rows, const QString &tech);
    void copy_picture();
    void send_bug();

    int run_no() const { return m_run_no; }
    const Rows &rows() const { return m_rows; }
    QLabel *head() const { return m_head; }
    QLabel *tech() const { return m_tech; }
    QGridLayout *grid() const { return m_grid; }
    QPushButton *again_button() const { return m_again; }
    QPushButton *copy_button() const { return m_copy; }
    QPushButton *bug_button() const { return m_bug; }

private:
    void look(int no);
    void work(int no, Look look);
    void show_rows(int no, const Rows &rows, const QString &tech);
    void buttons(bool on);
    // The program a run looks at: the one in use while it runs, else the one that runs.
    const core::djsoft::DJApp *target() const;

    core::settings::Settings &m_settings;
    Services m_services;
    int m_run_no = 0;
    Rows m_rows;
    QLabel *m_head = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_tech = nullptr;
    QPushButton *m_again = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_bug = nullptr;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThreadPool> m_pool; // the runs' workers; last, so it goes first
};

// Builds the one window in `kept` on the first call (with these settings and services) and starts
// a run on it; later calls reuse it and only start a run.
void open_dialog(std::unique_ptr<SelfCheck> &kept, core::settings::Settings &settings,
                 const std::function<Services()> &services);

} // namespace velmora::tools::selfcheck
