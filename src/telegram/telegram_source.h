#pragma once
// The Telegram music source: the songs posted in the groups and channels the DJ chose, indexed in
// telegram.db, listed beside the library in search and downloaded on demand.
//
// One TelegramSource lives for the whole run (editions with Telegram only). It owns one Telegram
// thread on which every exchange with TDLib happens: the sign-in steps, the scans and the
// downloads (two at once). Nothing here blocks its caller: a sign-in step answers through a
// callback run on the thread of a context object, everything else through the signals below,
// which the GUI thread receives queued.
//
// The in-memory song list is an immutable vector published whole (read without a lock); it is
// held only between `load` and `unload`.
#include "telegram/td_json.h"
#include "ui/services.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::core::settings {
class Settings;
}

namespace velmora::telegram::telegram_source {

// The folder that holds the Telegram client's own files: the data folder's "telegram".
// TDLib keeps the DJ's sign-in there, encrypted with a key of this copy (see docs/telegram.md).
QString SESSION();
// The index (tg_files, tg_state, tg_backfill) and the prepared list, both in the data folder.
QString INDEX_PATH();
QString READY_PATH();
// The automatic download folder: "Velmora - טלגרם" in the user's Downloads folder.
QString HOME_DIR();
// The download folder to use when the DJ chose none (HOME_DIR), not created.
QString auto_dir();
// Empty when songs can be saved in folder, "missing" when it is no folder, "readonly" when a
// small test file cannot be created, written and removed there.
QString folder_problem(const QString &folder);

// A chosen or offered group or channel.
struct Chat {
    qint64 id = 0;
    QString title;
    bool operator==(const Chat &) const = default;
};
using Chats = std::vector<Chat>;

// What a failed step ran into: the failures the program treats apart, each a kind of its own;
// every other refusal of Telegram is Other, its text kept in `message`.
enum class Fault {
    PhoneNumberInvalid,  // TDLib's "PHONE_NUMBER_INVALID"
    PhoneCodeInvalid,    // "PHONE_CODE_INVALID"
    PhoneCodeExpired,    // "PHONE_CODE_EXPIRED"
    PasswordHashInvalid, // "PASSWORD_HASH_INVALID"
    SendCodeUnavailable, // "SEND_CODE_UNAVAILABLE"
    ApiIdInvalid,        // the application key was refused
    FloodWait,           // Telegram asks to wait `seconds` before the next try
    Unauthorized,        // the session is not (or no longer) signed in
    Timeout,             // the step did not end in time and was cancelled
    Network,             // no network reaches Telegram
    NoKeys,              // no application key to connect with
    Unavailable,         // the client library is missing
    Other,
};

// A failed step: its kind, the original text (TDLib's or ours) and, for a flood wait, the
// seconds Telegram asks to wait.
struct Error {
    Fault kind = Fault::Other;
    QString message;
    int seconds = 0;
    // The failure's name in log lines, as the client library names it: "PhoneCodeInvalidError",
    // "FloodWaitError"; a refusal of another kind is named after TDLib's word when it gave one
    // ("AUTH_KEY_UNREGISTERED" -> "AuthKeyUnregisteredError"), else "RpcError".
    QString name() const;
};
// The text the DJ sees for a failure of a scan or a download (and for a network failure of a
// sign-in step).
QString user_text(const Error &error);

// The answer of a sign-in step.
struct StepResult {
    std::optional<Error> error; // set when the step failed; the fields below are then empty
    // send_code: the delivery kind ("app", "sms", "call", "email", "other:<type>");
    // sign_in: "ok" or "password"; qr_wait: "ok", "password" or "expired";
    // qr_start: the sign-in link, empty when the account is signed in already.
    QString text;
    bool authorized = false; // is_authorized
    Chats groups;            // list_groups: groups and channels, in the account's chat-list order
    bool ok() const { return !error; }
};
using StepDone = std::function<void(const StepResult &result)>;
using StepId = quint64;

// The depth choices of a group: days back (0: every message) and the label.
const std::vector<std::pair<int, QString>> &DEPTHS();

// What the connect window asks of the source. Each step answers through done on context's
// thread, or not at all once cancelled; a step that has not ended after timeout seconds is
// cancelled and answers Fault::Timeout.
class Account {
public:
    virtual ~Account() = default;
    virtual StepId is_authorized(QObject *context, StepDone done, int timeout) = 0;
    virtual StepId send_code(const QString &phone, QObject *context, StepDone done, int timeout) = 0;
    virtual StepId sign_in(const QString &phone, const QString &code, QObject *context, StepDone done, int timeout) = 0;
    virtual StepId sign_in_password(const QString &password, QObject *context, StepDone done, int timeout) = 0;
    virtual StepId qr_start(QObject *context, StepDone done, int timeout) = 0;
    virtual StepId qr_wait(QObject *context, StepDone done, int timeout) = 0;
    virtual StepId list_groups(QObject *context, StepDone done, int timeout) = 0;
    virtual void cancel(StepId step) = 0;
    // Calls fn on context's thread with every newer QR link Telegram hands out.
    virtual void watch_qr_link(QObject *context, std::function<void(const QString &link)> fn) = 0;
    virtual Chats chats() const = 0;
    virtual void set_chats(const Chats &chats) = 0;
    virtual void chat_changed() = 0;
};

class TelegramSource : public QObject, public ui::TelegramLink, public Account {
    Q_OBJECT
public:
    struct Options {
        // The client library; default: libtdjson loaded at run time (none: Telegram unavailable).
        std::function<std::unique_ptr<telegram::tdjson::TdJson>()> td;
        QString data_dir;            // default: core::paths::data_dir()
        std::function<qint64()> now; // seconds since 1970; default: the clock
        int sync_page = 100;         // messages asked for in one history request
        int qr_wait_s = 25;          // one wait for a QR scan (TDLib tells no expiry)
        QString download_dir;        // the automatic download folder; default: auto_dir()
        // The chosen download folder must answer its write test within this, else the song goes
        // to the automatic folder.
        std::chrono::milliseconds download_dir_wait{std::chrono::seconds(15)};
        // How long TDLib may wait for a network before the running sign-in steps fail as
        // Fault::Network (TDLib itself would wait for one without end).
        std::chrono::milliseconds offline_wait{std::chrono::seconds(4)};
        // How long a sign-in step waits for a connection to Telegram to come up before it fails as
        // Fault::Network: where Telegram is out of reach TDLib tries to connect without end and
        // never tells of a missing network. Once a connection came up, the step's own time-out
        // alone holds, so a slow network that connects is not cut short.
        std::chrono::milliseconds connect_wait{std::chrono::seconds(15)};
        // The tester edition (syncs wait for the current terms); default: this copy's edition.
        std::optional<bool> tester;
    };
    explicit TelegramSource(core::settings::Settings &settings, QObject *parent = nullptr);
    TelegramSource(core::settings::Settings &settings, Options options, QObject *parent = nullptr);
    // Stops the scans and downloads at their next step, closes the client and joins the threads.
    ~TelegramSource() override;
    TelegramSource(const TelegramSource &) = delete;
    TelegramSource &operator=(const TelegramSource &) = delete;

    // True when the client library was found (the source then works; else every step fails
    // as Fault::Unavailable).
    bool available() const;

    // ---- Sign-in steps (Account; any thread). Each starts at once on the Telegram thread and
    // answers through done, run on context's thread (nothing when context is gone or the step was
    // cancelled). A step that has not ended after timeout seconds (90 unless given) is cancelled
    // and answers Fault::Timeout; its late result is dropped.
    StepId is_authorized(QObject *context, StepDone done, int timeout = 90) override;
    // The same without recording the kind of login found in tg_login (the self-check asks so).
    StepId is_authorized_unrecorded(QObject *context, StepDone done, int timeout = 90);
    StepId send_code(const QString &phone, QObject *context, StepDone done, int timeout = 90) override;
    StepId sign_in(const QString &phone, const QString &code, QObject *context, StepDone done,
                   int timeout = 90) override;
    StepId sign_in_password(const QString &password, QObject *context, StepDone done, int timeout = 90) override;
    // Starts a QR sign-in; the answer is its first link. Telegram renews the link by itself:
    // qr_link() and the signal qr_link_changed give the newest one.
    StepId qr_start(QObject *context, StepDone done, int timeout = 90) override;
    // Waits for the scan of the current QR sign-in until the newest link expires (at least 2 s).
    StepId qr_wait(QObject *context, StepDone done, int timeout = 90) override;
    StepId list_groups(QObject *context, StepDone done, int timeout = 90) override;
    // Drops a running step: its callback is not run.
    void cancel(StepId step) override;
    void watch_qr_link(QObject *context, std::function<void(const QString &link)> fn) override;
    // The newest QR sign-in link, empty when none runs.
    QString qr_link() const;

    // ---- Groups (any thread; read from and written to the settings).
    Chats chats() const override;
    void set_chats(const Chats &chats) override;
    // After the choice changed: rebuilds the list when it is loaded or loading, emits changed and
    // starts a sync the DJ asked for.
    void chat_changed() override;

    // ---- Index (GUI thread).
    // Group id -> (files indexed, time of the oldest indexed message); groups with none absent.
    QHash<qint64, std::pair<qint64, qint64>> coverage() const;
    // Days back indexed for the group, 0 = every message.
    int depth(qint64 chat) const;
    // Stores the group's depth; a shallower one drops older rows at once (and reloads the list
    // when it is loaded or loading), any other starts a sync the DJ asked for.
    void set_depth(qint64 chat, int days);

    // ---- Sync (GUI thread). Nothing when one runs, the source is not configured, or (tester
    // edition) the terms were not accepted. quiet: a failure is shown once per DJ session.
    void sync(bool quiet = false);
    // The life cycle clears it at each activation.
    bool sync_failed_shown() const;
    void reset_sync_failed_shown();

    // ---- The list (ui::TelegramLink and the shell).
    bool configured() const override;
    qsizetype track_count() const override;
    bool loading() const override;
    bool syncing() const override;
    void load() override;
    // Drops the list: true when dropped or none held; false, keeping it, while it is read, a sync
    // or a download runs, or the index is busy.
    bool unload();
    bool in_memory() const;
    int chat_count() const override;
    std::shared_ptr<const std::vector<library::TrackPtr>> tracks() const override;

    // ---- Downloads.
    bool downloading(qint64 chat, qint64 message) const override;
    QSet<std::pair<qint64, qint64>> downloading_now() const;
    // hebrew: the DJ's answer to the Hebrew question asked before the download. Without one, a
    // file that turns out to hold Hebrew waits for answer_hebrew after hebrew_question.
    void download(const library::TrackPtr &track, std::optional<bool> hebrew) override;
    // The answer to hebrew_question: the file's tags are reversed for Traktor on a yes, on a
    // worker, and the file goes into place.
    void answer_hebrew(qint64 chat, qint64 message, bool reverse);

signals:
    void changed();
    void progress(const QString &text, int percent);
    // The file is in its final place; chat and message name the post.
    void downloaded(const QString &path, qint64 chat, qint64 message);
    // The downloaded file (its name) holds Hebrew and the DJ was not asked before: answer through
    // answer_hebrew; the download ends only then.
    void hebrew_question(const QString &name, qint64 chat, qint64 message);
    // A download (chat, message) or a sync (0, 0) failed; text is for the DJ.
    void failed(const QString &text, qint64 chat, qint64 message);
    void notice(const QString &text);
    void login_changed();
    void qr_link_changed(const QString &link);

public:
    // The inside of the source (telegram_p.h); opaque to other areas.
    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace velmora::telegram::telegram_source
