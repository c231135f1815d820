#pragma once
// One-click updates: the fixed update settings, the two gates (may this copy replace itself; is
// this file the maker's own), the download with progress and cancel, the unpacking and the swap
// of the application bundle after the program quits, and the just-updated mark of the next start.
//
// Threads: `download`, `signature_ok` and `unpack` run on the download's worker thread; the
// Updater, its windows, `swap` and the mark run on the GUI thread.
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QCoreApplication;
class QMessageBox;
class QProgressDialog;

namespace velmora::server::updater {

// The folder "updates" in the data folder, and the just-updated mark in it.
QString UPDATES();
QString MARK();

// The public key (base64) and the label of the signed update text: the build's, or a test's.
struct Trust {
    QString public_key;
    QString label;
};
Trust trust();
class ScopedTrust {
public:
    explicit ScopedTrust(Trust t);
    ~ScopedTrust();
    ScopedTrust(const ScopedTrust &) = delete;
    ScopedTrust &operator=(const ScopedTrust &) = delete;

private:
    std::optional<Trust> m_old;
};

// Only the packaged tester build (not a store copy) may replace itself.
bool can_self_update();
bool can_self_update_from(bool tester, bool store, bool packaged);

// A version text that may go into a file name, an address or a script: digits and dots with an
// optional "-" tag of letters, digits and dots.
bool version_ok(const QString &version);

// The text the maker signs: label|version|platform|sha256 hex|size.
QByteArray signed_text(const QString &label, const QString &version, const QString &platform, const QString &digest,
                       qint64 size);
// True only when data is exactly the file the record describes (sha256, size) and the record's
// signature verifies over it for this platform. Logs its refusals.
bool signature_ok(const QJsonObject &rel, const QByteArray &data, const QString &platform);

// Where the install step finds its tools and the running program; tests put stubs in their place.
struct Tools {
    QString ditto = QStringLiteral("/usr/bin/ditto");
    QString codesign = QStringLiteral("/usr/bin/codesign");
    QString sh = QStringLiteral("/bin/sh");
    QString sleep = QStringLiteral("/bin/sleep");
    QString mv = QStringLiteral("/bin/mv");
    QString rm = QStringLiteral("/bin/rm");
    QString dirname = QStringLiteral("/usr/bin/dirname");
    QString xattr = QStringLiteral("/usr/bin/xattr");
    QString open = QStringLiteral("/usr/bin/open");
    QString signer;                      // the code-signing authority the new application must carry (exact)
    QString bundle_id;                   // its bundle identifier (exact)
    std::function<QString()> executable; // default: the running program's file
    int wait_limit_s = 120;              // how long the swap script waits for the program to end
};
Tools &tools();

// The download's result: the path ready to install, or a failure word ("cancel", "bad",
// "place", "net"); exactly one is non-empty.
struct Outcome {
    QString path;
    QString failure;
};

// Fetches, verifies, stores and (except on Windows) unpacks the release. Setting cancel stops the
// download ("cancel"); progress gets whole percents (at most 99).
Outcome download(const QJsonObject &rel, const std::atomic<bool> &cancel, const std::function<void(int)> &progress);

// The running application bundle (".app"), or empty.
QString bundle();
// Unpacks the archive beside the running bundle and checks the new application's signature and
// identity; the new bundle's path or "place" / "bad".
Outcome unpack(const QString &zip_path, const QString &version);
// Writes swap.sh and starts it detached: it waits for process pid to end, swaps the bundles and
// reopens. False when no running bundle was found.
bool swap(const QString &new_app, qint64 pid);
QString quote(const QString &path);

// The just-updated mark.
void mark_updated(const QString &version);
std::optional<QString> just_updated(const QString &current_version);
QMessageBox *show_updated(const QString &version);

// User texts of the install step.
QString failure_message(const QString &failure);
QString swap_message();

class Signals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void progress(int percent);
    void done(const QString &path, const QString &failure);
};

// The one object through which an update runs.
class Updater {
public:
    explicit Updater(QCoreApplication *app);
    ~Updater();
    Updater(const Updater &) = delete;
    Updater &operator=(const Updater &) = delete;

    // The offer box; true only when the self-update was started.
    bool offer(const QJsonObject &rel);
    // Starts the download with its progress window; nothing while one runs.
    void start(const QJsonObject &rel);
    // The download's result, on the GUI thread.
    void finish(const QString &path, const QString &failure);

    bool busy() const { return m_busy; }
    QProgressDialog *dialog() const;
    QString version() const { return m_version; }

    // The offer box for a release record (its texts and buttons).
    static std::unique_ptr<QMessageBox> make_offer_box(const QJsonObject &rel);

    // What the updater does beyond itself; tests replace them.
    std::function<bool(QMessageBox &box)> ask;        // runs the offer box; true for "עדכן עכשיו"
    std::function<void(const QString &text)> warn;    // a modal warning box
    std::function<void(const QString &url)> open_url; // the download page in the browser
    std::function<bool()> self_update = [] { return can_self_update(); };
    std::function<void()> quit;  // ends the program for the swap
    std::function<qint64()> pid; // the process the swap script waits for

private:
    QCoreApplication *m_app;
    bool m_busy = false;
    QString m_version;
    std::unique_ptr<QProgressDialog> m_dlg;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    QObject m_context;  // receiver of the download's signals; gone with the updater
    QThreadPool m_pool; // the download; joined (after a cancel) by the destructor
};

} // namespace velmora::server::updater
