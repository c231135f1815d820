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

namespace velmora::settings {
class Settings;
}

namespace velmora::telegram_source {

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

// A failed step. name is the error's name as the client library tells it apart, in the form
// "PhoneCodeInvalidError" (TDLib's "PHONE_CODE_INVALID"), "FloodWaitError" (seconds: how long
// Telegram asks to wait), "ApiIdInvalidError", "TimeoutError" (the step did not end in time and
// was cancelled), "NetworkError", "NoKeysError" (no application key to connect with),
// "UnavailableError" (the client library is missing); message is the original text.
struct Error {
    QString name;
    QString message;
    int seconds = 0;
};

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

class TelegramSource : public QObject, public ui::TelegramLink {
    Q_OBJECT
public:
    struct Options {
        // The client library; default: libtdjson loaded at run time (none: Telegram unavailable).
        std::function<std::unique_ptr<tdjson::TdJson>()> td;
        QString data_dir;            // default: paths::data_dir()
        std::function<qint64()> now; // seconds since 1970; default: the clock
        int sync_page = 100;         // messages asked for in one history request
        int qr_wait_s = 25;          // one wait for a QR scan (TDLib tells no expiry)
        QString download_dir;        // the automatic download folder; default: auto_dir()
        // The chosen download folder must answer its write test within this, else the song goes
        // to the automatic folder.
        std::chrono::milliseconds download_dir_wait{std::chrono::seconds(15)};
        // The tester edition (syncs wait for the current terms); default: this copy's edition.
        std::optional<bool> tester;
    };
    explicit TelegramSource(settings::Settings &settings, QObject *parent = nullptr);
    TelegramSource(settings::Settings &settings, Options options, QObject *parent = nullptr);
    // Stops the scans and downloads at their next step, closes the client and joins the threads.
    ~TelegramSource() override;
    TelegramSource(const TelegramSource &) = delete;
    TelegramSource &operator=(const TelegramSource &) = delete;

    // True when the client library was found (the source then works; else every step fails
    // with "UnavailableError").
    bool available() const;

    // ---- Sign-in steps (any thread). Each starts at once on the Telegram thread and answers
    // through done, run on context's thread (nothing when context is gone or the step was
    // cancelled). A step that has not ended after timeout seconds is cancelled and answers
    // "TimeoutError"; its late result is dropped.
    // remember: record the kind of login found in tg_login (the self-check asks without it).
    StepId is_authorized(QObject *context, StepDone done, int timeout = 90, bool remember = true);
    StepId send_code(const QString &phone, QObject *context, StepDone done, int timeout = 90);
    StepId sign_in(const QString &phone, const QString &code, QObject *context, StepDone done, int timeout = 90);
    StepId sign_in_password(const QString &password, QObject *context, StepDone done, int timeout = 90);
    // Starts a QR sign-in; the answer is its first link. Telegram renews the link by itself:
    // qr_link() and the signal qr_link_changed give the newest one.
    StepId qr_start(QObject *context, StepDone done, int timeout = 90);
    // Waits for the scan of the current QR sign-in until the newest link expires (at least 2 s).
    StepId qr_wait(QObject *context, StepDone done, int timeout = 90);
    StepId list_groups(QObject *context, StepDone done, int timeout = 90);
    // Drops a running step: its callback is not run.
    void cancel(StepId step);
    // The newest QR sign-in link, empty when none runs.
    QString qr_link() const;

    // ---- Groups (any thread; read from and written to the settings).
    Chats chats() const;
    void set_chats(const Chats &chats);
    // After the choice changed: rebuilds the list when it is loaded or loading, emits changed and
    // starts a sync the DJ asked for.
    void chat_changed();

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
    void download(const library::TrackPtr &track, std::optional<bool> hebrew) override;
    // True once when path was a download whose Hebrew question was answered before it began
    // (the source then reversed the tags itself on a yes); the path leaves the set.
    bool take_heb_decided(const QString &path);

signals:
    void changed();
    void progress(const QString &text, int percent);
    // The file is in its final place; chat and message name the post.
    void downloaded(const QString &path, qint64 chat, qint64 message);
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

} // namespace velmora::telegram_source
