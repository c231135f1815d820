// The world look-up against a local server that speaks MediaWiki's API: queries, counting and
// ranking of neighbours, the 30-day cache, the early answer and failures.
#include "online/world.h"

#include "core/paths.h"
#include "http_server.h"
#include "song_track.h"
#include "library/db.h"
#include "log_capture.h"
#include "online/source_error.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

library::TrackPtr world_song(const QString &artist, const QString &title) { return test::song_track(artist, title); }

QByteArray search_reply(const QList<int> &ids) {
    QJsonArray hits;
    for (int id : ids)
        hits.append(QJsonObject{{"pageid", id}, {"title", QStringLiteral("Page %1").arg(id)}});
    return QJsonDocument(QJsonObject{{"query", QJsonObject{{"search", hits}}}}).toJson();
}

QByteArray pages_reply(const QList<std::pair<QString, QString>> &pages) {
    QJsonArray list;
    for (const auto &[title, text] : pages)
        list.append(QJsonObject{
            {"title", title},
            {"revisions", QJsonArray{QJsonObject{{"slots", QJsonObject{{"main", QJsonObject{{"content", text}}}}}}}}});
    return QJsonDocument(QJsonObject{{"query", QJsonObject{{"pages", list}}}}).toJson();
}

struct Fixture {
    test::TempHome home;
    test::HttpServer http;
    double clock = 1'700'000'000.0;
    online::world::WorldSource source{nullptr};
    struct Answer {
        library::TrackPtr ref;
        online::world::Rows rows;
        QString error;
        bool final;
    };
    std::vector<Answer> answers;

    Fixture() {
        source.set_api(http.url("/w/api.php"));
        source.set_clock([this] { return clock; });
        QObject::connect(&source, &online::world::WorldSource::done, &source,
                         [this](const library::TrackPtr &r, const online::world::Rows &rows, const QString &e, bool f) {
                             answers.push_back({r, rows, e, f});
                         });
    }
    void pages(const QList<std::pair<QString, QString>> &list) {
        http.route("GET", "/w/api.php", test::HttpReply::json(pages_reply(list)), {{"prop", "revisions"}});
    }
    void search(const QList<int> &ids, const QString &query = QString()) {
        QList<QPair<QString, QString>> q{{"list", "search"}};
        if (!query.isEmpty())
            q.append({"srsearch", query});
        http.route("GET", "/w/api.php", test::HttpReply::json(search_reply(ids)), q);
    }
    bool ask(const library::TrackPtr &t, size_t answers_wanted = 1) {
        answers.clear();
        if (!source.lookup(t))
            return false;
        return QTest::qWaitFor([&] { return answers.size() >= answers_wanted && !source.busy(); }, 10000);
    }
};

QStringList row_names(const online::world::Rows &rows) {
    QStringList out;
    for (const online::world::Row &r : rows)
        out << r.name;
    return out;
}

TEST(WorldLookup, CountsNeighboursAcrossSets) {
    Fixture f;
    f.search({11, 12});
    f.pages({
        {"Set A", "== Tracklist ==\n# Opener - Warm Up\n# Alpha & Co - Yam Kachol (Club Mix)\n# Beta - Second\n"
                  "# Alpha - Yam Kachol (Reprise)\n# Gamma - Third"},
        {"Set B", "== Tracklist ==\n# Beta - Second (Edit)\n# Alpha - Yam Kachol\n# ...\n# Delta - Gap Follower"},
    });
    ASSERT_TRUE(f.ask(world_song("Alpha", "Yam Kachol (Extended)")));
    ASSERT_EQ(f.answers.size(), 1u);
    const online::world::Rows rows = f.answers[0].rows;
    EXPECT_TRUE(f.answers[0].final);
    // Beta: after once in A, before once in B (its "Edit" is the same key): score 1.7. Gamma after
    // the reprise: 1.0; the opener before: 0.7. The reprise is the song itself; a gap is no one's
    // neighbour.
    ASSERT_EQ(row_names(rows), QStringList({"Beta - Second", "Gamma - Third", "Opener - Warm Up"}));
    EXPECT_EQ(rows[0].after, 1);
    EXPECT_EQ(rows[0].before, 2); // before the reprise in A and before the song in B
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_EQ(rows[0].sets, QStringList({"Set A", "Set B"}));

    // The queries, in order: exact title and artist, then the looser ones while fewer than 30 sets.
    const auto searches = f.http.requests("GET", "/w/api.php");
    QStringList queries;
    for (const auto &r : searches)
        if (r.query("list") == "search")
            queries << r.query("srsearch");
    EXPECT_EQ(queries, QStringList({"\"Yam Kachol\" \"Alpha\"", "\"Yam Kachol\" Alpha", "\"Yam Kachol\""}));
    EXPECT_EQ(searches.front().header("user-agent"), "Velmora/1.0 (personal DJ tool)");
    EXPECT_EQ(searches.front().query("format"), "json");
    EXPECT_EQ(searches.front().query("formatversion"), "2");
}

TEST(WorldLookup, ManyPagesReadInChunksOnce) {
    Fixture f;
    QList<int> first, second;
    for (int i = 0; i < 140; ++i)
        first << i;
    for (int i = 100; i < 200; ++i)
        second << i;
    f.search(first, "\"Song\" \"Artist\"");
    f.search(second, "\"Song\" Artist");
    f.pages({});
    ASSERT_TRUE(f.ask(world_song("Artist", "Song")));
    int searches = 0;
    QStringList chunks;
    for (const auto &r : f.http.requests("GET", "/w/api.php")) {
        if (r.query("list") == "search")
            ++searches;
        else
            chunks << r.query("pageids");
    }
    EXPECT_EQ(searches, 1); // 140 sets found by the first query: no looser one
    ASSERT_EQ(chunks.size(), 3);
    int total = 0;
    for (const QString &c : chunks)
        total += int(c.split('|').size());
    EXPECT_EQ(total, 140);
}

TEST(WorldLookup, CacheHonouredForThirtyDays) {
    Fixture f;
    f.search({1});
    f.pages({{"Set", "# Alpha - Song\n# Beta - Next"}});
    ASSERT_TRUE(f.ask(world_song("Alpha & Friend", "Song (Radio Edit)")));
    ASSERT_EQ(row_names(f.answers[0].rows), QStringList({"Beta - Next"}));
    const int requests = f.http.request_count();
    // Another version of the song with the same first artist shares the entry; 29 days later it is
    // answered from the cache alone.
    f.clock += 29 * 86400.0;
    ASSERT_TRUE(f.ask(world_song("Alpha", "Song (Extended Mix)")));
    EXPECT_EQ(row_names(f.answers[0].rows), QStringList({"Beta - Next"}));
    EXPECT_EQ(f.http.request_count(), requests);
    EXPECT_EQ(test::mode_of(f.source.db_path()), 0600u) << "the DJ's songs and sets: the owner's alone";
    {
        library::Db db(f.source.db_path());
        library::Statement st(db.handle(), "SELECT key FROM cache");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "v2 alpha song");
    }
    // 31 days after it was written the entry is stale: fetched again and replaced.
    f.clock += 2 * 86400.0;
    f.pages({{"Set", "# Alpha - Song\n# Gamma - Newer"}});
    ASSERT_TRUE(f.ask(world_song("Alpha", "Song")));
    EXPECT_EQ(row_names(f.answers[0].rows), QStringList({"Gamma - Newer"}));
    EXPECT_GT(f.http.request_count(), requests);
}

TEST(WorldLookup, FailuresAndEmptyTitles) {
    Fixture f;
    // An empty core title: an empty answer, cached, without a request.
    ASSERT_TRUE(f.ask(world_song("Alpha", "(Intro)")));
    EXPECT_TRUE(f.answers[0].rows.isEmpty());
    EXPECT_TRUE(f.answers[0].error.isEmpty());
    EXPECT_EQ(f.http.request_count(), 0);

    // An HTTP error: the network message, nothing cached, and no key or address in the error.
    f.http.route("GET", "/w/api.php", test::HttpReply::status_only(503));
    ASSERT_TRUE(f.ask(world_song("Alpha", "Song")));
    EXPECT_EQ(f.answers[0].error, u"אין חיבור לאינטרנט או ש-MixesDB לא זמין כרגע"_qs);
    EXPECT_TRUE(f.answers[0].final);
    // A reply that is not JSON (a network's sign-in page): a Hebrew sentence naming MixesDB, the
    // detail in the log.
    test::LogCapture logs;
    f.http.route("GET", "/w/api.php",
                 test::HttpReply::bytes("<html><body>Sign in to the Wi-Fi</body></html>", "text/html"));
    ASSERT_TRUE(f.ask(world_song("Alpha", "Song")));
    EXPECT_EQ(f.answers[0].error, online::unreadable_reply_text("MixesDB"));
    EXPECT_TRUE(logs.contains("MixesDB's reply is not JSON"));
    library::Db db(f.source.db_path());
    library::Statement st(db.handle(), "SELECT COUNT(*) FROM cache");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 1); // the empty-title answer only
}

TEST(WorldLookup, OneAtATime) {
    Fixture f;
    f.search({1});
    f.http.route("GET", "/w/api.php", test::HttpReply::json(pages_reply({})).after(300), {{"prop", "revisions"}});
    const auto first = world_song("Alpha", "Song");
    ASSERT_TRUE(f.source.lookup(first));
    EXPECT_FALSE(f.source.lookup(world_song("Beta", "Other")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.answers.empty() && !f.source.busy(); }, 10000));
    ASSERT_EQ(f.answers.size(), 1u);
    EXPECT_EQ(f.answers[0].ref, first);
}

TEST(WorldLookup, DamagedCacheIsMovedAside) {
    test::TempHome home;
    QDir().mkpath(core::paths::data_dir());
    QFile bad(QDir(core::paths::data_dir()).filePath("world.db"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'z'));
    bad.close();
    online::world::WorldSource source(nullptr);
    EXPECT_TRUE(QFile::exists(source.db_path() + ".damaged"));
}

} // namespace
