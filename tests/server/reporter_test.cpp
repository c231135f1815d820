/*
 * Drives a Reporter through whole sessions with a clock and a server under the test's control,
 * then checks the files left in the outbox and the requests that arrived. A session gathers
 * counts, errors and deck misses between session_start() and session_end(), which writes one JSON
 * file named after the end time. Sending runs read the owner's switches, post the waiting files in
 * order of name and remove those that were accepted. The free functions such as count() and
 * refresh_switches() act on the current Reporter, so a test keeps one alive at a time.
 */
#include "server/reporter.h"

#include "core/settings.h"
#include "server/report.h"
#include "server_rig.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::server::report;
using velmora::test::HttpReply;

namespace {

// The category's name is what a recorded error carries in its "where" field.
Q_LOGGING_CATEGORY(lcSomewhere, "velmora.somewhere")

// A tester-edition reporter over a private outbox, the local server as its mailbox and a clock
// the test moves.
struct Rig {
    // The order of the members matters: store and outbox are initialised from home, so home has to
    // come first. A test declares its Rig before the Reporter, which is then destroyed first and
    // never outlives the store it was given.
    test::TempHome home;
    servertest::LocalServer local;
    core::settings::Settings store{home.data_home() + QStringLiteral("/settings.json")};
    QString outbox = home.data_home() + QStringLiteral("/reports_outbox");
    QDateTime now{QDate(2026, 12, 3), QTime(22, 0, 0)};

    // The defaults are a server with no switches set that accepts every report. Tests that need
    // other answers set the route again.
    Rig() {
        local.http.route("GET", "/v1/switches", HttpReply::json(R"({"description": ""})"));
        local.http.route("POST", "/v1/report", HttpReply::json("{}"));
    }
    std::unique_ptr<Reporter> make(bool on = true) {
        Reporter::Options o;
        o.on = on;
        o.mailbox = std::make_unique<ServerMailbox>();
        o.outbox = outbox;
        // The clock reads now through this, so assigning rig.now moves the Reporter's time at
        // once, and the Rig must outlive the Reporter.
        o.clock = [this] { return now; };
        return std::make_unique<Reporter>(store, std::move(o));
    }
    // QDir leaves out names with a leading dot unless asked for hidden files, and one test depends
    // on seeing such a file. Sorting by name is sorting by time here, as the names start with the
    // date.
    QStringList files() const { return QDir(outbox).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // A file that can't be opened or parsed gives an empty object.
    QJsonObject read(const QString &name) const {
        QFile f(outbox + QLatin1Char('/') + name);
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Makes the folder itself, because tests put files there before any Reporter has written one.
    void put(const QString &name, const QByteArray &content) const {
        QDir().mkpath(outbox);
        QFile f(outbox + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    QList<test::HttpRequest> reports() const { return local.http.requests("POST", "/v1/report"); }
};

// A report as it lies in the outbox, with two song lists, "played" and "loaded", that must be gone
// when it is sent. The 3 minutes and the empty errors array come back in the caption that a later
// test compares.
QByteArray waiting(const char *dj, const char *ended) {
    // The delimiter j is needed: the system text holds a closing parenthesis followed by a quote,
    // which would end a plain raw string.
    static const char *const form =
        R"j({"id": "abcdef0123456789abcdef0123456789", "app": "DJ Velmora", "version": "0.9.26", )j"
        R"j("edition": "tester", "system": "Linux 6 (x86_64)", "dj_software": "%1", "started": "x", )j"
        R"j("ended": "%2", "minutes": 3, "counts": {}, "errors": [], "deck_misses": [], )j"
        R"j("played": ["a song"], "loaded": ["/home/dan/x.mp3"]})j";
    return QString::fromUtf8(form).arg(QString::fromLatin1(dj), QString::fromLatin1(ended)).toUtf8();
}

} // namespace

TEST(Reporter, OutsideTheTesterEditionNothingIsRecorded) {
    Rig rig;
    auto r = rig.make(false);
    // A Reporter that is switched off still becomes the current one, so count() below does reach
    // it and has to be ignored there.
    EXPECT_EQ(current(), r.get());
    r->session_start(QStringLiteral("Traktor"));
    count(QStringLiteral("load_A"));
    r->session_end(true);
    r->send_waiting();
    r->wait();
    EXPECT_FALSE(r->session_open());
    EXPECT_TRUE(rig.files().isEmpty());
    // The installation's id is not even created while reporting is off.
    EXPECT_EQ(rig.store.get(QStringLiteral("report_id")).to_string(), QString());
    EXPECT_EQ(rig.local.http.request_count(), 0);
}

TEST(Reporter, OneSessionLeavesOneReportOfItsCountsErrorsAndMisses) {
    servertest::LogLines log;
    Rig rig;
    auto r = rig.make();
    // The id is there before any session has started, so constructing the Reporter is enough to
    // make and store it.
    const QString id = rig.store.get(QStringLiteral("report_id")).to_string();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());

    qCCritical(lcSomewhere, "before the session"); // between sessions: dropped
    rig.now = QDateTime(QDate(2026, 12, 3), QTime(23, 0, 0));
    r->session_start(QStringLiteral("Traktor"));
    count(QStringLiteral("mode_star"));
    count(QStringLiteral("load_A"));
    count(QStringLiteral("mode_star"));
    // Five more than a report holds: the first 20 stay, "boom 0" to "boom 19", and later ones are
    // dropped. The path in the text shows that errors are scrubbed on the way in.
    for (int i = 0; i < 25; ++i)
        qCCritical(lcSomewhere, "boom %d in /home/dan/Music/x.mp3", i);
    // Logged inside the session, yet it must not take a place among the errors.
    qCWarning(lcSomewhere, "a warning is no error");
    // One more than the 30 misses a report keeps.
    for (int i = 0; i < 31; ++i)
        deck_miss(
            core::jsonvalue::Object{{QStringLiteral("deck"), QStringLiteral("A")}, {QStringLiteral("scale"), 2.0}});
    // The end gives the file its name, 20261203-234107. From 23:00:00 it is 2467 seconds, or 41.1
    // minutes, reported as 41.
    rig.now = QDateTime(QDate(2026, 12, 3), QTime(23, 41, 7));
    r->session_end(false);
    r->session_end(false); // nothing open any more

    ASSERT_EQ(rig.files(), QStringList{QStringLiteral("20261203-234107.json")});
    QFile file(rig.outbox + QStringLiteral("/20261203-234107.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(test::mode_of(rig.outbox), 0700u) << "the outbox is its owner's alone";
    EXPECT_EQ(test::mode_of(file.fileName()), 0600u);
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains('\n'));
    // The order of the keys is checked on the text, because the parsed QJsonObject below sorts
    // them.
    EXPECT_TRUE(text.startsWith(QStringLiteral(R"({"id": "%1", "app": "DJ Velmora", "version": ")").arg(id).toUtf8()));
    const QJsonObject report = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(report.value(QStringLiteral("dj_software")).toString(), QStringLiteral("Traktor"));
    EXPECT_EQ(report.value(QStringLiteral("started")).toString(), QStringLiteral("2026-12-03T23:00:00"));
    EXPECT_EQ(report.value(QStringLiteral("ended")).toString(), QStringLiteral("2026-12-03T23:41:07"));
    EXPECT_EQ(report.value(QStringLiteral("minutes")).toInt(), 41);
    EXPECT_EQ(report.value(QStringLiteral("counts")).toObject(),
              (QJsonObject{{QStringLiteral("mode_star"), 2}, {QStringLiteral("load_A"), 1}}));
    const QJsonArray errors = report.value(QStringLiteral("errors")).toArray();
    ASSERT_EQ(errors.size(), 20);
    EXPECT_EQ(errors[0].toObject().value(QStringLiteral("where")).toString(), QStringLiteral("velmora.somewhere"));
    EXPECT_EQ(errors[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("boom 0 in <קובץ>"));
    EXPECT_EQ(errors[19].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("boom 19 in <קובץ>"));
    const QJsonArray misses = report.value(QStringLiteral("deck_misses")).toArray();
    ASSERT_EQ(misses.size(), 30);
    // The caller passed only deck and scale; "at" is added by the Reporter.
    EXPECT_EQ(misses[0].toObject().keys(), (QStringList{"at", "deck", "scale"}));
    // A count of the top-level keys, so a field added to the report or lost from it fails here
    // even if no other check names it.
    EXPECT_EQ(report.keys().size(), 12);
}

TEST(Reporter, MinutesRoundHalfToEvenAndLongErrorsKeepTheirEnd) {
    Rig rig;
    auto r = rig.make();
    // Halves go to the even neighbour: 90 s is 1.5 and gives 2, 150 s is 2.5 and also gives 2, 30
    // s is 0.5 and gives 0, 210 s is 3.5 and gives 4. Rounding halves up would give 3 for 150 s
    // and 1 for 30 s.
    const struct { int seconds, minutes; } cases[] = {{89, 1}, {90, 2}, {150, 2}, {29, 0}, {30, 0}, {210, 4}};
    for (const auto &c : cases) {
        // Each case needs an empty outbox for the check on exactly one file, and the Reporter has
        // to make the folder again.
        QDir(rig.outbox).removeRecursively();
        rig.now = QDateTime(QDate(2026, 12, 3), QTime(20, 0, 0));
        r->session_start(QStringLiteral("Serato"));
        rig.now = rig.now.addSecs(c.seconds);
        r->session_end(false);
        ASSERT_EQ(rig.files().size(), 1);
        EXPECT_EQ(rig.read(rig.files().front()).value(QStringLiteral("minutes")).toInt(), c.minutes) << c.seconds;
    }
    r->session_start(QStringLiteral("Serato"));
    // Of these 2000 characters the last 1500 are kept, which leaves 500 of the a's and all 1000
    // b's.
    r->record_error(QStringLiteral("velmora.x"), QString(1000, QLatin1Char('a')) + QString(1000, QLatin1Char('b')));
    r->session_end(false);
    const QString text = rig.read(rig.files().last())
                             .value(QStringLiteral("errors"))
                             .toArray()[0]
                             .toObject()
                             .value(QStringLiteral("text"))
                             .toString();
    EXPECT_EQ(text, QString(500, QLatin1Char('a')) + QString(1000, QLatin1Char('b')));
}

TEST(Reporter, TechnicalReportOffDropsTheSessionAndKeepsWhatWaits) {
    Rig rig;
    rig.put(QStringLiteral("20261201-100000.json"), waiting("Traktor", "2026-12-01T10:00:00"));
    auto r = rig.make();
    // Set after the Reporter was built, so the setting has to be read when it is needed and not
    // once at construction.
    rig.store.set(QStringLiteral("report_tech"), false);
    r->session_start(QStringLiteral("Traktor"));
    r->session_end(true);
    r->send_waiting();
    r->wait();
    EXPECT_EQ(rig.files(), QStringList{QStringLiteral("20261201-100000.json")});
    // Not even the switches are asked for while the setting is off.
    EXPECT_EQ(rig.local.http.request_count(), 0);
}

TEST(Reporter, SessionSavedAtQuitIsSentAtTheNextStartWithoutSongLists) {
    servertest::LogLines log;
    Rig rig;
    // Dated before the Rig's clock, so its name sorts ahead of the session saved below and it must
    // be sent first.
    rig.put(QStringLiteral("20261201-100000.json"), waiting("Rekordbox", "2026-12-01T10:00:00"));
    {
        // The inner block destroys the first Reporter before the next is made, as a quit and a new
        // start would.
        auto first = rig.make();
        first->session_start(QStringLiteral("Traktor"));
        first->session_end(false); // the program quit during the session
    }
    ASSERT_EQ(rig.files().size(), 2);
    EXPECT_EQ(rig.local.http.request_count(), 0);

    auto next = rig.make(); // the next start
    next->send_waiting();
    // The checks on the outbox and the server must come after wait(), when the run has finished.
    next->wait();
    EXPECT_TRUE(rig.files().isEmpty());
    const QList<test::HttpRequest> sent = rig.reports();
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject oldest = QJsonDocument::fromJson(sent[0].body).object();
    // The caption is put together from the report's own fields: the DJ software, the minutes, the
    // system, the version and the number of errors.
    EXPECT_EQ(oldest.value(QStringLiteral("caption")).toString(),
              QStringLiteral("Rekordbox · 3 דק' · Linux 6 (x86_64) · v0.9.26 · 0 שגיאות"));
    EXPECT_FALSE(oldest.value(QStringLiteral("report")).toObject().contains(QStringLiteral("played")));
    EXPECT_FALSE(oldest.value(QStringLiteral("report")).toObject().contains(QStringLiteral("loaded")));
    EXPECT_FALSE(sent[0].body.contains("a song"));
    EXPECT_EQ(log.matching(QStringLiteral("report sent: 20261201-100000.json")).size(), 1);
}

TEST(Reporter, AFailedSendStopsTheRunAndAnUnreadableReportIsSetAside) {
    servertest::LogLines log;
    Rig rig;
    // The replies are used in turn: the first report is accepted and the second one posted gets
    // the 503. The damaged file between them uses up no reply, as it is never posted.
    rig.local.http.route("POST", "/v1/report",
                         QList<HttpReply>{HttpReply::json("{}"), HttpReply::json(R"({"error": "busy"})", 503)});
    rig.put(QStringLiteral("20261201-100000.json"), waiting("Traktor", "2026-12-01T10:00:00"));
    rig.put(QStringLiteral("20261201-110000.json"), "{not json");
    rig.put(QStringLiteral("20261201-120000.json"), waiting("Serato", "2026-12-01T12:00:00"));
    rig.put(QStringLiteral("20261201-130000.json"), waiting("VirtualDJ", "2026-12-01T13:00:00"));
    // A name with a leading dot is not taken for a waiting report, although its content is a good
    // one. It stays through both runs.
    rig.put(QStringLiteral(".20261201-140000.json"), waiting("Traktor", "2026-12-01T14:00:00"));
    auto r = rig.make();
    r->send_all();
    // The first went and is gone; the damaged one is aside; the third failed and waits with the fourth.
    EXPECT_EQ(rig.files(), (QStringList{".20261201-140000.json", "20261201-110000.json.bad", "20261201-120000.json",
                                        "20261201-130000.json"}));
    // The word in brackets is the "error" field of the server's reply.
    EXPECT_EQ(log.matching(QStringLiteral("report: send failed (busy), will retry")).size(), 1);
    EXPECT_EQ(log.matching(QStringLiteral("unreadable report set aside: 20261201-110000.json")).size(), 1);
    rig.local.http.route("POST", "/v1/report", HttpReply::json("{}"));
    r->send_all(); // the server answers again: the rest goes, the damaged one is not tried again
    EXPECT_EQ(rig.files(), (QStringList{".20261201-140000.json", "20261201-110000.json.bad"}));
    // Two requests from each run: one accepted and one refused in the first, then the two that
    // were left.
    EXPECT_EQ(rig.reports().size(), 4);
}

TEST(Reporter, TheMakersSwitchesHoldReportsBackAndMoveTheTelegramKey) {
    servertest::LogLines log;
    Rig rig;
    QStringList handed;
    // The handler is shared by the whole process and refers to a local list, so it has to be
    // cleared before this test returns. Its result says whether the key was taken, and
    // refresh_switches() passes that on.
    set_tg_switch([&](core::settings::Settings &, const QString &value) {
        handed << value;
        return value == QLatin1String("1:new");
    });
    rig.put(QStringLiteral("20261201-100000.json"), waiting("Traktor", "2026-12-01T10:00:00"));
    auto r = rig.make();
    const struct {
        const char *description;
        // A running total over the cases, not a number for each. The first run leaves the report
        // waiting, and the second sends that same one.
        int sent;
    } cases[] = {
        {"reports=off tg=1:new", 0}, {"reports=OFF", 1}, // only "off" in lower case holds them back
    };
    for (const auto &c : cases) {
        rig.local.http.route(
            "GET", "/v1/switches",
            HttpReply::json(
                QStringLiteral(R"({"description": "%1"})").arg(QString::fromLatin1(c.description)).toUtf8()));
        r->send_all();
        EXPECT_EQ(rig.reports().size(), c.sent) << c.description;
    }
    // The key was handed over although the same description held the reports back. The second
    // description has no tg, so the handler was not called again.
    EXPECT_EQ(handed, QStringList{QStringLiteral("1:new")});

    // The refresh outside the sending runs.
    rig.local.http.route("GET", "/v1/switches", HttpReply::json(R"({"description": "tg=1:new"})"));
    EXPECT_TRUE(refresh_switches());
    rig.local.http.route("GET", "/v1/switches", HttpReply::json(R"({"description": "tg=1:old"})"));
    EXPECT_FALSE(refresh_switches());
    rig.local.http.route("GET", "/v1/switches", HttpReply::json(R"({"description": "a=1"})"));
    EXPECT_FALSE(refresh_switches());
    rig.local.http.route("GET", "/v1/switches", HttpReply::json("{}", 500));
    EXPECT_FALSE(refresh_switches());
    EXPECT_EQ(log.matching(QStringLiteral("report: owner switches not reachable (server)")).size(), 1);
    // One call from the sending runs and two from the refreshes with a tg switch. The description
    // without tg and the failed request never reach the handler.
    EXPECT_EQ(handed.size(), 3);
    set_tg_switch({});
    r.reset();
    EXPECT_FALSE(refresh_switches()); // no reporter: nothing read
}

TEST(Reporter, WithoutServerOrChannelNothingLeaves) {
    test::TempHome home;
    server::ScopedBase none{QString()};
    // Both variables are blanked so that values set on the machine running the test can't make a
    // mailbox ready.
    test::ScopedEnv token("DJVELMORA_REPORT_TOKEN", QByteArray());
    test::ScopedEnv chat("DJVELMORA_REPORT_CHAT", QByteArray());
    core::settings::Settings store(home.data_home() + QStringLiteral("/s.json"));
    // No mailbox is given, so the Reporter has to choose its own, and with neither a server base
    // nor a channel it ends up with one that is not ready.
    Reporter::Options o;
    o.on = true;
    o.outbox = home.data_home() + QStringLiteral("/out");
    Reporter r(store, std::move(o));
    EXPECT_FALSE(r.mailbox().ready());
    r.session_start(QStringLiteral("Traktor"));
    // The report is written to the outbox even though nothing can be sent, so it is not lost.
    r.session_end(true);
    r.wait();
    EXPECT_EQ(QDir(home.data_home() + QStringLiteral("/out")).entryList(QDir::Files).size(), 1); // it waits
    EXPECT_FALSE(r.refresh_switches());
}
