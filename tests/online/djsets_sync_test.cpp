// The Israeli-set sync against a local server that speaks YouTube Data API v3: paging, slices,
// sets and non-sets, comment tracklists, re-reads and deletions, and a sync stopped by a failure.
#include "online/djsets.h"

#include "core/settings.h"
#include "http_server.h"
#include "library/db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using online::djsets::IsraeliSets;

namespace {

// Names whose sound-alike keys all differ.
const char *const NAMES[] = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                             "Foxtrot", "Golf",  "Hotel",   "India", "Juliet"};

// Writes one timed line per track, four minutes apart, under a first line that has no time: i = 0
// gives "0:00 Alpha - Alpha Song" and i = 2 gives "8:00 Charlie - Charlie Song". The count indexes
// NAMES directly, so it must stay within its ten entries.
QString description(int tracks) {
    QStringList lines{"Live set!"};
    for (int i = 0; i < tracks; ++i)
        lines << QStringLiteral("%1:00 %2 - %2 Song").arg(i * 4).arg(QLatin1String(NAMES[i]));
    return lines.join('\n');
}

// The duration is ISO 8601 text, as the API sends it: "PT11M59S" is 719 seconds. The default title
// holds an HTML entity, which the look-up at the end of the first test expects decoded.
QJsonObject video(const QString &id, const QString &duration, const QString &desc,
                  const QString &title = "Set &amp; More") {
    return QJsonObject{
        {"id", id},
        {"snippet", QJsonObject{{"title", title}, {"publishedAt", "2024-05-01T00:00:00Z"}, {"description", desc}}},
        {"contentDetails", QJsonObject{{"duration", duration}}}};
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(); }

// The token is written only when one is given; a page without nextPageToken is the last one.
QByteArray playlist_page(const QStringList &ids, const QString &next = {}) {
    QJsonArray items;
    for (const QString &id : ids)
        items.append(QJsonObject{{"contentDetails", QJsonObject{{"videoId", id}}}});
    QJsonObject o{{"items", items}};
    if (!next.isEmpty())
        o["nextPageToken"] = next;
    return json(o);
}

// Member order matters: sets holds a pointer to settings and a clock that reads this object, so it
// is declared last and destroyed first. The clock captures this, so the fixture must stay where it
// was built.
struct Sync {
    QTemporaryDir dir;
    core::settings::Settings settings{dir.filePath("settings.json")};
    test::HttpServer http;
    double clock = 1'700'000'000.0;
    std::unique_ptr<IsraeliSets> sets;

    Sync() {
        // A path with no file behind it keeps the shipped pairs out of the look-ups. The setter is
        // a free function, not part of the object under test, so the destructor calls it again
        // with an empty path.
        online::djsets::set_bundle_for_test(dir.filePath("none.json"));
        settings.set("yt_api_key", "secret-key");
        settings.set("il_djs", core::jsonvalue::Array{core::jsonvalue::Array{"chanA", "Dj A"},
                                                      core::jsonvalue::Array{"chanB", "Dj B"}});
        sets = std::make_unique<IsraeliSets>(dir.path(), &settings);
        sets->set_api(http.url("/yt"));
        sets->set_clock([this] { return clock; });
    }
    ~Sync() { online::djsets::set_bundle_for_test({}); }

    // The reply is tied to the channel id in the query; the uploads id it hands out is the
    // playlistId that the playlistItems routes then expect.
    void channel(const QString &id, const QString &uploads) {
        http.route("GET", "/yt/channels",
                   test::HttpReply::json(json(QJsonObject{
                       {"items", QJsonArray{QJsonObject{
                                     {"contentDetails",
                                      QJsonObject{{"relatedPlaylists", QJsonObject{{"uploads", uploads}}}}}}}}})),
                   {{"id", id}});
    }
    // Answers with just those items whose ids were asked for. An id asked for but not listed here
    // is missing from the reply, which is how the API shows a deleted video. The array is captured
    // by value because the handler outlives the caller's copy.
    void videos(const QJsonArray &items) {
        http.route("GET", "/yt/videos", [items](const test::HttpRequest &r) {
            const QStringList wanted = r.query("id").split(',');
            QJsonArray out;
            for (const QJsonValue &v : items)
                if (wanted.contains(v.toObject().value("id").toString()))
                    out.append(v);
            return test::HttpReply::json(json(QJsonObject{{"items", out}}));
        });
    }
    // Reads the store through a connection of its own. The list under each video id is channel,
    // DJ, tracks and source, so rows.at(id)[2] is the track list and [3] says where it was found.
    std::map<QString, QStringList> stored() {
        library::Db db(sets->db_path());
        library::Statement st(db.handle(), "SELECT vid, channel, dj, tracks, src FROM videos ORDER BY vid");
        std::map<QString, QStringList> out;
        while (st.step())
            out[st.text(0)] = {st.text(1), st.text(2), st.text(3), st.text(4)};
        return out;
    }
};

TEST(DjsetsSync, ReadsNewVideosOfEveryChannel) {
    Sync s;
    s.channel("chanA", "upA");
    s.channel("chanB", "upB");
    // Fifty ids, a000 to a049, fill the first page; token p2 then leads to a900 and a901, so 52
    // ids reach the /videos step.
    QStringList page1;
    for (int i = 0; i < 50; ++i)
        page1 << QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0'));
    s.http.route("GET", "/yt/playlistItems", test::HttpReply::json(playlist_page(page1, "p2")),
                 {{"playlistId", "upA"}});
    s.http.route("GET", "/yt/playlistItems", test::HttpReply::json(playlist_page({"a900", "a901"})),
                 {{"playlistId", "upA"}, {"pageToken", "p2"}});
    s.http.route("GET", "/yt/playlistItems", test::HttpReply::json(playlist_page({})), {{"playlistId", "upB"}});
    QJsonArray items;
    items.append(video("a000", "PT1H", description(8)));     // a set with its list
    items.append(video("a001", "PT11M59S", description(8))); // too short: stored, no list
    items.append(video("a002", "PT12M", "no list here"));    // a set whose list is in a comment
    items.append(video("a003", "PT2H", "nothing"));          // comments turned off
    s.videos(items);
    // Two comments carry lists of 7 and 9 tracks. The row of a002 must end up with 9, so the
    // longer list wins over the one that comes first.
    QJsonArray comments;
    comments.append(QJsonObject{
        {"snippet",
         QJsonObject{{"topLevelComment", QJsonObject{{"snippet", QJsonObject{{"textDisplay", description(7)}}}}}}}});
    comments.append(QJsonObject{
        {"snippet",
         QJsonObject{{"topLevelComment", QJsonObject{{"snippet", QJsonObject{{"textDisplay", description(9)}}}}}}}});
    s.http.route("GET", "/yt/commentThreads", test::HttpReply::json(json(QJsonObject{{"items", comments}})),
                 {{"videoId", "a002"}});
    s.http.route("GET", "/yt/commentThreads", test::HttpReply::status_only(403), {{"videoId", "a003"}});

    int got = -1;
    QString error = "unset";
    ASSERT_TRUE(s.sets->sync_in_background(false, [&](int n, const QString &e) {
        got = n;
        error = e;
    }));
    EXPECT_FALSE(s.sets->sync_in_background(true)); // one at a time
    // The results are read after this wait, because the callback may run on the sync's own thread.
    s.sets->wait_for_sync();
    // The two counted are a000, with its list in the description, and a002, with its list in a
    // comment. The short a001 and the listless a003 are stored but not counted.
    EXPECT_EQ(got, 2);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(s.sets->syncing());

    const auto rows = s.stored();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at("a000")[3], "description");
    EXPECT_EQ(rows.at("a001")[2], "[]");
    EXPECT_EQ(rows.at("a002")[3], "comment");
    EXPECT_EQ(QJsonDocument::fromJson(rows.at("a002")[2].toUtf8()).array().size(), 9);
    EXPECT_EQ(rows.at("a003")[2], "[]");
    // The stored text has a space after each comma, which QJsonDocument's compact form does not
    // write, so this pins the exact text and not just the parsed array.
    EXPECT_TRUE(rows.at("a000")[2].startsWith("[\"Alpha - Alpha Song\", \"Bravo - Bravo Song\""));

    // 52 new ids: /videos asked in slices of 50 and 2; every request carries the key last.
    const auto reqs = s.http.requests("GET", "/yt/videos");
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].query("id").split(',').size(), 50);
    EXPECT_EQ(reqs[1].query("id"), "a900,a901");
    EXPECT_TRUE(reqs[0].raw_query.endsWith("key=secret-key"));
    EXPECT_EQ(reqs[0].header("user-agent"), "Velmora/1.0");
    EXPECT_FALSE(s.sets->needs_sync());

    // The set is found by the look-up, with the decoded set title.
    const online::world::Rows rows2 = s.sets->lookup("Delta", "Delta Song");
    ASSERT_FALSE(rows2.isEmpty());
    EXPECT_EQ(rows2[0].sets.front(), "Set & More");
}

TEST(DjsetsSync, PagingStopsAtKnownVideosAndRereadsDueOnes) {
    Sync s;
    // Replaces the fixture's list after the store was built: chanA has a new name, and chanX,
    // which owns one of the rows below, is not on it.
    s.settings.set("il_djs", core::jsonvalue::Array{core::jsonvalue::Array{"chanA", "Dj A renamed"}});
    {
        library::Db db(s.sets->db_path());
        for (const auto &[vid, chan, fetched] : std::vector<std::tuple<QString, QString, double>>{
                 {"old1", "chanA", s.clock - 26 * 86400.0}, // due: still on YouTube
                 {"old2", "chanA", s.clock - 26 * 86400.0}, // due: gone from YouTube
                 {"old3", "chanA", s.clock - 86400.0},      // not due
                 {"gone", "chanX", s.clock}})               // a channel off the list
            library::Statement(db.handle(), "INSERT INTO videos VALUES (?,?,'Dj A','t','',100,'[]','',?)")
                .bind(1, vid)
                .bind(2, chan)
                .bind(3, fetched)
                .run();
    }
    s.channel("chanA", "upA");
    // The page offers a further token, but old3 is already stored. Neither old1 nor old2 is on the
    // page, so they can be reached only by the re-read of due rows.
    s.http.route("GET", "/yt/playlistItems", test::HttpReply::json(playlist_page({"new1", "old3"}, "more")),
                 {{"playlistId", "upA"}});
    s.videos(QJsonArray{video("new1", "PT5M", ""), video("old1", "PT5M", "")});
    // Zero although new1 was stored: its description holds no list.
    EXPECT_EQ(s.sets->sync(), 0);
    EXPECT_EQ(s.http.requests("GET", "/yt/playlistItems").size(), 1); // a known id ends the paging
    const auto rows = s.stored();
    EXPECT_EQ(rows.count("gone"), 0u);
    EXPECT_EQ(rows.count("old2"), 0u);
    ASSERT_EQ(rows.count("old1"), 1u);
    EXPECT_EQ(rows.at("old1")[1], "Dj A");         // a re-read keeps the stored name
    EXPECT_EQ(rows.at("new1")[1], "Dj A renamed"); // a new one takes the list's
    EXPECT_EQ(rows.count("old3"), 1u);
}

TEST(DjsetsSync, FailuresStopOrSkip) {
    Sync s;
    // A channel that cannot be found is skipped; a failing uploads list stops the sync, keeping what
    // earlier channels committed and leaving the sync time unwritten.
    s.http.route("GET", "/yt/channels", test::HttpReply::json(R"({"items": []})"), {{"id", "chanA"}});
    s.channel("chanB", "upB");
    s.http.route("GET", "/yt/playlistItems", test::HttpReply::status_only(403));
    int got = -1;
    QString error;
    ASSERT_TRUE(s.sets->sync_in_background(true, [&](int n, const QString &e) {
        got = n;
        error = e;
    }));
    s.sets->wait_for_sync();
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(error.startsWith("HTTP 403")) << error.toStdString();
    // The key travels in the query of each request, so the error text must not quote the full
    // address.
    EXPECT_FALSE(error.contains("secret-key"));
    EXPECT_TRUE(s.sets->needs_sync());

    // Refusals: no key, no channels, not due.
    s.settings.set("yt_api_key", "");
    EXPECT_FALSE(s.sets->sync_in_background(true));
    s.settings.set("yt_api_key", "k");
    s.settings.set("il_djs", core::jsonvalue::Array{});
    EXPECT_FALSE(s.sets->sync_in_background(true));
}

// A key made of blanks is not treated as a failure: no request leaves, the result is 0 and the
// sync time is still written, unlike after the 403 above.
TEST(DjsetsSync, KeyOfBlanksSkipsEveryChannelAndEnds) {
    Sync s;
    s.settings.set("yt_api_key", "   ");
    EXPECT_EQ(s.sets->sync(), 0);
    EXPECT_EQ(s.http.request_count(), 0);
    EXPECT_FALSE(s.sets->needs_sync());
}

} // namespace
