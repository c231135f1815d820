#pragma once
// Inside the Telegram source: the state its files share. Not for other areas.
#include "core/guard.h"
#include "library/db.h"
#include "telegram/telegram_source.h"
#include "telegram/tgkeys.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace velmora::telegram::telegram_source {

Q_DECLARE_LOGGING_CATEGORY(lcTelegram)

using Json = QJsonObject;
using Answer = std::function<void(const Json &answer)>;
using TrackList = std::vector<library::TrackPtr>;

// The "@type" of a TDLib object.
inline QString type_of(const Json &o) { return o.value(QStringLiteral("@type")).toString(); }

// The failure TDLib answered, under the client library's error names.
Error to_error(const Json &error);
// The delivery kind of a sign-in code type ("app", "sms", "call", "email", "other:<type>").
QString delivery_kind(const QString &type);

// Songs among posts: an audio message, or a document whose file name has an audio extension.
struct Post {
    qint64 chat = 0, msg = 0, date = 0, size = 0;
    QString name, title, artist; // name: the file name as posted
};
std::optional<Post> song_of(const Json &message);
// The search-list record of an indexed post (finalized).
library::TrackPtr track_of(const Post &post, const QString &group);

// The index: tg_files (one row per song post), tg_state (the newest message seen per group and
// search, and the index's change counter) and tg_backfill (how far back the older posts were
// walked). One connection, used under Impl::index_lock.
void init_index(library::Db &db);
qint64 index_version(library::Db &db);
void bump_version(library::Db &db);
// The index's tg_state: the newest message seen per group and search ("newest:<group>:<filter>").
QString newest_key(qint64 chat, const QString &filter);
qint64 state_value(library::Db &db, const QString &key);
void set_state(library::Db &db, const QString &key, qint64 value);

// The searches a group is walked with: music, and documents (files posted as plain files).
inline const QStringList FILTERS = {QStringLiteral("searchMessagesFilterAudio"),
                                    QStringLiteral("searchMessagesFilterDocument")};

struct Step {
    StepId id = 0;
    QPointer<QObject> context;
    StepDone done;
    QTimer *timer = nullptr;       // the step's own time-out
    QTimer *unconnected = nullptr; // runs while no connection to Telegram came up since the step began
};

struct Download {
    library::TrackPtr track;
    std::optional<bool> hebrew;
    int file_id = 0;
    QString name; // saved name before counters
};

// A finished download on its way into the download folder: copied as `part`, to be renamed to
// `final_path` (or the next free name in `folder`).
struct Saving {
    Download job;
    QString part, final_path, folder;
};

struct SyncJob {
    bool quiet = false;
    std::vector<std::pair<Chat, QString>> walks; // (group, filter) still to walk
    size_t index = 0;
    bool first_page_of_walk = true;
    qint64 from = 0;
    qint64 newest_known = 0, newest_seen = 0;
    bool topping = true; // walking the new posts (down to newest_known) before the older ones
    int added = 0;
};

struct TelegramSource::Impl {
    TelegramSource *q;
    core::settings::Settings &settings;
    Options options;
    QString data_dir;

    // ---- any thread
    std::atomic<bool> stopping{false};
    std::atomic<bool> loading{false}, syncing{false};
    std::atomic<bool> sync_failed_shown{false};
    std::atomic<bool> has_td{false};
    std::atomic<quint64> next_step{0};
    std::atomic<std::shared_ptr<const TrackList>> tracks;
    std::atomic<int> list_generation{0};
    mutable QMutex index_lock; // the index connection
    std::unique_ptr<library::Db> db;
    mutable QMutex state_lock; // downloading, held, qr_link, silent_folder
    std::set<std::pair<qint64, qint64>> downloading;
    std::map<std::pair<qint64, qint64>, Saving> held; // waiting for the Hebrew answer, by post
    QString qr_link;
    QString silent_folder; // the chosen download folder the DJ was told does not answer

    // ---- the Telegram thread
    QThread thread;
    QObject *home = nullptr; // lives on the Telegram thread: the context of its work
    QTimer *poll = nullptr;
    // The client library, loaded when the first client is made (a DJ who never connects
    // Telegram never has it in memory); td_tried once it was tried.
    std::unique_ptr<telegram::tdjson::TdJson> td;
    QString td_why;
    bool td_tried = false;
    void load_td();
    int client = -1;
    std::optional<telegram::tgkeys::Key> client_key;
    std::set<int> retired; // clients being closed: their messages are dropped
    bool relogin_notice = false;
    QString auth; // the current authorization state's type
    // The connection state TDLib told last ("connectionStateReady", …) and the wait that fails
    // the running steps while it is "connectionStateWaitingForNetwork". A step that began without
    // a connection fails on its own wait (Step::unconnected) when none comes up.
    QString connection;
    QTimer *offline = nullptr;
    Json auth_state;
    qint64 next_extra = 0;
    std::map<qint64, Answer> pending;
    std::map<StepId, std::shared_ptr<Step>> steps;
    std::vector<std::pair<StepId, std::function<bool()>>> auth_waiters; // true: done
    std::vector<std::function<void(std::optional<Error>)>> start_waiters;
    std::deque<Download> queued;
    std::map<int, Download> active; // by TDLib file id
    int starting = 0;               // downloads asking for their message or file
    std::optional<SyncJob> sync_job;
    bool qr_started = false;

    // ---- workers
    QThreadPool workers; // list loading, finishing downloads

    Impl(TelegramSource *q, core::settings::Settings &s, Options o);

    // Telegram thread
    void on_thread(std::function<void()> fn);
    void poll_once();
    void handle(const Json &message);
    void on_auth(const Json &state);
    void on_connection(const QString &state);
    void watch_offline();
    void offline_expired();
    bool connected() const;
    void watch_connection(const std::shared_ptr<Step> &step);
    void send(Json request, Answer answer);
    void with_client(std::function<void(std::optional<Error>)> ready);
    bool make_client(std::optional<Error> *failure);
    void close_client(bool log_out);
    void shutdown();
    void note_login(bool signed_in);
    QString session_app() const;
    QString session_dir() const { return QDir(data_dir).filePath(QStringLiteral("telegram")); }

    // steps
    StepId begin(QObject *context, StepDone done, int timeout, std::function<void(StepId)> body);
    StepId authorized_step(QObject *context, StepDone done, int timeout, bool remember);
    bool alive(StepId id) const { return steps.count(id) != 0; }
    void finish(StepId id, const StepResult &result);
    void fail(StepId id, const Error &error) { finish(id, StepResult{error, {}, false, {}}); }
    void wait_auth(StepId id, std::function<bool()> check);
    void request_step(StepId id, Json request, std::function<void(const Json &)> ok);

    // index and list
    void open_index();
    void build_list();
    void reload_if_held();
    Chats chosen() const;

    // sync
    void sync_next();
    void sync_page(const Json &found);
    void sync_end(const std::optional<Error> &failure);

    // downloads
    void start_downloads();
    void download_failed(const Download &d, const QString &text);
    void on_file(const Json &file);
    void finish_download(Download d, QString local);
    // Worker: reverses the tags on a yes, renames the part into place and tells the download ended.
    void place(Saving saving, bool reverse);
    // Removes the parts still waiting for an answer (the source is going away).
    void drop_held();
    void end_download(qint64 chat, qint64 msg);
    QString download_folder();
};

} // namespace velmora::telegram::telegram_source
