// The Telegram source's client side: its thread, the exchange with TDLib, the sign-in steps, the
// group list and the key changes under a session.
#include "telegram/telegram_p.h"

#include "core/edition.h"
#include "core/fileio.h"
#include "core/guard.h"
#include "core/paths.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <utility>

namespace velmora::telegram::telegram_source {

Q_LOGGING_CATEGORY(lcTelegram, "velmora.telegram")

namespace {

// Telegram's network failures reach the DJ as one text.
const QString NO_NETWORK = QStringLiteral("אין חיבור לטלגרם מהרשת הזו – נסו רשת אחרת או נקודה חמה");

// "PHONE_CODE_INVALID" -> "PhoneCodeInvalidError".
QString error_name(const QString &code) {
    // Split and re-cased part by part; empty parts are skipped, so doubled underscores change
    // nothing. Digits have no case: "2FA_X" would give "2faXError".
    QString name;
    for (const QString &part : code.split(u'_', Qt::SkipEmptyParts))
        name += part.left(1).toUpper() + part.mid(1).toLower();
    return name + QStringLiteral("Error");
}

// The key of the TDLib database: made once, kept beside the folder (owner only) and never in it,
// so the folder alone does not open.
QByteArray database_key(const QString &data_dir) {
    const QString path = QDir(data_dir).filePath(QStringLiteral("telegram.key"));
    // A missing, unreadable or damaged file (anything that does not decode to exactly 32 bytes)
    // falls through to a new key. A database made with the earlier key does not open with it;
    // on_auth meets that as code 401 and removes the folder.
    if (const std::optional<QByteArray> text = core::fileio::read_own(path)) {
        const QByteArray key = QByteArray::fromBase64(text->trimmed());
        if (key.size() == 32)
            return key;
    }
    QByteArray key(32, '\0');
    // system() draws from the operating system's generator and not from a seeded sequence, as a
    // key needs.
    QRandomGenerator::system()->generate(key.begin(), key.end());
    // A failed save is only logged: the key is returned and serves this run. With nothing on disk,
    // the next start makes another key and the sign-in has to be repeated.
    if (!core::fileio::write_private(path, key.toBase64()))
        qCWarning(lcTelegram, "telegram: the database key could not be saved");
    return key;
}

} // namespace

// Turns a TDLib error object into a Fault. The order matters: waits come first because their text
// carries a number, then whole-message matches, then a search inside the text. The message is kept
// in each case, since Error::name and user_text fall back on it.
Error to_error(const Json &error) {
    const QString message = error.value(QStringLiteral("message")).toString();
    const int code = error.value(QStringLiteral("code")).toInt();
    static const QRegularExpression retry(QStringLiteral("retry after (\\d+)"));
    static const QRegularExpression flood(QStringLiteral("^FLOOD_(?:PREMIUM_)?WAIT_(\\d+)$"));
    // Code 429 is a wait even when no number is found, with seconds then 0. "Too Many Requests:
    // retry after 37" gives FloodWait with 37 seconds, whatever the code.
    if (const auto m = retry.match(message); code == 429 || m.hasMatch())
        return {Fault::FloodWait, message, m.hasMatch() ? m.captured(1).toInt() : 0};
    // The server's own form: both "FLOOD_WAIT_42" and "FLOOD_PREMIUM_WAIT_42" give 42 seconds.
    if (const auto m = flood.match(message); m.hasMatch())
        return {Fault::FloodWait, message, m.captured(1).toInt()};
    // Matched against the whole message, case included; a text that merely contains one of these
    // words does not count.
    static const QHash<QString, Fault> words{
        {QStringLiteral("PHONE_NUMBER_INVALID"), Fault::PhoneNumberInvalid},
        {QStringLiteral("PHONE_CODE_INVALID"), Fault::PhoneCodeInvalid},
        {QStringLiteral("PHONE_CODE_EXPIRED"), Fault::PhoneCodeExpired},
        {QStringLiteral("PASSWORD_HASH_INVALID"), Fault::PasswordHashInvalid},
        {QStringLiteral("SEND_CODE_UNAVAILABLE"), Fault::SendCodeUnavailable},
        {QStringLiteral("API_ID_INVALID"), Fault::ApiIdInvalid},
        {QStringLiteral("API_ID_PUBLISHED_FLOOD"), Fault::ApiIdInvalid},
        {QStringLiteral("AUTH_KEY_UNREGISTERED"), Fault::Unauthorized},
        {QStringLiteral("UNAUTHORIZED"), Fault::Unauthorized},
    };
    if (const auto it = words.constFind(message); it != words.constEnd())
        return {*it, message, 0};
    // Key trouble can also be told in prose, as in "Valid api_id must be provided", which no entry
    // of the table equals.
    if (message.contains(QLatin1String("api_id")) || message.contains(QLatin1String("api_hash")))
        return {Fault::ApiIdInvalid, message, 0};
    return {Fault::Other, message, 0};
}

// Most kinds have a fixed name. Unauthorized and Other leave the switch and take their name from
// the message: "CHAT_WRITE_FORBIDDEN" gives "ChatWriteForbiddenError", while a prose message gives
// the general name of the last line.
QString Error::name() const {
    switch (kind) {
    case Fault::PhoneNumberInvalid: return QStringLiteral("PhoneNumberInvalidError");
    case Fault::PhoneCodeInvalid: return QStringLiteral("PhoneCodeInvalidError");
    case Fault::PhoneCodeExpired: return QStringLiteral("PhoneCodeExpiredError");
    case Fault::PasswordHashInvalid: return QStringLiteral("PasswordHashInvalidError");
    case Fault::SendCodeUnavailable: return QStringLiteral("SendCodeUnavailableError");
    case Fault::ApiIdInvalid: return QStringLiteral("ApiIdInvalidError");
    case Fault::FloodWait: return QStringLiteral("FloodWaitError");
    case Fault::Timeout: return QStringLiteral("TimeoutError");
    case Fault::Network: return QStringLiteral("NetworkError");
    case Fault::NoKeys: return QStringLiteral("NoKeysError");
    case Fault::Unavailable: return QStringLiteral("UnavailableError");
    // Written out without a default, so that a compiler with switch warnings on can point here
    // when a Fault is added.
    case Fault::Unauthorized:
    case Fault::Other: break;
    }
    // Only a message made wholly of capitals, digits and underscores can be turned into a name;
    // prose and an empty message do not match.
    static const QRegularExpression upper(QStringLiteral("^[A-Z0-9_]+$"));
    if (upper.match(message).hasMatch())
        return error_name(message);
    return kind == Fault::Unauthorized ? QStringLiteral("UnauthorizedError") : QStringLiteral("RpcError");
}

// Folds TDLib's code types into the short words that send_code hands back. "email" is not made
// here: send_code sets it from the sign-in state, as no code type stands behind it.
QString delivery_kind(const QString &type) {
    static const QHash<QString, QString> kinds{
        {QStringLiteral("authenticationCodeTypeTelegramMessage"), QStringLiteral("app")},
        {QStringLiteral("authenticationCodeTypeSms"), QStringLiteral("sms")},
        {QStringLiteral("authenticationCodeTypeSmsWord"), QStringLiteral("sms")},
        {QStringLiteral("authenticationCodeTypeSmsPhrase"), QStringLiteral("sms")},
        {QStringLiteral("authenticationCodeTypeFragment"), QStringLiteral("sms")},
        {QStringLiteral("authenticationCodeTypeFirebaseAndroid"), QStringLiteral("sms")},
        {QStringLiteral("authenticationCodeTypeFirebaseIos"), QStringLiteral("sms")},
        {QStringLiteral("authenticationCodeTypeCall"), QStringLiteral("call")},
        {QStringLiteral("authenticationCodeTypeFlashCall"), QStringLiteral("call")},
        {QStringLiteral("authenticationCodeTypeMissedCall"), QStringLiteral("call")},
    };
    // An unlisted type keeps its full name behind "other:", so a type that TDLib adds later still
    // shows up in the result.
    return kinds.value(type, QStringLiteral("other:") + type);
}

// The text shown for an error. Kinds about the phone number, code or password have no wording of
// their own here and end in the general text with Telegram's raw message, so a sign-in window that
// wants better has to look at the kind first.
QString user_text(const Error &error) {
    switch (error.kind) {
    case Fault::Network:
    case Fault::Timeout: return NO_NETWORK;
    case Fault::FloodWait: return QStringLiteral("טלגרם ביקש להמתין %1 שניות לפני ניסיון נוסף.").arg(error.seconds);
    case Fault::NoKeys:
    case Fault::ApiIdInvalid: return QStringLiteral("אין מפתח אפליקציה שטלגרם מקבל – חברו את טלגרם מחדש בחלון החיבור.");
    case Fault::Unavailable: return QStringLiteral("טלגרם לא זמין בעותק הזה.");
    case Fault::Unauthorized: return QStringLiteral("החיבור לטלגרם נותק – התחברו מחדש בחלון החיבור.");
    case Fault::PhoneNumberInvalid:
    case Fault::PhoneCodeInvalid:
    case Fault::PhoneCodeExpired:
    case Fault::PasswordHashInvalid:
    case Fault::SendCodeUnavailable:
    case Fault::Other: break;
    }
    return QStringLiteral("שגיאה: ") + error.message;
}

// These paths are functions and not constants: each call asks core::paths again, and nothing is
// worked out during static initialization.
QString SESSION() { return core::paths::data_file(QStringLiteral("telegram")); }
QString INDEX_PATH() { return core::paths::data_file(QStringLiteral("telegram.db")); }
QString READY_PATH() { return core::paths::data_file(QStringLiteral("telegram_ready.db")); }

// Only builds the path. The folder need not exist yet, in which case folder_problem answers
// "missing" for it.
QString HOME_DIR() { return QDir(QDir::homePath()).filePath(QStringLiteral("Downloads/Velmora - טלגרם")); }
QString auto_dir() { return HOME_DIR(); }

// Returns an empty string when the folder can be used, else "missing" or "readonly". It tries a
// real write, because permission flags alone do not tell of read-only mounts or of access rules
// set by the system.
QString folder_problem(const QString &folder) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return QStringLiteral("missing");
    const QString probe = QDir(folder).filePath(QStringLiteral(".velmora-write-test"));
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly) || f.write("ok", 2) != 2) {
        qCInfo(lcTelegram, "downloads: can't write to %s (%s)", qUtf8Printable(folder),
               qUtf8Printable(f.errorString()));
        return QStringLiteral("readonly");
    }
    // Closed before the removal, since Windows does not delete a file that is still open.
    f.close();
    // A folder that takes new files but does not let them go counts as read-only too.
    if (!QFile::remove(probe)) {
        qCInfo(lcTelegram, "downloads: can't write to %s (%s)", qUtf8Printable(folder), "the test file stays");
        return QStringLiteral("readonly");
    }
    return {};
}

// Days back and the label shown for them, in rising order, a year counted as 365 days: 3 years is
// 3 * 365 = 1095. The 0 in the last row means no limit, so code that compares depths must treat it
// as the largest and not the smallest.
const std::vector<std::pair<int, QString>> &DEPTHS() {
    static const std::vector<std::pair<int, QString>> table{
        {365, QStringLiteral("שנה אחורה")},
        {730, QStringLiteral("שנתיים אחורה")},
        {1095, QStringLiteral("3 שנים אחורה")},
        {1825, QStringLiteral("5 שנים אחורה")},
        {0, QStringLiteral("הכל — מההודעה הראשונה בקבוצה")},
    };
    return table;
}

// ---- construction ------------------------------------------------------------------------------

TelegramSource::Impl::Impl(TelegramSource *q_, core::settings::Settings &s, Options o)
    : q(q_), settings(s), options(std::move(o)) {
    // Whatever the caller left out of Options gets its default here, so the rest of the class can
    // call options.now and options.td without testing them.
    data_dir = options.data_dir.isEmpty() ? core::paths::data_dir() : options.data_dir;
    if (!options.now)
        options.now = [] { return QDateTime::currentSecsSinceEpoch(); };
    // The loader writes its reason for a failure into td_why; load_td logs it and make_client puts
    // it in the Unavailable error. The call itself is made later, on the Telegram thread.
    if (!options.td)
        options.td = [this] { return telegram::tdjson::load(&td_why); };
    if (!options.tester)
        options.tester = core::edition::TESTER();
    // Zero and negative both mean "not set" and become 15 seconds.
    if (options.download_dir_wait <= std::chrono::milliseconds(0))
        options.download_dir_wait = std::chrono::seconds(15);
    // At most two worker jobs run at a time; further ones queue in the pool, and the destructor
    // drops those not yet begun.
    workers.setMaxThreadCount(2);
}

TelegramSource::TelegramSource(core::settings::Settings &settings, QObject *parent)
    : TelegramSource(settings, Options{}, parent) {}

TelegramSource::TelegramSource(core::settings::Settings &settings, Options options, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(this, settings, std::move(options))) {
    // Done before the thread starts, so nothing on the Telegram thread can meet the index half
    // opened.
    d->open_index();
    // Has no parent, because Qt does not move an object with a parent to another thread. It is the
    // address for work on the Telegram thread and the parent of the timers there, and is deleted
    // on that thread when it finishes.
    d->home = new QObject;
    d->home->moveToThread(&d->thread);
    connect(&d->thread, &QThread::finished, d->home, &QObject::deleteLater);
    d->thread.setObjectName(QStringLiteral("telegram"));
    d->thread.start();
    // The timer is made on the Telegram thread, as a QTimer has to be started and stopped on the
    // thread it lives in. This is the first job posted, so jobs posted later find poll set.
    d->on_thread([impl = d.get()] {
        impl->poll = new QTimer(impl->home);
        // Interval 0 fires on every pass of the event loop. It does not spin while TDLib is quiet,
        // because poll_once waits inside receive; queued jobs get their turn between two calls.
        impl->poll->setInterval(0);
        QObject::connect(impl->poll, &QTimer::timeout, impl->home, core::guard::guarded([impl] { impl->poll_once(); }));
    });
}

TelegramSource::~TelegramSource() {
    // In this order: the Telegram thread starts no more work, the workers end (they may still
    // hand small things to the Telegram thread), then the thread ends.
    d->stopping = true;
    // Waits until shutdown has run, so the destructor must not be called on the Telegram thread:
    // it would wait for itself. Steps still queued behind this see stopping in begin and do not
    // start.
    QMetaObject::invokeMethod(d->home, core::guard::guarded([impl = d.get()] { impl->shutdown(); }),
                              Qt::BlockingQueuedConnection);
    // clear drops the jobs that have not begun; waitForDone waits for those that run. Both come
    // before quit because a running job may still post to the Telegram thread.
    d->workers.clear();
    d->workers.waitForDone();
    d->drop_held();
    d->thread.quit();
    // The members of Impl go away after this, so the thread must have ended by then.
    d->thread.wait();
}

// Blocks the caller until the Telegram thread is free, and must not be called from that thread.
// The blocking call also makes it sound to read has_td here, as the write is finished by then.
bool TelegramSource::available() const {
    // Answered once the thread has tried to load the library.
    QMetaObject::invokeMethod(
        d->home, [impl = d.get()] { impl->load_td(); }, Qt::BlockingQueuedConnection);
    return d->has_td;
}

void TelegramSource::Impl::load_td() {
    // On the Telegram thread, as every call into the library.
    if (std::exchange(td_tried, true))
        return;
    // Tried once in the life of the object: td_tried is set before the attempt, so a failed load
    // is not repeated and later calls cost nothing.
    td = options.td();
    has_td = td != nullptr;
    if (!td)
        qCInfo(lcTelegram, "telegram unavailable: %s", qUtf8Printable(td_why));
}

// Always queued, even when the caller is on the Telegram thread already: fn runs after the current
// job, in the order posted.
void TelegramSource::Impl::on_thread(std::function<void()> fn) {
    QMetaObject::invokeMethod(home, core::guard::guarded(std::move(fn)), Qt::QueuedConnection);
}

// Runs on the Telegram thread from the destructor. Running steps are dropped without a call to
// their done.
void TelegramSource::Impl::shutdown() {
    for (auto &[id, step] : steps)
        if (step->timer)
            step->timer->stop();
    steps.clear();
    sync_job.reset();
    if (td && client >= 0) {
        // TDLib aborts when the process ends under an open client: close it and wait.
        close_client(false);
        // This call holds the thread, so the poll timer cannot fire: the loop receives by itself.
        // handle takes the client out of retired when its closed state arrives, which ends the
        // loop; after about 5 seconds it gives up.
        QElapsedTimer clock;
        clock.start();
        while (!retired.empty() && clock.elapsed() < 5000) {
            const QByteArray raw = td->receive(0.1);
            if (!raw.isEmpty())
                handle(QJsonDocument::fromJson(raw).object());
        }
    }
    if (poll)
        poll->stop();
}

// ---- the exchange with TDLib --------------------------------------------------------------------

void TelegramSource::Impl::poll_once() {
    // With no client in use and none still closing there is nothing to receive. send and
    // close_client start the timer again.
    if (!td || (client < 0 && retired.empty())) {
        poll->stop();
        return;
    }
    // Waits up to 50 ms for one message, so a job posted meanwhile is held up by about that long.
    const QByteArray raw = td->receive(0.05);
    if (raw.isEmpty())
        return;
    handle(QJsonDocument::fromJson(raw).object());
}

// Sends a request to the current client; td must be loaded and client set. TDLib returns "@extra"
// unchanged in its answer, which is how handle finds the matching entry in pending. An empty
// Answer is allowed when the reply does not matter.
void TelegramSource::Impl::send(Json request, Answer answer) {
    const qint64 extra = ++next_extra;
    request.insert(QStringLiteral("@extra"), extra);
    pending[extra] = std::move(answer);
    td->send(client, QJsonDocument(request).toJson(QJsonDocument::Compact));
    // The timer may have stopped while there was no client; without it the answer would not be
    // read.
    if (!poll->isActive())
        poll->start();
}

// Sorts one message: first by client, then answers to our requests (they carry "@extra"), then
// updates. Callbacks run from here, so they are on the Telegram thread.
void TelegramSource::Impl::handle(const Json &message) {
    const int from = message.value(QStringLiteral("@client_id")).toInt(-1);
    const QString type = type_of(message);
    // For a client being closed only its closed state counts. Its other updates must not reach
    // on_auth, where they would overwrite the state of the client that follows it.
    if (retired.count(from)) {
        if (type == QLatin1String("updateAuthorizationState") &&
            type_of(message.value(QStringLiteral("authorization_state")).toObject()) ==
                QLatin1String("authorizationStateClosed")) {
            retired.erase(from);
            // The empty function adds no waiter; the call just tries again to make a client for
            // those already in start_waiters.
            if (retired.empty() && client < 0 && !start_waiters.empty())
                with_client({}); // a key switch waited for the old client to close
        }
        return;
    }
    if (from != client)
        return;
    if (message.contains(QStringLiteral("@extra"))) {
        // Read as 64 bits, matching the qint64 that send wrote.
        const qint64 extra = message.value(QStringLiteral("@extra")).toInteger();
        const auto it = pending.find(extra);
        if (it != pending.end()) {
            // Moved out and erased before the call, because the callback may send again or close
            // the client. Both change pending, which would otherwise destroy the running callback
            // or leave the iterator invalid.
            Answer answer = std::move(it->second);
            pending.erase(it);
            if (answer)
                answer(message);
        }
        return;
    }
    // Updates of other types are ignored.
    if (type == QLatin1String("updateAuthorizationState"))
        on_auth(message.value(QStringLiteral("authorization_state")).toObject());
    else if (type == QLatin1String("updateFile"))
        on_file(message.value(QStringLiteral("file")).toObject());
    else if (type == QLatin1String("updateConnectionState"))
        on_connection(type_of(message.value(QStringLiteral("state")).toObject()));
}

// ---- the network ---------------------------------------------------------------------------------

namespace {
const QString WAITING_FOR_NETWORK = QStringLiteral("connectionStateWaitingForNetwork");

// Takes the pointer by reference, so the caller's timer becomes null and a second call does
// nothing. deleteLater keeps the object until the event loop is back, which matters when the call
// comes out of that timer's own handler.
void drop_timer(QTimer *&timer) {
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}
} // namespace

// Telegram's servers answer: TDLib is connected, maybe still fetching what it missed.
bool TelegramSource::Impl::connected() const {
    // make_client empties connection, so until the new client reports a state this is false.
    return connection == QLatin1String("connectionStateReady") ||
           connection == QLatin1String("connectionStateUpdating");
}

// Runs for each connection state TDLib reports. Once connected, the steps lose their
// first-connection timers and do not get them back: if the network goes later, the shared offline
// timer and the step's own timeout take over.
void TelegramSource::Impl::on_connection(const QString &state) {
    if (state != connection)
        qCInfo(lcTelegram, "telegram connection: %s", qUtf8Printable(state));
    connection = state;
    if (connected())
        for (auto &[id, step] : steps)
            drop_timer(step->unconnected);
    watch_offline();
}

// Gives one step a limit for the first connection to come up. This is apart from watch_offline,
// which covers only the state in which TDLib says that there is no network at all, with one timer
// for all steps.
void TelegramSource::Impl::watch_connection(const std::shared_ptr<Step> &step) {
    if (connected())
        return;
    step->unconnected = new QTimer(home);
    step->unconnected->setSingleShot(true);
    // The handler holds the id and not the step, so the timer does not keep a finished step in
    // memory; alive tells whether it still runs.
    QObject::connect(step->unconnected, &QTimer::timeout, home, core::guard::guarded([this, id = step->id] {
                         if (!alive(id) || connected())
                             return;
                         qCWarning(lcTelegram, "telegram: no connection to Telegram came up (%s), step %llu failed",
                                   qUtf8Printable(connection.isEmpty() ? QStringLiteral("not started") : connection),
                                   id);
                         fail(id, Error{Fault::Network, QStringLiteral("no connection to Telegram"), 0});
                     }));
    step->unconnected->start(options.connect_wait);
}

// Starts or stops the shared offline timer to match the present state. It has to be called
// whenever connection or the set of steps changes, and calling it too often does no harm.
void TelegramSource::Impl::watch_offline() {
    const bool waiting = connection == WAITING_FOR_NETWORK && !steps.empty();
    if (!waiting) {
        if (offline)
            offline->stop();
        return;
    }
    if (!offline) {
        offline = new QTimer(home);
        offline->setSingleShot(true);
        QObject::connect(offline, &QTimer::timeout, home, core::guard::guarded([this] { offline_expired(); }));
    }
    // A running timer is not restarted, so new steps cannot put the failure off. With a wait of 10
    // seconds, a step that joins after 8 would fail 2 seconds later with the rest.
    if (!offline->isActive())
        offline->start(options.offline_wait);
}

void TelegramSource::Impl::offline_expired() {
    if (connection != WAITING_FOR_NETWORK || steps.empty())
        return;
    qCWarning(lcTelegram, "telegram: no network, %d step(s) failed", int(steps.size()));
    // The ids are copied first, since a step that ends is erased from steps and that must not
    // happen under a loop over the map.
    std::vector<StepId> running;
    for (const auto &[id, step] : steps)
        running.push_back(id);
    for (const StepId id : running)
        fail(id, Error{Fault::Network, QStringLiteral("no network"), 0});
}

void TelegramSource::Impl::on_auth(const Json &state) {
    // Follows TDLib's sign-in state. Both fields are set before any waiter runs, because the
    // checks in auth_waiters read them. Waiters for a started client are answered first, then the
    // checks of steps that wait for a certain state.
    auth = type_of(state);
    auth_state = state;
    // TDLib asks for these before it does anything else. The return below leaves start_waiters
    // untouched: the state that follows accepted parameters releases them.
    if (auth == QLatin1String("authorizationStateWaitTdlibParameters")) {
        const QString dir = session_dir();
        // Made before TDLib gets the path, so the folder has its owner-only rights before the
        // database is written into it.
        core::fileio::make_private_dir(dir);
        // The file, chat and message databases are off, so what lasts in the folder is the
        // sign-in. The key goes as base64 because that is how TDLib's JSON carries bytes.
        // client_key is set here: make_client fills it before it creates the client.
        Json p{{QStringLiteral("@type"), QStringLiteral("setTdlibParameters")},
               {QStringLiteral("database_directory"), dir},
               {QStringLiteral("files_directory"), QDir(dir).filePath(QStringLiteral("files"))},
               {QStringLiteral("database_encryption_key"), QString::fromLatin1(database_key(data_dir).toBase64())},
               {QStringLiteral("use_file_database"), false},
               {QStringLiteral("use_chat_info_database"), false},
               {QStringLiteral("use_message_database"), false},
               {QStringLiteral("use_secret_chats"), false},
               {QStringLiteral("api_id"), client_key->first.toLongLong()},
               {QStringLiteral("api_hash"), client_key->second},
               {QStringLiteral("system_language_code"), QStringLiteral("he")},
               {QStringLiteral("device_model"), QStringLiteral("DJ Velmora")},
               {QStringLiteral("application_version"), QCoreApplication::applicationVersion().isEmpty()
                                                           ? QStringLiteral("1.0")
                                                           : QCoreApplication::applicationVersion()}};
        send(p, [this](const Json &answer) {
            if (type_of(answer) != QLatin1String("error")) {
                // Records which api_id this session belongs to, now that TDLib has accepted it.
                // make_client reads it back through session_app at a later start, to notice that
                // the key was changed in between.
                core::fileio::write_private(QDir(session_dir()).filePath(QStringLiteral("velmora_app")),
                                            client_key->first.toUtf8());
                return;
            }
            const Error e = to_error(answer);
            qCWarning(lcTelegram, "telegram start refused: %s", qUtf8Printable(e.message));
            if (answer.value(QStringLiteral("code")).toInt() == 401) {
                // The database does not open with this copy's key (made elsewhere, or the key
                // file was lost): it only holds a sign-in that can be made again.
                close_client(false);
                QDir(session_dir()).removeRecursively();
            }
            // The refused key is marked before the waiters hear of it, so a step started from one
            // of them already chooses with that knowledge.
            if (e.kind == Fault::ApiIdInvalid && client_key)
                telegram::tgkeys::mark_bad(settings, *client_key);
            // The list is taken out before the loop, since a waiter may lead back to with_client,
            // which appends to start_waiters. The clear is needed because a moved-from vector has
            // no promised content.
            auto waiters = std::move(start_waiters);
            start_waiters.clear();
            for (auto &w : waiters)
                w(e);
        });
        return;
    }
    if (auth == QLatin1String("authorizationStateWaitPhoneNumber") && qr_started) {
        // Telegram gave up the QR sign-in (or it ended): no link until the next qr_start.
        qr_started = false;
        // qr_link is read from other threads through TelegramSource::qr_link, hence the lock.
        QMutexLocker lock(&state_lock);
        qr_link.clear();
    }
    if (auth == QLatin1String("authorizationStateWaitOtherDeviceConfirmation")) {
        const QString link = state.value(QStringLiteral("link")).toString();
        {
            // The lock ends before the signal, so a slot that runs directly and calls qr_link()
            // can take it.
            QMutexLocker lock(&state_lock);
            qr_link = link;
        }
        emit q->qr_link_changed(link);
    }
    // The client in use has ended by itself. Its open requests are forgotten, and the next
    // with_client finds no client and makes a new one.
    if (auth == QLatin1String("authorizationStateClosed")) {
        client = -1;
        auth.clear();
        pending.clear();
    }
    // Any state beyond the parameters means that the client takes requests, signed in or not;
    // nullopt tells the waiters that there was no error. A closing client is left out, as is the
    // empty state set just above.
    if (auth != QLatin1String("authorizationStateClosing") && auth != QLatin1String("authorizationStateLoggingOut") &&
        !auth.isEmpty()) {
        auto waiters = std::move(start_waiters);
        start_waiters.clear();
        for (auto &w : waiters)
            w(std::nullopt);
    }
    if (auth == QLatin1String("authorizationStateReady") && relogin_notice)
        relogin_notice = false;
    // Each check runs once per state change. One that returns true has settled its step and is
    // dropped, as is one whose step is gone; the rest go back into the list. Working on the
    // moved-out copy lets a check add waiters meanwhile.
    auto waiters = std::move(auth_waiters);
    auth_waiters.clear();
    for (auto &[id, check] : waiters)
        if (alive(id) && !check())
            auth_waiters.emplace_back(id, std::move(check));
}

// The api_id the session folder was made with, or an empty string if none was recorded.
// make_client takes empty as "nothing to compare" and keeps the folder.
QString TelegramSource::Impl::session_app() const {
    const QString path = QDir(session_dir()).filePath(QStringLiteral("velmora_app"));
    return QString::fromUtf8(core::fileio::read_own(path).value_or(QByteArray())).trimmed();
}

// Sees to it that a client for the chosen key exists. True: there is one, though it may still be
// starting. False with failure set: it cannot be made. False without failure: an old client is
// still closing, and handle calls with_client again when that is over.
bool TelegramSource::Impl::make_client(std::optional<Error> *failure) {
    load_td();
    if (!td) {
        *failure = Error{Fault::Unavailable, td_why, 0};
        return false;
    }
    // Read anew at each call, so a key changed in the settings takes effect with the next step.
    const std::optional<telegram::tgkeys::Key> key = telegram::tgkeys::keys(settings);
    if (!key) {
        *failure = Error{Fault::NoKeys, QStringLiteral("no Telegram API keys"), 0};
        return false;
    }
    if (client >= 0 && key == client_key)
        return true;
    if (client >= 0) {
        // The chosen key changed: a signed-in session does not survive it.
        qCInfo(lcTelegram, "telegram key changed (%s -> %s): the client is made again",
               qUtf8Printable(telegram::tgkeys::describe(client_key)), qUtf8Printable(telegram::tgkeys::describe(key)));
        // A signed-in client is logged out, any other just closed.
        close_client(auth == QLatin1String("authorizationStateReady"));
        return false; // made when the old client has closed
    }
    // TDLib keeps its database folder locked while a client has it open, so a new one has to wait
    // for the old one.
    if (!retired.empty())
        return false;
    // The key may also have changed while the program was not running. If the folder says "111"
    // and the chosen key is "222", the whole folder goes, because the sign-in belongs to the old
    // key.
    const QString made_with = session_app();
    if (!made_with.isEmpty() && made_with != key->first) {
        const QString login = settings.get(QStringLiteral("tg_login")).to_string();
        qCInfo(lcTelegram, "telegram session was made with another key (%s -> %s): signing in again",
               qUtf8Printable(made_with), qUtf8Printable(key->first));
        QDir(session_dir()).removeRecursively();
        // The user is told only if a sign-in was on record. After a switch from a signed-in client
        // close_client has already set the record to "none", so the notice does not come twice.
        if (login == QLatin1String("app") || login == QLatin1String("own")) {
            note_login(false);
            emit q->notice(QStringLiteral("מפתח האפליקציה של טלגרם הוחלף, ולכן צריך להתחבר לטלגרם מחדש."));
        }
    }
    // Set before the first request, because on_auth takes the api_id and hash from it.
    client_key = key;
    client = td->create_client_id();
    // What is known of an earlier client must not count for this one: a leftover state would make
    // with_client release its waiters too early.
    auth.clear();
    connection.clear();
    // The answer is not used. A TDLib client starts to work and to send updates with its first
    // request, and this one needs no sign-in.
    Json version{{QStringLiteral("@type"), QStringLiteral("getOption")},
                 {QStringLiteral("name"), QStringLiteral("version")}};
    send(version, {});
    return true;
}

// Retires the current client: "logOut" ends the sign-in with Telegram, "close" keeps it on disk
// for the next start. The client stays in retired until TDLib reports it closed, and client is
// free at once. Does nothing when there is no client.
void TelegramSource::Impl::close_client(bool log_out) {
    if (client < 0)
        return;
    const int old = client;
    const QString type = log_out ? QStringLiteral("logOut") : QStringLiteral("close");
    td->send(old, QJsonDocument(Json{{QStringLiteral("@type"), type}}).toJson(QJsonDocument::Compact));
    retired.insert(old);
    client = -1;
    auth.clear();
    // The callbacks are dropped uncalled, since handle no longer passes on answers from a retired
    // client.
    pending.clear();
    if (log_out) {
        note_login(false);
        emit q->notice(QStringLiteral("מפתח האפליקציה של טלגרם הוחלף, ולכן צריך להתחבר לטלגרם מחדש."));
    }
    // The closed state still has to be received, even though no client is in use now.
    if (!poll->isActive())
        poll->start();
}

// Calls ready once the client can take requests, or with the error if it cannot be made. That may
// be at once, before this returns, or later from on_auth or handle. An empty ready only pushes on
// those who already wait.
void TelegramSource::Impl::with_client(std::function<void(std::optional<Error>)> ready) {
    if (ready)
        start_waiters.push_back(std::move(ready));
    std::optional<Error> failure;
    if (!make_client(&failure)) {
        if (failure) {
            // The failure holds for everyone in line, so all waiters get it and not just the
            // newest.
            auto waiters = std::move(start_waiters);
            start_waiters.clear();
            for (auto &w : waiters)
                w(failure);
        }
        return; // else waiting for an old client to close
    }
    // The same states that on_auth waits for. If the client is not that far, the waiters stay and
    // on_auth releases them.
    const bool started = !auth.isEmpty() && auth != QLatin1String("authorizationStateWaitTdlibParameters") &&
                         auth != QLatin1String("authorizationStateClosing") &&
                         auth != QLatin1String("authorizationStateLoggingOut");
    if (started) {
        auto waiters = std::move(start_waiters);
        start_waiters.clear();
        for (auto &w : waiters)
            w(std::nullopt);
    }
}

// Records the kind of sign-in in "tg_login": "own" when the client runs with the user's own key,
// "app" for another key, "none" when signed out. make_client relies on this record after a
// restart.
void TelegramSource::Impl::note_login(bool signed_in) {
    QString kind = QStringLiteral("none");
    if (signed_in)
        kind = (client_key && telegram::tgkeys::own(settings) == client_key) ? QStringLiteral("own")
                                                                             : QStringLiteral("app");
    // Without a change nothing is written and no signal goes out, so repeated checks stay quiet.
    if (settings.get(QStringLiteral("tg_login")).to_string() == kind)
        return;
    settings.set(QStringLiteral("tg_login"), kind);
    emit q->login_changed();
}

// ---- sign-in steps -----------------------------------------------------------------------------

StepId TelegramSource::Impl::begin(QObject *context, StepDone done, int timeout, std::function<void(StepId)> body) {
    // Gives the step its id at once, on the caller's thread; everything else happens on the
    // Telegram thread. body runs there when the client is ready, and has to see to it that the
    // step is finished or failed; otherwise the timeout ends it.
    const StepId id = ++next_step;
    auto step = std::make_shared<Step>();
    step->id = id;
    step->context = context;
    step->done = std::move(done);
    on_thread([this, step, timeout, body = std::move(body)] {
        if (stopping)
            return;
        // Entered before with_client below, which may run body immediately: finish ignores an id
        // that is not in steps.
        steps[step->id] = step;
        step->timer = new QTimer(home);
        step->timer->setSingleShot(true);
        QObject::connect(step->timer, &QTimer::timeout, home, core::guard::guarded([this, id = step->id] {
                             qCWarning(lcTelegram, "telegram step %llu timed out and was cancelled", id);
                             fail(id, Error{Fault::Timeout, QStringLiteral("no answer in time"), 0});
                         }));
        // timeout is in seconds and counts from here, so it includes the start of the client. 0
        // and negative values become 1 second.
        step->timer->start(std::max(1, timeout) * 1000);
        watch_connection(step);
        watch_offline();
        // The waiter can be called much later, after the step was cancelled or timed out, so it
        // looks again before it starts body.
        with_client([this, id = step->id, body](std::optional<Error> failure) {
            if (!alive(id))
                return;
            if (failure)
                fail(id, *failure);
            else
                body(id);
        });
    });
    return id;
}

// Ends a step and delivers its result. The step leaves the map first, so of several endings
// (answer, timeout, no network) only the first reaches done.
void TelegramSource::Impl::finish(StepId id, const StepResult &result) {
    const auto it = steps.find(id);
    if (it == steps.end())
        return; // cancelled, timed out or answered already: a late answer is dropped
    // This copy keeps the step in existence after the erase.
    std::shared_ptr<Step> step = it->second;
    steps.erase(it);
    // After the erase, so that the last step to end also stops the offline timer.
    watch_offline();
    drop_timer(step->timer);
    drop_timer(step->unconnected);
    // Telegram may refuse the key only when a sign-in request is made, long after the parameters
    // were accepted; on_auth does not see that case.
    if (result.error && result.error->kind == Fault::ApiIdInvalid && client_key)
        telegram::tgkeys::mark_bad(settings, *client_key);
    if (!step->context || !step->done)
        return;
    // done runs on the thread of context, from its event loop and not inside this call. Qt drops
    // the queued call if context is deleted first.
    QMetaObject::invokeMethod(
        step->context, [done = step->done, result] { core::guard::call([&] { done(result); }); }, Qt::QueuedConnection);
}

// Settles a step by sign-in state. check is tried at once, because the state may have changed
// before the request's answer was read, and then on every on_auth. It must finish the step itself
// before it returns true; false means "ask again".
void TelegramSource::Impl::wait_auth(StepId id, std::function<bool()> check) {
    if (!check())
        auth_waiters.emplace_back(id, std::move(check));
}

// send for a step: an answer that comes after the step has ended is dropped, an error fails the
// step, and ok sees only good answers. A request for which some error is normal, as in load_chats,
// has to use send.
void TelegramSource::Impl::request_step(StepId id, Json request, std::function<void(const Json &)> ok) {
    send(std::move(request), [this, id, ok = std::move(ok)](const Json &answer) {
        if (!alive(id))
            return;
        if (type_of(answer) == QLatin1String("error"))
            fail(id, to_error(answer));
        else
            ok(answer);
    });
}

StepId TelegramSource::is_authorized(QObject *context, StepDone done, int timeout) {
    return d->authorized_step(context, std::move(done), timeout, true);
}

// The same question without touching "tg_login", so login_changed is not sent either.
StepId TelegramSource::is_authorized_unrecorded(QObject *context, StepDone done, int timeout) {
    return d->authorized_step(context, std::move(done), timeout, false);
}

StepId TelegramSource::Impl::authorized_step(QObject *context, StepDone done, int timeout, bool remember) {
    // Asks TDLib afresh. Every state but ready counts as not signed in. An error fails the step
    // before the record is touched, so a failed check does not turn "app" into "none".
    return begin(context, std::move(done), timeout, [impl = this, remember](StepId id) {
        impl->request_step(id, Json{{QStringLiteral("@type"), QStringLiteral("getAuthorizationState")}},
                           [impl, id, remember](const Json &state) {
                               const bool ready = type_of(state) == QLatin1String("authorizationStateReady");
                               if (remember)
                                   impl->note_login(ready);
                               StepResult r;
                               r.authorized = ready;
                               impl->finish(id, r);
                           });
    });
}

StepId TelegramSource::send_code(const QString &phone, QObject *context, StepDone done, int timeout) {
    // The result's text says where the code went: "app", "sms", "call", "email" or "other:" with a
    // type. TDLib's answer only means that the number was taken; how the code travels comes with
    // the state change, so the step waits for that.
    return d->begin(context, std::move(done), timeout, [impl = d.get(), phone](StepId id) {
        Json request{{QStringLiteral("@type"), QStringLiteral("setAuthenticationPhoneNumber")},
                     {QStringLiteral("phone_number"), phone}};
        impl->request_step(id, request, [impl, id](const Json &) {
            impl->wait_auth(id, [impl, id] {
                QString kind;
                if (impl->auth == QLatin1String("authorizationStateWaitCode")) {
                    // For example a code_info of type authenticationCodeTypeSms ends the step with
                    // "sms". next_type, the way a repeated code would go, is only logged.
                    const Json info = impl->auth_state.value(QStringLiteral("code_info")).toObject();
                    const QString type = type_of(info.value(QStringLiteral("type")).toObject());
                    const QString next = type_of(info.value(QStringLiteral("next_type")).toObject());
                    qCInfo(lcTelegram, "telegram login code sent: %s (next: %s)", qUtf8Printable(type),
                           qUtf8Printable(next.isEmpty() ? QStringLiteral("none") : next));
                    kind = delivery_kind(type);
                } else if (impl->auth == QLatin1String("authorizationStateWaitEmailAddress") ||
                           impl->auth == QLatin1String("authorizationStateWaitEmailCode")) {
                    qCInfo(lcTelegram, "telegram login code sent: %s (next: none)", qUtf8Printable(impl->auth));
                    kind = QStringLiteral("email");
                } else if (impl->auth == QLatin1String("authorizationStateWaitPhoneNumber") ||
                           impl->auth == QLatin1String("authorizationStateWaitOtherDeviceConfirmation")) {
                    return false; // the state change has not arrived yet
                } else {
                    // Any other state ends the step as well, with its name in the text, instead of
                    // leaving it to the timeout.
                    kind = QStringLiteral("other:") + impl->auth;
                }
                StepResult r;
                r.text = kind;
                impl->finish(id, r);
                return true;
            });
        });
    });
}

namespace {

// After a sign-in request was taken: "ok" once signed in, "password" when the two-step password
// is asked for; false while neither has come.
bool signed_in_or_password(TelegramSource::Impl *impl, StepId id) {
    // Serves as a check for wait_auth, so it finishes the step itself whenever it returns true.
    // The login is recorded before finish, so whoever gets "ok" finds the setting up to date.
    StepResult r;
    if (impl->auth == QLatin1String("authorizationStateReady")) {
        impl->note_login(true);
        r.text = QStringLiteral("ok");
    } else if (impl->auth == QLatin1String("authorizationStateWaitPassword")) {
        r.text = QStringLiteral("password");
    } else {
        return false;
    }
    impl->finish(id, r);
    return true;
}

} // namespace

// Needs a send_code that was answered before. "ok" means signed in; "password" means that
// sign_in_password has to follow. A wrong code comes back as an error to the request and fails the
// step.
StepId TelegramSource::sign_in(const QString &phone, const QString &code, QObject *context, StepDone done,
                               int timeout) {
    (void)phone; // TDLib keeps the number given to send_code
    return d->begin(context, std::move(done), timeout, [impl = d.get(), code](StepId id) {
        // Looked at before anything is sent, so the caller gets the error that leads to asking for
        // a new code.
        if (impl->auth != QLatin1String("authorizationStateWaitCode")) {
            // The code belongs to a request that is gone (another run, or Telegram let it lapse).
            impl->fail(id, Error{Fault::PhoneCodeExpired, QStringLiteral("PHONE_CODE_EXPIRED"), 0});
            return;
        }
        impl->request_step(
            id,
            Json{{QStringLiteral("@type"), QStringLiteral("checkAuthenticationCode")}, {QStringLiteral("code"), code}},
            [impl, id](const Json &) { impl->wait_auth(id, [impl, id] { return signed_in_or_password(impl, id); }); });
    });
}

// The second step after sign_in or qr_wait answered "password". A wrong password arrives as an
// error and fails the step; success is a result with empty text.
StepId TelegramSource::sign_in_password(const QString &password, QObject *context, StepDone done, int timeout) {
    return d->begin(context, std::move(done), timeout, [impl = d.get(), password](StepId id) {
        impl->request_step(id,
                           Json{{QStringLiteral("@type"), QStringLiteral("checkAuthenticationPassword")},
                                {QStringLiteral("password"), password}},
                           [impl, id](const Json &) {
                               impl->wait_auth(id, [impl, id] {
                                   // The state is still "wait for password" until Telegram's
                                   // change arrives, so only ready settles this.
                                   if (impl->auth != QLatin1String("authorizationStateReady"))
                                       return false;
                                   impl->note_login(true);
                                   impl->finish(id, StepResult{});
                                   return true;
                               });
                           });
    });
}

StepId TelegramSource::qr_start(QObject *context, StepDone done, int timeout) {
    // The result's text is the link to show as a QR code, or empty when the session is signed in
    // already. Later links come through qr_link_changed, not through this step.
    return d->begin(context, std::move(done), timeout, [impl = d.get()](StepId id) {
        auto answer_link = [impl, id] {
            if (impl->auth == QLatin1String("authorizationStateReady")) {
                impl->note_login(true);
                impl->finish(id, StepResult{}); // signed in already: no link
                return true;
            }
            if (impl->auth != QLatin1String("authorizationStateWaitOtherDeviceConfirmation"))
                return false;
            StepResult r;
            r.text = impl->auth_state.value(QStringLiteral("link")).toString();
            impl->finish(id, r);
            return true;
        };
        if (answer_link())
            return; // signed in, or a QR sign-in runs: its newest link
        // qr_wait refuses to run without this flag, and on_auth uses it to know that a return to
        // the phone-number state ends a QR sign-in.
        impl->qr_started = true;
        impl->request_step(id, Json{{QStringLiteral("@type"), QStringLiteral("requestQrCodeAuthentication")}},
                           [impl, id, answer_link](const Json &) { impl->wait_auth(id, answer_link); });
    });
}

StepId TelegramSource::qr_wait(QObject *context, StepDone done, int timeout) {
    // Waits for the outcome of a QR sign-in: "ok", "password" or "expired".
    return d->begin(context, std::move(done), timeout, [impl = d.get()](StepId id) {
        if (!impl->qr_started && impl->auth != QLatin1String("authorizationStateReady")) {
            impl->fail(id, Error{Fault::Other, QStringLiteral("no QR login was started"), 0});
            return;
        }
        // TDLib renews the link by itself and tells no expiry: one wait lasts qr_wait_s.
        auto settled = [impl, id] {
            if (impl->auth == QLatin1String("authorizationStateReady") ||
                impl->auth == QLatin1String("authorizationStateWaitPassword")) {
                // Stays set while the password is asked for, so if Telegram goes back to the
                // phone-number state on_auth still clears the link.
                impl->qr_started = impl->auth == QLatin1String("authorizationStateWaitPassword");
                return signed_in_or_password(impl, id);
            }
            return false;
        };
        if (settled())
            return;
        // Added directly and not through wait_auth, since the check has just been tried.
        impl->auth_waiters.emplace_back(id, settled);
        // At least 2 seconds: a qr_wait_s of 0 gives 2000 ms. The timer belongs to home and fires
        // even if the step is over, hence the alive test. The step's own timeout has to be longer
        // than this wait, or the caller gets a timeout error instead of "expired".
        QTimer::singleShot(std::max(2, impl->options.qr_wait_s) * 1000, impl->home, core::guard::guarded([impl, id] {
                               if (!impl->alive(id))
                                   return;
                               // Asked afresh: a scan may have been accepted at the last moment.
                               impl->request_step(
                                   id, Json{{QStringLiteral("@type"), QStringLiteral("getAuthorizationState")}},
                                   [impl, id](const Json &state) {
                                       StepResult r;
                                       if (type_of(state) == QLatin1String("authorizationStateReady")) {
                                           impl->note_login(true);
                                           r.text = QStringLiteral("ok");
                                       } else {
                                           // Ends this wait only. qr_started stays as it is, so
                                           // qr_wait can be called again while TDLib goes on
                                           // renewing the link.
                                           r.text = QStringLiteral("expired");
                                       }
                                       impl->finish(id, r);
                                   });
                           }));
    });
}

namespace {

void read_chats(TelegramSource::Impl *impl, StepId id) {
    const Json main{{QStringLiteral("@type"), QStringLiteral("chatListMain")}};
    impl->request_step(
        id,
        Json{{QStringLiteral("@type"), QStringLiteral("getChats")},
             {QStringLiteral("chat_list"), main},
             {QStringLiteral("limit"), 10000}},
        [impl, id](const Json &chats) {
            const QJsonArray ids = chats.value(QStringLiteral("chat_ids")).toArray();
            // One slot per chat id, filled by position: the answers may arrive in any order, yet
            // the list keeps Telegram's. If the second of three chats is private its slot stays
            // empty, and the result holds the first and third.
            auto groups = std::make_shared<std::vector<std::optional<Chat>>>(size_t(ids.size()));
            // Shared by all the callbacks. They run on the Telegram thread alone, so a plain
            // number is enough.
            auto left = std::make_shared<qsizetype>(ids.size());
            auto done = [impl, id, groups] {
                StepResult r;
                for (const auto &g : *groups)
                    if (g)
                        r.groups.push_back(*g);
                impl->finish(id, r);
            };
            // With no chats no answer would bring the counter to 0, and the step would wait for
            // its timeout.
            if (ids.isEmpty())
                return done();
            // All requests go out at once. If one fails, the whole step fails, and the answers
            // still to come are dropped by request_step.
            for (qsizetype i = 0; i < ids.size(); ++i)
                impl->request_step(
                    id, Json{{QStringLiteral("@type"), QStringLiteral("getChat")}, {QStringLiteral("chat_id"), ids[i]}},
                    [groups, left, i, done](const Json &chat) {
                        const QString t = type_of(chat.value(QStringLiteral("type")).toObject());
                        // Groups and channels; private chats, bots and secret chats are left out.
                        if (t == QLatin1String("chatTypeBasicGroup") || t == QLatin1String("chatTypeSupergroup"))
                            (*groups)[size_t(i)] = Chat{chat.value(QStringLiteral("id")).toInteger(),
                                                        chat.value(QStringLiteral("title")).toString()};
                        // Counted for every chat, including those left out; otherwise done would
                        // not run.
                        if (--*left == 0)
                            done();
                    });
        });
}

// Loads the whole chat list (TDLib answers 404 once it is all there), then reads it in order.
void load_chats(TelegramSource::Impl *impl, StepId id) {
    const Json main{{QStringLiteral("@type"), QStringLiteral("chatListMain")}};
    // Goes through send and not request_step, because the 404 that ends the loading is an error
    // answer and would fail the step.
    impl->send(Json{{QStringLiteral("@type"), QStringLiteral("loadChats")},
                    {QStringLiteral("chat_list"), main},
                    {QStringLiteral("limit"), 500}},
               [impl, id](const Json &answer) {
                   if (!impl->alive(id))
                       return;
                   // More may follow, so it asks again. The repeat starts from the answer's
                   // callback, after the earlier call has returned, so a long list does not deepen
                   // the stack.
                   if (type_of(answer) != QLatin1String("error"))
                       return load_chats(impl, id);
                   if (answer.value(QStringLiteral("code")).toInt() == 404)
                       return read_chats(impl, id);
                   impl->fail(id, to_error(answer));
               });
}

} // namespace

// One timeout covers the whole chain: every loading round, the list of ids and the request for
// each chat.
StepId TelegramSource::list_groups(QObject *context, StepDone done, int timeout) {
    return d->begin(context, std::move(done), timeout, [impl = d.get()](StepId id) { load_chats(impl, id); });
}

// fn runs on the thread of context, and the connection ends when context is deleted. Only links
// from now on are reported; one that exists already is read with qr_link().
void TelegramSource::watch_qr_link(QObject *context, std::function<void(const QString &)> fn) {
    QObject::connect(this, &TelegramSource::qr_link_changed, context,
                     core::guard::wrap([fn = std::move(fn)](const QString &link) { fn(link); }));
}

// Ends a step without calling its done. It is queued, so a result that was posted before it runs
// is still delivered. A request already sent to TDLib is not taken back; its answer is dropped
// when it comes. An unknown or finished id does nothing.
void TelegramSource::cancel(StepId step) {
    d->on_thread([impl = d.get(), step] {
        const auto it = impl->steps.find(step);
        if (it == impl->steps.end())
            return;
        drop_timer(it->second->timer);
        drop_timer(it->second->unconnected);
        impl->steps.erase(it);
        // If this was the last step, the offline timer has nothing left to watch.
        impl->watch_offline();
    });
}

// May be called from any thread: the copy is made under the lock that on_auth takes to write it.
// Empty while there is no link.
QString TelegramSource::qr_link() const {
    QMutexLocker lock(&d->state_lock);
    return d->qr_link;
}

} // namespace velmora::telegram::telegram_source
