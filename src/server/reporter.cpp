/*
 * Gathers the record of one DJ session at a time, writes it as a JSON file into the outbox when
 * the session ends, and delivers waiting files on a pool thread. Counts, deck misses and caught
 * errors collect in m_session under m_session_lock until session_end takes the record out. The
 * outbox folder is the only link between saving and sending: send_all works through the files it
 * finds there, so a report whose delivery failed waits for a later run. The free functions at the
 * end reach the reporter through g_current.
 */
#include "server/reporter.h"

#include "core/edition.h"
#include "core/fileio.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "server/report.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QUuid>

#include <atomic>
#include <mutex>
#include <cmath>

namespace velmora::server::report {

Q_LOGGING_CATEGORY(lcReport, "velmora.report")

namespace {

// Caps on one record: the first 20 errors and the first 30 misses are kept and later ones dropped,
// while an error's text keeps its last 1500 characters.
constexpr int MAX_ERRORS = 20;
constexpr int MAX_MISSES = 30;
constexpr int MAX_ERROR_TEXT = 1500;
const QString APP = QStringLiteral("DJ Velmora"); // the application's name, as in every report

std::atomic<Reporter *> g_current{nullptr};
QMutex g_tg_lock;
TgSwitch g_tg; // guarded by g_tg_lock

QString iso(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// The reference points into o, so o must outlive it. The type must match exactly: "minutes" read
// back as a double is refused just like a missing one.
const core::jsonvalue::Value &member(const core::jsonvalue::Object &o, const char *name,
                                     core::jsonvalue::Value::Type type) {
    const core::jsonvalue::Value *v = o.find(QString::fromLatin1(name));
    if (!v || v->type() != type)
        throw std::invalid_argument(std::string("report without ") + name);
    return *v;
}

} // namespace

QString OUTBOX() { return core::paths::data_dir() + QStringLiteral("/reports_outbox"); }

void set_tg_switch(TgSwitch handler) {
    QMutexLocker lock(&g_tg_lock);
    g_tg = std::move(handler);
}

bool apply_tg(core::settings::Settings &settings, const Switches &switches) {
    if (!switches.contains(QStringLiteral("tg")))
        return false;
    // The handler is copied out and called with the lock free, so a slow handler does not block
    // set_tg_switch, and one that calls it does not deadlock.
    TgSwitch handler;
    {
        QMutexLocker lock(&g_tg_lock);
        handler = g_tg;
    }
    return handler ? handler(settings, switches.value(QStringLiteral("tg"))) : false;
}

QString caption(const core::jsonvalue::Object &report) {
    using T = core::jsonvalue::Value::Type;
    QString out = member(report, "dj_software", T::String).to_string() + QStringLiteral(" · ") +
                  QString::number(member(report, "minutes", T::Int).to_int()) + QStringLiteral(" דק' · ") +
                  member(report, "system", T::String).to_string() + QStringLiteral(" · v") +
                  member(report, "version", T::String).to_string() + QStringLiteral(" · ") +
                  QString::number(member(report, "errors", T::Array).array()->size()) + QStringLiteral(" שגיאות");
    // Unlike the members above, this one may be absent or of another type; the caption then simply
    // lacks the last part.
    if (const core::jsonvalue::Value *misses = report.find(QStringLiteral("deck_misses"));
        misses && misses->is_array() && !misses->array()->empty())
        out += QStringLiteral(" · ⚠ ") + QString::number(misses->array()->size()) +
               QStringLiteral(" פעמים דק לא נמצא / לא קיבל");
    return out;
}

// ---- the reporter ----

Reporter::Reporter(core::settings::Settings &settings) : Reporter(settings, Options{}) {}

Reporter::Reporter(core::settings::Settings &settings, Options options)
    : m_settings(settings), m_on(options.on.value_or(core::edition::TESTER())),
      m_mailbox(options.mailbox ? std::move(options.mailbox) : make_mailbox()),
      m_outbox(options.outbox.isEmpty() ? OUTBOX() : options.outbox),
      m_clock(options.clock ? options.clock : [] { return QDateTime::currentDateTime(); }) {
    // Without a software name the record counts as closed: session_open is false and session_end
    // does nothing.
    reset(std::nullopt);
    // Two threads let a switch refresh proceed while a sending run is busy; m_send_lock still
    // keeps the runs themselves apart.
    m_pool.setMaxThreadCount(2);
    // Set even when reports are off; count and deck_miss then stop at their own m_on test.
    g_current = this;
    if (!m_on)
        return;
    // The id is made once and kept in the settings, so later reports carry the same one.
    if (m_settings.get(QStringLiteral("report_id")).to_string().isEmpty())
        m_settings.set(QStringLiteral("report_id"), QUuid::createUuid().toString(QUuid::Id128));
    // The error catcher: every record of level error or above, from any logger.
    m_sink = core::log::add_sink([this](QtMsgType type, const char *logger, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            record_error(QString::fromLatin1(logger), message);
    });
}

// The sink and the pool's work both use this object, so the sink is removed and the pool joined
// before any member is destroyed.
Reporter::~Reporter() {
    if (m_sink)
        core::log::remove_sink(m_sink);
    // Cleared only if it still points here: when a second reporter was made meanwhile, that one
    // stays current.
    Reporter *self = this;
    g_current.compare_exchange_strong(self, nullptr);
    m_pool.waitForDone();
}

void Reporter::reset(std::optional<QString> software) {
    Session fresh;
    fresh.software = std::move(software);
    fresh.started = m_clock();
    QMutexLocker lock(&m_session_lock);
    m_session = std::move(fresh);
}

QString Reporter::time_of_day() const { return m_clock().toString(QStringLiteral("HH:mm:ss")); }

bool Reporter::session_open() const {
    QMutexLocker lock(&m_session_lock);
    return m_session.software.has_value();
}

void Reporter::count(const QString &what) {
    if (!m_on)
        return;
    QMutexLocker lock(&m_session_lock);
    m_session.counts.insert(what, m_session.counts.value(what).to_int() + 1);
}

void Reporter::deck_miss(const core::jsonvalue::Object &fields) {
    if (!m_on)
        return;
    core::jsonvalue::Object entry;
    entry.insert(QStringLiteral("at"), time_of_day());
    for (const auto &[name, value] : fields)
        entry.insert(name, value);
    QMutexLocker lock(&m_session_lock);
    if (m_session.misses.size() < MAX_MISSES)
        m_session.misses.push_back(std::move(entry));
}

// Called from the log sink on whatever thread logs, so no exception may leave it.
void Reporter::record_error(const QString &where, const QString &text) {
    try {
        core::jsonvalue::Object entry;
        entry.insert(QStringLiteral("at"), time_of_day());
        entry.insert(QStringLiteral("where"), where);
        // Scrubbed before it is cut: cutting first could leave the end of a token without its
        // number and colon, which scrub's pattern would no longer match.
        entry.insert(QStringLiteral("text"), last_code_points(scrub(text), MAX_ERROR_TEXT));
        QMutexLocker lock(&m_session_lock);
        if (m_session.errors.size() < MAX_ERRORS)
            m_session.errors.push_back(std::move(entry));
    } catch (...) {
        // The entry is lost; the log record itself was written.
    }
}

// A session still open is replaced without a report, and so is anything recorded since the last
// one ended.
void Reporter::session_start(const QString &software) {
    if (m_on)
        reset(software);
}

void Reporter::session_end(bool send) {
    if (!m_on)
        return;
    Session done;
    const QDateTime end = m_clock();
    {
        QMutexLocker lock(&m_session_lock);
        // No session is open, for instance on a second call in a row: nothing is written or sent.
        if (!m_session.software)
            return;
        // Taking the record and putting a closed one in its place happen under one lock, so an
        // error caught on another thread lands wholly in one or the other. The report is then
        // built from the local copy with the lock free.
        done = std::move(m_session);
        m_session = Session{};
        m_session.started = end;
    }
    core::jsonvalue::Object report;
    report.insert(QStringLiteral("id"), m_settings.get(QStringLiteral("report_id")).to_string());
    report.insert(QStringLiteral("app"), APP);
    report.insert(QStringLiteral("version"), VERSION());
    report.insert(QStringLiteral("edition"), core::edition::EDITION());
    report.insert(QStringLiteral("system"), system_text());
    report.insert(QStringLiteral("dj_software"), *done.software);
    report.insert(QStringLiteral("started"), iso(done.started));
    report.insert(QStringLiteral("ended"), iso(end));
    // Rounds to the nearest minute, and halves to the even one in the default rounding mode: 90 s
    // is 1.5 and gives 2, 150 s is 2.5 and gives 2 as well.
    report.insert(QStringLiteral("minutes"), qint64(std::nearbyint(double(done.started.secsTo(end)) / 60.0)));
    report.insert(QStringLiteral("counts"), done.counts);
    report.insert(QStringLiteral("errors"), done.errors);
    report.insert(QStringLiteral("deck_misses"), done.misses);

    if (!m_settings.get(QStringLiteral("report_tech")).to_bool(true))
        return; // dropped; reports already waiting stay
    core::jsonvalue::WriteOptions line;
    line.indent = -1;
    line.ascii = false;
    // The time stamp runs from year to second, so sorting by name in send_all also sorts by age.
    const QString path =
        m_outbox + QLatin1Char('/') + end.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".json");
    const core::fileio::WriteResult written =
        core::fileio::write_file(path, core::jsonvalue::write(report, line), core::fileio::OWNER_ONLY);
    // This critical record can come back through the error catcher to record_error, which takes
    // m_session_lock; it must therefore be logged with that lock free.
    if (!written.ok())
        qCCritical(lcReport, "report: save\n%s", qUtf8Printable(written.error));
    // Done even after a failed save, since reports of earlier sessions may be waiting.
    if (send)
        send_waiting();
}

void Reporter::send_waiting() {
    if (!m_on || !m_settings.get(QStringLiteral("report_tech")).to_bool(true) || !m_mailbox->ready())
        return;
    // send_all can throw, from the "tg" handler or over a file it cannot delete, so the run goes
    // through the guard.
    m_pool.start([this] { core::guard::call([this] { send_all(); }); });
}

void Reporter::send_all() {
    if (!m_send_lock.tryLock())
        return; // another run works through the outbox
    // The mutex is already held from tryLock; this only takes over the unlocking, for each return
    // and for exceptions.
    const std::unique_lock<QMutex> held(m_send_lock, std::adopt_lock);
    QDir dir(m_outbox);
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        if (!name.startsWith(QLatin1Char('.')))
            files << name;
    // With nothing to send, the mailbox is not contacted at all.
    if (files.isEmpty())
        return;
    Switches switches;
    try {
        switches = m_mailbox->owner_switches();
    } catch (const std::exception &e) {
        qCInfo(lcReport, "report: mailbox not reachable (%s), will retry", e.what());
        return;
    }
    // Comes before the "reports" test, so that the "tg" switch takes effect even while reports are
    // held back.
    apply_tg(m_settings, switches);
    if (switches.value(QStringLiteral("reports")) == QLatin1String("off"))
        return; // held back until the maker lifts the switch
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        core::jsonvalue::Object report;
        QString text;
        try {
            QFile file(path);
            if (!core::fileio::open_private(file, QIODevice::ReadOnly))
                throw std::runtime_error("cannot be opened");
            const std::optional<core::jsonvalue::Value> parsed = core::jsonvalue::parse(file.readAll());
            if (!parsed || !parsed->is_object())
                throw std::runtime_error("not a JSON object");
            report = *parsed->object();
            // session_end writes neither of these members; a file that has them is sent without
            // them.
            report.remove(QStringLiteral("played"));
            report.remove(QStringLiteral("loaded"));
            text = caption(report);
            // The returned name is dropped. The call matters for its exception, which sets the
            // report aside before anything is sent.
            report_file_name(report);
        } catch (const std::exception &e) {
            // A report that can never be read would stop every later run here: it is set aside.
            const QString aside = path + QStringLiteral(".bad");
            // QFile::rename does not overwrite, so an older file of that name goes first. The new
            // name no longer matches "*.json", and later runs pass it by.
            QFile::remove(aside);
            QFile::rename(path, aside);
            qCWarning(lcReport, "report: unreadable report set aside: %s (%s)", qUtf8Printable(name), e.what());
            continue;
        }
        try {
            m_mailbox->send(report, text);
        } catch (const std::exception &e) {
            qCInfo(lcReport, "report: send failed (%s), will retry", e.what());
            // Ends the whole run rather than trying the next file; this report and the ones after
            // it stay in the outbox.
            return;
        }
        // The file's presence is what marks a report as unsent, so a failed deletion ends the run
        // with an exception instead of passing quietly.
        if (!QFile::remove(path))
            throw std::runtime_error("a delivered report could not be deleted");
        qCInfo(lcReport, "report sent: %s", qUtf8Printable(name));
    }
}

bool Reporter::refresh_switches() {
    if (!m_mailbox->ready())
        return false;
    try {
        // The "tg" handler runs inside the try as well, so its exceptions also end as false.
        return apply_tg(m_settings, m_mailbox->owner_switches());
    } catch (const std::exception &e) {
        qCInfo(lcReport, "report: owner switches not reachable (%s)", e.what());
    } catch (...) {
        qCInfo(lcReport, "report: owner switches not reachable (unknown failure)");
    }
    return false;
}

void Reporter::refresh_switches_async() {
    m_pool.start([this] { core::guard::call([this] { refresh_switches(); }); });
}

void Reporter::wait() { m_pool.waitForDone(); }

// ---- module functions ----

Reporter *current() { return g_current.load(); }

void count(const QString &what) {
    // The pointer is read once, so that the null test and the call see the same reporter.
    if (Reporter *r = current())
        r->count(what);
}

void deck_miss(const core::jsonvalue::Object &fields) {
    if (Reporter *r = current())
        r->deck_miss(fields);
}

bool refresh_switches() {
    Reporter *r = current();
    return r ? r->refresh_switches() : false;
}

void refresh_switches_async() {
    if (Reporter *r = current())
        r->refresh_switches_async();
}

} // namespace velmora::server::report
