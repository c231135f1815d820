// The online playlist sources against local servers speaking Deezer's, YouTube's and Spotify's
// JSON: search, paging to the end, the services' errors as the DJ reads them, request numbers,
// the songs cache, the Spotify sign-in end to end (the test plays the browser), token refresh and
// the rate-limit waits on an injected clock; and the stateless helpers.
#include "online/playlists.h"

#include "core/settings.h"
#include "http_server.h"
#include "song_track.h"
#include "log_capture.h"
#include "qt_print.h"
#include "test_env.h"
#include "thread_spy.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::online::playlists;
using velmora::online::unreadable_reply_text;

namespace {

// Made for arrays and objects; any other value would come out as an empty object.
QByteArray json_text(const QJsonValue &v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson() : QJsonDocument(v.toObject()).toJson();
}

library::TrackPtr song(const QString &artist, const QString &title) { return test::song_track(artist, title); }

// Holds the arguments of playlistsDone. The number is the one the search call returned, and it is
// how a test picks its answer out of several.
struct PlaylistsAnswer {
    int no = 0;
    Playlists found;
    QString error, note;
};
// The playlist comes back with the songs: its name may have been filled in from the service, and
// after a failure it is still the record that was passed in.
struct TracksAnswer {
    int no = 0;
    Playlist playlist;
    Songs songs;
    QString error;
};

// A source's answers, collected on the test's thread.
struct Answers {
    // The context object lives on the test's thread, so signals emitted on a worker are queued and
    // run there when the event loop turns. That is why the two vectors need no lock, and why
    // answers arrive only while a wait is spinning the loop. The lambdas capture this, so the
    // object must not be moved.
    explicit Answers(PlaylistSource &s) {
        QObject::connect(&s, &PlaylistSource::playlistsDone, &ctx,
                         [this](int no, const Playlists &f, const QString &e, const QString &n) {
                             lists.push_back({no, f, e, n});
                         });
        QObject::connect(&s, &PlaylistSource::tracksDone, &ctx,
                         [this](int no, const Playlist &p, const Songs &s2, const QString &e) {
                             songs.push_back({no, p, s2, e});
                         });
    }
    // Runs the event loop until the answer with this number is there, for at most 20 seconds. A
    // timeout is recorded as a failure and an empty answer is returned, so the test goes on
    // without touching a null pointer. The copy stays valid when later answers make the vector
    // grow.
    PlaylistsAnswer list(int no) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return find_list(no) != nullptr; }, 20000)) << "no answer to " << no;
        return find_list(no) ? *find_list(no) : PlaylistsAnswer{};
    }
    // Works as list() does, for the answers of open_playlist. The search runs again after the wait
    // because each push_back may move the elements.
    TracksAnswer tracks(int no) {
        auto find = [&]() -> TracksAnswer * {
            for (TracksAnswer &a : songs)
                if (a.no == no)
                    return &a;
            return nullptr;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return find() != nullptr; }, 20000)) << "no answer to " << no;
        return find() ? *find() : TracksAnswer{};
    }
    PlaylistsAnswer *find_list(int no) {
        for (PlaylistsAnswer &a : lists)
            if (a.no == no)
                return &a;
        return nullptr;
    }
    QObject ctx;
    std::vector<PlaylistsAnswer> lists;
    std::vector<TracksAnswer> songs;
};

// An injected clock: pauses only move it on and are recorded.
struct FakeClock {
    // Atomic because a source's worker reads and advances it while the test's thread reads and
    // sets it.
    std::atomic<double> t{1'800'000'000.0};
    QMutex lock;
    QList<double> pauses;
    // Gives the source a clock and a pause that takes seconds. The pause returns at once, so a
    // test with long waits costs no real time, yet the source sees the time pass. The lambdas
    // point at this object, which must outlive the source.
    void install(PlaylistSource &s) {
        s.set_clock([this] { return t.load(); },
                    [this](double secs) {
                        // The lock covers both the list and the two-step advance of the clock, so
                        // two pauses at once cannot lose one of their steps.
                        QMutexLocker l(&lock);
                        pauses << secs;
                        t = t.load() + secs;
                    });
    }
    // Returns a copy of the pauses recorded since the clock was made. The list is not cleared, so
    // a test compares it before it provokes further waits.
    QList<double> taken() {
        QMutexLocker l(&lock);
        return pauses;
    }
};

// The home directory comes first because the settings file lies in it. The derived fixtures add
// their source as a member, so it is destroyed before the server and the clock it uses.
struct Base : ::testing::Test {
    test::TempHome home;
    core::settings::Settings settings{home.path() + QStringLiteral("/settings.json")};
    test::HttpServer http;
    FakeClock clock;
};

// A port nobody listens on.
quint16 free_port() {
    // Port 0 lets the system choose a free one. The listener closes when the function returns, so
    // the port is free at that moment but not reserved.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Sends the bytes to the local port as a browser would and returns the whole answer; waits for
// each piece of it at most wait_ms.
QString exchange_raw(quint16 port, const QByteArray &request, int wait_ms = 5000) {
    // The loop ends when the peer closes the connection or when nothing arrives for wait_ms. The
    // limit applies to each piece, not to the whole exchange, so a peer that keeps the connection
    // open costs one extra wait_ms after its last byte.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(s.waitForConnected(3000));
    s.write(request);
    QByteArray all;
    while (s.waitForReadyRead(wait_ms))
        all += s.readAll();
    return QString::fromUtf8(all);
}

// The target is sent as it stands; a caller that needs percent-encoding has to do it first.
QString browse(quint16 port, const QString &target, int wait_ms = 5000) {
    return exchange_raw(port, "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", wait_ms);
}

} // namespace

// ---- stateless helpers

TEST(PlaylistText, StyleWordsSongWordsAndTheSongTest) {
    // A style is recognised by the whole trimmed text, not by a word inside it: "psy" becomes
    // "trance", but "techno 2024" stays as typed. Unknown text loses its outer blanks and keeps
    // its capitals, as " Summer Hits " shows.
    const std::vector<std::pair<QString, QString>> styles = {
        {"  Deep House ", "house"},     {"psy", "trance"},
        {"afro", "afro house"},         {"hiphop", "hip hop"},
        {"mizrahi", "מזרחית"},          {"yfbu", "techno"},
        {"techno 2024", "techno 2024"}, {" Summer Hits ", "Summer Hits"},
    };
    for (const auto &[typed, words] : styles)
        EXPECT_EQ(style_query(typed), words) << typed.toStdString();

    // Words come out in lower case, cut at blanks, dashes and brackets, and single letters are
    // dropped: "A b Cd e" leaves just "cd".
    EXPECT_EQ(song_words("A b Cd e"), QStringList{"cd"});
    EXPECT_EQ(song_words("Summer-Night (Radio Edit)"), (QStringList{"summer", "night", "radio", "edit"}));
    EXPECT_TRUE(song_words({}).isEmpty());

    // The second argument holds title words and the third artist words. An empty list asks for
    // nothing, so two empty lists match. One side is not enough: "dj" is found but "winter" is
    // not, and "night" is found but "beta" is not, so both calls fail.
    const Song item{"DJ Alpha", "Summer Nights"};
    EXPECT_TRUE(same_song(item, {"night"}, {"dj"})) << "containment inside a longer word";
    EXPECT_TRUE(same_song(item, {"alpha"}, {})) << "a title word found only in the artist still counts";
    EXPECT_TRUE(same_song(item, {}, {}));
    EXPECT_FALSE(same_song(item, {"winter"}, {"dj"}));
    EXPECT_FALSE(same_song(item, {"night"}, {"beta"}));
}

TEST(PlaylistText, PastedLinks) {
    using R = std::optional<std::pair<QString, QString>>;
    const QString id22 = QStringLiteral("37i9dQZF1DXcBWIGoYBM5M");
    // An empty optional means that the text is no playlist link and should be searched as words.
    // When two services' links are pasted together the Spotify one wins, even when it comes
    // second. Ids are cut at 40 characters, as the 45-letter one shows, and the host name is
    // matched with its case.
    const std::vector<std::pair<QString, R>> cases = {
        {"https://www.youtube.com/watch?v=abcdefghijk&list=PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG",
         R{{"youtube", "PLx0sYbCqOb8TBPRdmBHs5Iftvv9TPboYG"}}},
        {"https://youtu.be/xyz?list=PL_short-id12", R{{"youtube", "PL_short-id12"}}},
        {"https://www.deezer.com/en/playlist/1234567 https://open.spotify.com/playlist/" + id22, R{{"spotify", id22}}},
        {"https://open.spotify.com/intl-he/playlist/" + id22 + "?si=x", R{{"spotify", id22}}},
        {"spotify:playlist:" + id22, R{{"spotify", id22}}},
        {"spotify:playlist:" + QString(45, 'a'), R{{"spotify", QString(40, 'a')}}},
        {"https://www.deezer.com/playlist/908622995", R{{"deezer", "908622995"}}},
        {"https://www.deezer.com/fr/playlist/123", R{}},
        {"https://OPEN.SPOTIFY.COM/playlist/" + id22, R{}},
        {"", R{}},
        {"house music", R{}},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(link_source(text), want) << text.toStdString();
}

TEST(PlaylistText, YouTubeTitlesBecomeArtistAndTitle) {
    struct Case {
        QString title, channel, artist, song;
    };
    // With a spaced dash the title itself gives the artist, unless the channel ends in " - Topic":
    // then "Song - Remix" stays whole. Without one the channel is used, less its suffix, so
    // "ArtistVEVO" gives "Artist". A plain " - " is preferred to an earlier long dash: "First –
    // Second - Third" splits before "Third". A dash or bar without blanks around it splits
    // nothing.
    const std::vector<Case> cases = {
        {"Artist Name - Song Title (Official Video) [HD]", "Artist Name", "Artist Name", "Song Title"},
        {"Song - Remix", "Artist - Topic", "Artist", "Song - Remix"},
        {"Song Title (Remix)", "ArtistVEVO", "Artist", "Song Title (Remix)"},
        {"Song Title (Remix)", "Artist Official Music", "Artist Official", "Song Title (Remix)"},
        {"Artist – Song Title | Label Records", "Label", "Artist", "Song Title"},
        {"Song|Title", "Chan", "Chan", "Song|Title"},
        {"A - Song (Video Edit) (HDMI Remix) (Live 2019)", "", "A", "Song (Live 2019)"},
        {"Artist - Song Title - Remastered 2011", "x", "Artist", "Song Title"},
        {"Artist &amp; Friend - Song", "", "Artist & Friend", "Song"},
        {"", "", "", ""},
        {"Artist - Song Official", "", "Artist", "Song Official"},
        {"Artist - Song Official Music Video", "", "Artist", "Song"},
        {"First – Second - Third", "", "First – Second", "Third"},
        {"Artist—Song", "Chan Music", "Chan", "Artist—Song"},
        {"עומר אדם - שיר (קליפ רשמי)", "", "עומר אדם", "שיר"},
    };
    for (const Case &c : cases) {
        // What is cut from a title depends on its words: "(Video Edit)" and "(HDMI Remix)" go
        // while "(Live 2019)" and "(Remix)" stay, a trailing "Official Music Video" goes while
        // "Official" alone stays, and " - Remastered 2011" is dropped as a suffix.
        const Song s = clean_youtube(c.title, c.channel);
        EXPECT_EQ(s.artist, c.artist) << c.title.toStdString();
        EXPECT_EQ(s.title, c.song) << c.title.toStdString();
    }
}

TEST_F(Base, TheJsonRequestNamesItselfAndReportsFailuresWithoutQueries) {
    http.route("GET", "/plain", test::HttpReply::json("[]"));
    http.route("GET", "/html", test::HttpReply::bytes("<html>hi</html>", "text/html"));
    http.route("GET", "/gone", test::HttpReply::json(R"({"why":"gone"})", 404));
    // An empty array is a good reply; the function does not insist on an object.
    EXPECT_EQ(http_json(http.url("/plain").toString()), QJsonValue(QJsonArray()));
    (void)http_json(http.url("/plain").toString(), std::nullopt, {{"Authorization", "Bearer t"}});
    const QList<test::HttpRequest> got = http.requests("GET", "/plain");
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].header("user-agent"), "Velmora/1.0");
    EXPECT_NE(got[1].header("user-agent"), "Velmora/1.0") << "a caller's own headers replace ours";
    EXPECT_EQ(got[1].header("authorization"), "Bearer t");
    // A status failure keeps both the code and the body, because the sources read the service's
    // own reason out of the body. The ADD_FAILURE behind the call catches the case where nothing
    // is thrown.
    try {
        (void)http_json(http.url("/gone").toString());
        ADD_FAILURE() << "404 must fail";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.kind == SourceError::Kind::Status);
        EXPECT_EQ(e.status, 404);
        EXPECT_EQ(QJsonDocument::fromJson(e.body).object().value("why").toString(), "gone");
    }
    // The status here is 200, so only the content can fail, and it must do so as Decode and not as
    // Status.
    try {
        (void)http_json(http.url("/html").toString());
        ADD_FAILURE() << "HTML must fail";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.kind == SourceError::Kind::Decode);
    }
    // The address carries a key in its query and nobody listens on the port. The message of a
    // network failure may end up in the log or on screen, so it must leave the query out.
    try {
        (void)http_json(QStringLiteral("http://127.0.0.1:%1/x?key=SECRETKEY").arg(free_port()));
        ADD_FAILURE() << "a refused connection must fail";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.kind == SourceError::Kind::Network);
        EXPECT_FALSE(QString::fromStdString(e.what()).contains("SECRETKEY")) << e.what();
    }
}

// ---- Deezer

struct DeezerFix : Base {
    // The source is declared before its answers, so the connections are gone before the source is
    // destroyed.
    DeezerSource src{&settings};
    Answers answers{src};
    DeezerFix() {
        src.set_api(http.url().toString());
        clock.install(src);
    }
    // A playlist of n songs in pages of 100 whose "next" links point back at the server.
    void serve_playlist(const QString &pid, int n) {
        // One handler serves all the pages, choosing the songs by the index in the query. With n =
        // 250 the indexes 0 and 100 give full pages, and 200 gives the last 50.
        http.route("GET", "/playlist/" + pid + "/tracks", [this, pid, n](const test::HttpRequest &r) {
            const int index = r.query("index").toInt();
            QJsonArray data;
            for (int i = index; i < std::min(n, index + 100); ++i)
                data.append(QJsonObject{{"title", QStringLiteral("Song %1").arg(i)},
                                        {"artist", QJsonObject{{"name", "Artist"}}}});
            QJsonObject page{{"data", data}};
            // The link is absolute, as Deezer's are, and present only while songs remain. For n =
            // 250 the page at 100 still links to 200, and the page at 200 has none, since 300 is
            // not below 250.
            if (index + 100 < n)
                page["next"] = http.url("/playlist/" + pid + "/tracks").toString() +
                               QStringLiteral("?limit=100&index=%1").arg(index + 100);
            return test::HttpReply::json(json_text(page));
        });
    }
};

TEST_F(DeezerFix, StyleSearchOrdersByFansAndNotesTheWords) {
    QJsonArray data;
    // Id 0 stands for an item without a usable id. The three others each get a details request,
    // which is where the number of fans comes from.
    for (int id : {11, 0, 12, 13})
        data.append(QJsonObject{{"id", id},
                                {"title", QStringLiteral("List %1").arg(id)},
                                {"user", QJsonObject{{"name", "Owner"}}},
                                {"nb_tracks", 40},
                                {"link", QStringLiteral("https://deezer/p/%1").arg(id)}});
    http.route("GET", "/search/playlist", test::HttpReply::json(json_text(QJsonObject{{"data", data}})));
    http.route("GET", "/playlist/11", test::HttpReply::json(json_text(QJsonObject{{"title", "List 11"}, {"fans", 5}})));
    http.route("GET", "/playlist/12", test::HttpReply::json(R"({"error":{"code":800,"message":"no data"}})"));
    http.route("GET", "/playlist/13",
               test::HttpReply::json(json_text(QJsonObject{{"title", "List 13"}, {"fans", 90}})));

    // The typed text is Hebrew and the search goes out as "techno"; the note reports the words
    // really used.
    const int first = src.search_style("טכנו");
    const PlaylistsAnswer a = answers.list(first);
    EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    EXPECT_EQ(a.note, "techno") << "the style's own words differ from the typed text";
    ASSERT_EQ(a.found.size(), 3) << "the item with id 0 is left out";
    // Ordered by fans, most first: 13 has 90, 11 has 5, and 12, whose details failed, comes last
    // without being dropped.
    EXPECT_EQ(a.found[0].id, "13");
    EXPECT_EQ(a.found[1].id, "11");
    EXPECT_EQ(a.found[2].id, "12");
    EXPECT_FALSE(a.found[2].followers) << "a failed details request leaves none, ordered as 0";
    EXPECT_EQ(a.found[0].src, "deezer");
    EXPECT_EQ(http.requests("GET", "/search/playlist").front().query("q"), "techno");
    EXPECT_EQ(http.requests("GET", "/search/playlist").front().query("limit"), "25");

    // The numbers rise by one for each call, and nothing else asked in between, so the second is
    // exactly first + 1.
    const int second = src.search_style("  techno ");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(answers.list(second).note, QString()) << "the words equal the trimmed text";
}

TEST_F(DeezerFix, SongsArePagedToTheEndAndCached) {
    serve_playlist("500", 250);
    // The record already has a name, so the songs are enough: /playlist/500 itself has no route
    // here and the answer still comes without an error.
    const int no = src.open_playlist(Playlist{"deezer", "500", "Named", {}, 0, {}, {}, {}});
    const TracksAnswer a = answers.tracks(no);
    EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    ASSERT_EQ(a.songs.size(), 250);
    EXPECT_EQ(a.songs.last(), (Song{"Artist", "Song 249"}));
    // Three requests for 250 songs, at the indexes 0, 100 and 200.
    EXPECT_EQ(http.requests("GET", "/playlist/500/tracks").size(), 3);
    ASSERT_TRUE(src.cached_entry("500"));
    EXPECT_TRUE(src.cached_entry("500")->second) << "read to the end: complete";

    // A complete entry serves the next opening without a request.
    const int again = src.open_playlist(Playlist{"deezer", "500", "Named", {}, 0, {}, {}, {}});
    EXPECT_EQ(answers.tracks(again).songs.size(), 250);
    EXPECT_EQ(http.requests("GET", "/playlist/500/tracks").size(), 3);

    // Reading stops at 1000 songs, which is ten pages of 100. The cache entry is then marked
    // incomplete, because another 1000 songs are still on the server.
    serve_playlist("900", 2000);
    EXPECT_EQ(answers.tracks(src.open_playlist(Playlist{"deezer", "900", "Long", {}, 0, {}, {}, {}})).songs.size(),
              1000);
    EXPECT_EQ(http.requests("GET", "/playlist/900/tracks").size(), 10);
    EXPECT_FALSE(src.cached_entry("900")->second);
}

TEST_F(DeezerFix, ServiceErrorsBecomeTheDjsTexts) {
    // Quota error inside HTTP 200 three times, then a good reply: three waits of 1.5 s.
    http.route("GET", "/playlist/1",
               QList<test::HttpReply>{test::HttpReply::json(R"({"error":{"code":4,"message":"Quota"}})"),
                                      test::HttpReply::json(R"({"error":{"code":4,"message":"Quota"}})"),
                                      test::HttpReply::json(R"({"error":{"code":4,"message":"Quota"}})"),
                                      test::HttpReply::json(R"({"title":"Back","nb_tracks":0})")});
    http.route("GET", "/playlist/1/tracks", test::HttpReply::json(R"({"data":[]})"));
    // This record has no name, so the details are asked for first. They answer with the quota
    // error three times and then with the name "Back".
    TracksAnswer a = answers.tracks(src.open_playlist(Playlist{"deezer", "1", {}, {}, 0, {}, {}, {}}));
    EXPECT_EQ(a.playlist.name, "Back");
    EXPECT_EQ(clock.taken(), (QList<double>{1.5, 1.5, 1.5}));

    struct Case {
        test::HttpReply reply;
        QString text;
    };
    // The first row answers each try with the quota error, so the tries run out and the service's
    // own message is shown. An error without a message is shown as its raw JSON, a dropped
    // connection as a network failure, and HTML as an unreadable reply.
    const std::vector<Case> cases = {
        {test::HttpReply::json(R"({"error":{"code":4,"message":"Quota limit"}})"), "Deezer: Quota limit"},
        {test::HttpReply::json(R"({"error":{"code":800,"message":"no data"}})"), "הפלייליסט לא נמצא ב-Deezer"},
        {test::HttpReply::json(R"({"error":{"code":77}})"), R"(Deezer: {"code":77})"},
        {test::HttpReply::status_only(503), "Deezer החזיר שגיאה 503"},
        {test::HttpReply{.drop = true}, "אין חיבור לאינטרנט או שDeezer לא זמין כרגע"},
        {test::HttpReply::bytes("<html/>", "text/html"), unreadable_reply_text("Deezer")},
    };
    // The same playlist is opened for each row, so this also needs failed openings to stay out of
    // the songs cache; otherwise a later row would get an earlier result.
    for (const Case &c : cases) {
        http.route("GET", "/playlist/2", c.reply);
        a = answers.tracks(src.open_playlist(Playlist{"deezer", "2", {}, {}, 0, {}, {}, {}}));
        EXPECT_EQ(a.error, c.text);
        EXPECT_TRUE(a.songs.isEmpty());
        EXPECT_EQ(a.playlist.id, "2") << "the given record comes back";
    }
}

TEST_F(DeezerFix, PlaylistsHoldingASongAndTheArtistFallback) {
    // Details for whichever playlist is asked about, so the rows differ only in their songs.
    http.route("GET", "/playlist/*", test::HttpReply::json(R"({"fans":1})"));
    // The two searches overlap in playlist 2, while playlist 3 is found by the artist's name
    // alone. The queries have neither "feat. X" nor "(Radio Edit)", so a song tagged with such
    // extras is still searched by its plain name.
    QJsonArray both{QJsonObject{{"id", 1}, {"title", "Mix"}}, QJsonObject{{"id", 2}, {"title", "Other"}}};
    QJsonArray artist{QJsonObject{{"id", 2}, {"title", "Other"}}, QJsonObject{{"id", 3}, {"title", "Artist hits"}}};
    http.route("GET", "/search/playlist", test::HttpReply::json(json_text(QJsonObject{{"data", both}})),
               {{"q", "Noa Kirel Unicorn"}});
    http.route("GET", "/search/playlist", test::HttpReply::json(json_text(QJsonObject{{"data", artist}})),
               {{"q", "Noa Kirel"}});
    auto page = [](const QList<Song> &songs) {
        QJsonArray data;
        for (const Song &s : songs)
            data.append(QJsonObject{{"title", s.title}, {"artist", QJsonObject{{"name", s.artist}}}});
        return test::HttpReply::json(json_text(QJsonObject{{"data", data}}));
    };
    // Playlist 1 holds the song under a longer title, playlist 2 does not hold it, and the songs
    // of playlist 3 cannot be read. That failure must leave the match in playlist 1 standing.
    http.route("GET", "/playlist/1/tracks", page({{"Noa Kirel", "Unicorn (Eurovision)"}}));
    http.route("GET", "/playlist/2/tracks", page({{"Someone", "Else"}}));
    http.route("GET", "/playlist/3/tracks", test::HttpReply::status_only(500));

    PlaylistsAnswer a = answers.list(src.playlists_with_song(song("Noa Kirel feat. X", "Unicorn (Radio Edit)")));
    EXPECT_EQ(a.note, "song");
    ASSERT_EQ(a.found.size(), 1);
    EXPECT_EQ(a.found[0].id, "1");
    // Fewer candidates than the 25 of a style search.
    EXPECT_EQ(http.requests("GET", "/search/playlist").front().query("limit"), "12");

    // The new route no longer holds the song. A fresh request would therefore lose the match, and
    // finding it proves that the songs came from the cache.
    http.route("GET", "/playlist/1/tracks", page({{"Noa Kirel", "Other song"}}));
    a = answers.list(src.playlists_with_song(song("Noa Kirel", "Unicorn")));
    EXPECT_EQ(a.note, "song") << "cached songs of playlist 1 from the first check still serve";

    const int before = http.request_count();
    // Nothing is left of this title once the bracket and the dash are gone. The artist still has a
    // word, but that alone is not enough to search for a song.
    a = answers.list(src.playlists_with_song(song("Noa", "(Intro) - ")));
    EXPECT_EQ(a.error, "אין לשיר הזה שם שאפשר לחפש");
    EXPECT_EQ(http.request_count(), before) << "no request for a song without words";
}

// ---- YouTube

struct YouTubeFix : Base {
    YouTubeSource src{&settings};
    Answers answers{src};
    YouTubeFix() {
        // The first address is for requests. The second is only the beginning of the playlist
        // links shown to the user, so it can name the real site while the requests stay on the
        // test server.
        src.set_api(http.url("/yt").toString(), "https://www.youtube.com");
        clock.install(src);
    }
};

TEST_F(YouTubeFix, SearchCountsAndPagesWithTheKeyLast) {
    // Capturing starts before the key is stored, so the check at the end covers all the requests
    // that carry it.
    test::LogCapture logs;
    EXPECT_FALSE(src.configured());
    // Without a key the call still gets a number and an answer; the answer is the hint on how to
    // connect, and no request leaves.
    const TracksAnswer none = answers.tracks(src.open_playlist(Playlist{"youtube", "PL1", "n", {}, 0, {}, {}, {}}));
    EXPECT_EQ(none.error, "יוטיוב עוד לא מחובר — תפריט האייקון ← 'יוטיוב: חיבור…'");
    EXPECT_EQ(http.request_count(), 0);

    // Stored with blanks around it, and expected trimmed in the query below.
    settings.set("yt_api_key", "  THEKEY123 ");
    EXPECT_TRUE(src.configured());
    // The item that has only a videoId is no playlist and is skipped. PLb comes without a snippet
    // and is still kept.
    http.route("GET", "/yt/search",
               test::HttpReply::json(
                   R"({"items":[{"id":{"playlistId":"PLa"},"snippet":{"title":"Rock &amp; Roll","channelTitle":"Ch"}},
                                                 {"id":{"videoId":"v"}},{"id":{"playlistId":"PLb"}}]})"));
    // Search results do not carry the number of videos, so a second request asks for all the ids
    // found at once. PLb is missing from this reply and keeps a total of 0.
    http.route("GET", "/yt/playlists",
               test::HttpReply::json(R"({"items":[{"id":"PLa","contentDetails":{"itemCount":77}}]})"));
    const PlaylistsAnswer found = answers.list(src.search_style("rock"));
    ASSERT_EQ(found.found.size(), 2);
    EXPECT_EQ(found.found[0].name, "Rock & Roll");
    EXPECT_EQ(found.found[0].total, 77);
    EXPECT_EQ(found.found[1].total, 0) << "missing from the count reply";
    EXPECT_EQ(found.found[0].url, "https://www.youtube.com/playlist?list=PLa");
    const test::HttpRequest search = http.requests("GET", "/yt/search").front();
    EXPECT_TRUE(search.raw_query.endsWith("&key=THEKEY123")) << search.raw_query.toStdString();
    EXPECT_EQ(http.requests("GET", "/yt/playlists").front().query("id"), "PLa,PLb");

    // Pages of 50 follow nextPageToken; deleted and private videos do not count.
    http.route("GET", "/yt/playlistItems", [](const test::HttpRequest &r) {
        const int page = r.query("pageToken").isEmpty() ? 0 : r.query("pageToken").toInt();
        QJsonArray items;
        for (int i = 0; i < 50; ++i)
            items.append(QJsonObject{
                {"snippet", QJsonObject{{"title", i == 0 ? QStringLiteral("Deleted video")
                                                         : QStringLiteral("A - S%1.%2").arg(page).arg(i)}}}});
        QJsonObject reply{{"items", items}};
        if (page < 2)
            reply["nextPageToken"] = QString::number(page + 1);
        return test::HttpReply::json(json_text(reply));
    });
    const TracksAnswer songs = answers.tracks(src.open_playlist(Playlist{"youtube", "PLa", "n", {}, 0, {}, {}, {}}));
    EXPECT_EQ(songs.songs.size(), 147);
    // Item 0 of the first page is the deleted video, so the first song is S0.1.
    EXPECT_EQ(songs.songs[0], (Song{"A", "S0.1"}));
    EXPECT_TRUE(src.cached_entry("PLa")->second);
    EXPECT_FALSE(logs.contains("THEKEY123")) << "the key is never logged";
}

TEST_F(YouTubeFix, ErrorReasonsBecomeTheDjsTexts) {
    settings.set("yt_api_key", "K");
    const QString quota = "נגמרה המכסה היומית של יוטיוב (בערך 100 חיפושים ביום) — מתחדשת מחר בבוקר";
    const QString bad_key = "מפתח היוטיוב לא תקין — בדוק אותו ב'יוטיוב: חיבור…'";
    const QString no_api = "ה-YouTube Data API לא מופעל בפרויקט של גוגל — ראה 'יוטיוב: חיבור…'";
    // Builds the API's error envelope, in which the machine-readable reason sits inside the errors
    // array.
    auto reason = [](const char *r, int status) {
        return test::HttpReply::json(QByteArray(R"({"error":{"errors":[{"reason":")") + r + R"("}]}})", status);
    };
    struct Case {
        test::HttpReply reply;
        QString text;
    };
    // The reason is compared whole, so "quotaExceededSoon" is not a quota error and its status 403
    // decides. A known reason outranks the status, as "keyInvalid" with 500 shows, while an
    // unknown one leaves the status to decide: 400 means a bad key. An empty items array with
    // status 200 means that the playlist is missing.
    const std::vector<Case> cases = {
        {reason("quotaExceeded", 403), quota},
        {reason("rateLimitExceeded", 429), quota},
        {reason("quotaExceededSoon", 403), no_api},
        {test::HttpReply::bytes("not json", "text/plain").with_header("X", "1"), unreadable_reply_text("YouTube")},
        {reason("anything", 400), bad_key},
        {reason("keyInvalid", 500), bad_key},
        {reason("forbidden", 500), no_api},
        {test::HttpReply::json("{}", 404), "הפלייליסט לא נמצא (פרטי או נמחק)"},
        {test::HttpReply::json("{}", 500), "YouTube החזיר שגיאה 500"},
        {test::HttpReply::json(R"({"items":[]})"), "הפלייליסט לא נמצא ביוטיוב (פרטי או נמחק)"},
    };
    for (const Case &c : cases) {
        test::HttpReply r = c.reply;
        http.route("GET", "/yt/playlists", r);
        const TracksAnswer a = answers.tracks(src.open_playlist(Playlist{"youtube", "PLx", {}, {}, 0, {}, {}, {}}));
        EXPECT_EQ(a.error, c.text);
    }
    {
        // A 403 whose body is no JSON at all is still judged by its status, and does not become
        // the unreadable-reply text, which is for replies that arrive with 200.
        test::HttpReply body403 = test::HttpReply::bytes("<html>", "text/html");
        body403.status = 403;
        http.route("GET", "/yt/playlists", body403);
        EXPECT_EQ(answers.tracks(src.open_playlist(Playlist{"youtube", "PLx", {}, {}, 0, {}, {}, {}})).error, no_api);
    }
}

TEST_F(YouTubeFix, AFailedKeyTestPutsTheEarlierKeyBack) {
    settings.set("yt_api_key", "NEW");
    // Keeps the reply back until release(), so the check of the stored key below runs while the
    // request is still open.
    test::HttpHold hold;
    http.route("GET", "/yt/playlists",
               test::HttpReply::json(R"({"error":{"errors":[{"reason":"keyInvalid"}]}})", 400).held_until(hold));
    // The answer comes on the source's worker, maybe before the test looks: counted as it comes.
    test::ThreadSpy tested(&src, &YouTubeSource::key_tested);
    // The caller stores the new key before the test and passes the earlier one, which is what a
    // failed test writes back.
    src.start_key_test("OLD");
    // A call that waited for the held answer would come back with the earlier key put back.
    EXPECT_EQ(settings.get("yt_api_key").to_string(), "NEW") << "the test never holds the caller";
    hold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tested.count() == 1; }, 20000));
    // The signal's first argument says whether the key works, and the second is the text for the
    // DJ.
    EXPECT_FALSE(tested.at(0)[0].toBool());
    EXPECT_EQ(tested.at(0)[1].toString(), "מפתח היוטיוב לא תקין — בדוק אותו ב'יוטיוב: חיבור…'");
    EXPECT_EQ(settings.get("yt_api_key").to_string(), "OLD");
    EXPECT_EQ(http.requests().front().query("part"), "id");

    http.route("GET", "/yt/playlists", test::HttpReply::json(R"({"items":[]})"));
    // A passed test must leave the new key alone, although "OLD" is handed over again.
    settings.set("yt_api_key", "GOOD");
    src.start_key_test("OLD");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tested.count() == 2; }, 20000));
    EXPECT_TRUE(tested.at(1)[0].toBool());
    EXPECT_EQ(settings.get("yt_api_key").to_string(), "GOOD");
}

// A reply that is no answer of the service (garbage, bytes that are not UTF-8, a network's sign-in
// page in HTML) reaches the DJ as one Hebrew sentence naming the service; the English detail stays
// in the log.
TEST_F(Base, AReplyThatIsNoAnswerNamesTheServiceInHebrew) {
    test::LogCapture logs;
    settings.set("yt_api_key", "K");
    DeezerSource deezer{&settings};
    YouTubeSource youtube{&settings};
    // Two path prefixes on one server let each source have its own wildcard route.
    deezer.set_api(http.url("/dz").toString());
    youtube.set_api(http.url("/yt").toString(), "https://www.youtube.com");
    Answers deezer_answers{deezer}, youtube_answers{youtube};
    // The second reply has the shape of good JSON, but the bytes 0xff and 0xfe cannot occur in
    // UTF-8; it is logged under a reason of its own.
    const struct {
        const char *name;
        test::HttpReply reply;
        const char *logged;
    } replies[] = {
        {"garbage", test::HttpReply::bytes("\x01\x02 #!", "text/plain"), "the reply is not JSON"},
        {"not UTF-8", test::HttpReply::bytes("{\"a\": \"\xff\xfe\"}", "application/json"), "the reply is not UTF-8"},
        {"a sign-in page",
         test::HttpReply::bytes("<html><body><h1>Welcome to Hotel Wi-Fi</h1><form>Room</form></body></html>",
                                "text/html"),
         "the reply is not JSON"},
    };
    for (const auto &r : replies) {
        http.route("GET", "/dz/*", r.reply);
        http.route("GET", "/yt/*", r.reply);
        // One service is asked for playlists and the other for songs, so both kinds of answer are
        // checked for the same sentence.
        const PlaylistsAnswer d = deezer_answers.list(deezer.search_style("techno"));
        EXPECT_EQ(d.error, unreadable_reply_text("Deezer")) << r.name;
        const TracksAnswer y =
            youtube_answers.tracks(youtube.open_playlist(Playlist{"youtube", "PLx", {}, {}, 0, {}, {}, {}}));
        EXPECT_EQ(y.error, unreadable_reply_text("YouTube")) << r.name;
        EXPECT_TRUE(logs.contains(r.logged)) << r.name;
    }
    EXPECT_TRUE(unreadable_reply_text("YouTube").startsWith("YouTube "));
    EXPECT_FALSE(unreadable_reply_text("YouTube").contains("reply"));
}

// A key test whose reply floods the line ends as the service's network failure at the size limit:
// the key was not checked, and the earlier one stays.
TEST_F(YouTubeFix, AKeyTestFloodedByItsReplyIsNoPass) {
    settings.set("yt_api_key", "NEW");
    // The body is 50 MiB of blanks between brackets, which would be valid JSON if it were read to
    // the end. Only a limit on the size can make it fail. It is sent in chunks, so no length
    // announces its size beforehand.
    test::HttpReply flood = test::HttpReply::bytes("[" + QByteArray(50 << 20, ' ') + "]", "application/json");
    flood.chunked = true;
    flood.piece_bytes = 65536;
    flood.paced = true;
    http.route("GET", "/yt/playlists", flood);
    QSignalSpy tested(&src, &YouTubeSource::key_tested);
    src.start_key_test("OLD");
    // The long wait leaves room for the reply to run up to the limit at its paced speed.
    ASSERT_TRUE(tested.wait(60000));
    EXPECT_FALSE(tested[0][0].toBool()) << "a key the test never read back is not working";
    EXPECT_EQ(tested[0][1].toString(), "אין חיבור לאינטרנט או שYouTube לא זמין כרגע");
    EXPECT_EQ(settings.get("yt_api_key").to_string(), "OLD");
}

// ---- Spotify

struct SpotifyFix : Base {
    SpotifySource src{&settings};
    Answers answers{src};
    // Counts the refreshes that were granted. The server's handler raises it and the test reads
    // it, hence the atomic.
    std::atomic<int> refreshes{0};
    SpotifyFix() {
        // Spotify has two hosts, one for data and one for sign-in. Both are this server here: data
        // under /v1, the sign-in pages and tokens at the root.
        src.set_api(http.url("/v1").toString(), http.url().toString());
        clock.install(src);
    }
    // Puts the account into the state after a sign-in, without going through one. The token route
    // accepts RT1 alone and sends no new refresh token, so RT1 has to stay in use. The lifetime
    // comes as text, "600", and must be understood as seconds.
    void connect_account() {
        settings.set("sp_client_id", "client-0123456789abcdef");
        settings.set("sp_refresh_token", "RT1");
        http.route("POST", "/api/token", [this](const test::HttpRequest &r) {
            const QUrlQuery form(QString::fromUtf8(r.body));
            if (form.queryItemValue("grant_type") != "refresh_token" || form.queryItemValue("refresh_token") != "RT1")
                return test::HttpReply::json(R"({"error":"invalid_grant"})", 400);
            ++refreshes;
            return test::HttpReply::json(R"({"access_token":"AT","expires_in":"600"})");
        });
    }
};

TEST_F(SpotifyFix, SignInEndToEndWithTheTestAsTheBrowser) {
    settings.set("sp_client_id", "  client-0123456789abcdef  ");
    const quint16 port = free_port();
    // Has to come before login_url(), because that call starts the receiver with the port and the
    // wait set here.
    src.set_receiver(port, 20000);
    // The challenge is filled in from the sign-in address further down, before the callback makes
    // the source ask for a token, so the handler can compare against it.
    QString challenge, posted_verifier;
    http.route("POST", "/api/token", [&](const test::HttpRequest &r) {
        // In a form body a plus sign stands for a blank, and QUrlQuery does not turn it back by
        // itself.
        const QUrlQuery form(QString::fromUtf8(r.body).replace('+', ' '));
        posted_verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded);
        // The PKCE check as the service does it: the challenge sent earlier must be the SHA-256 of
        // the verifier posted now, in base64url without padding. A mismatch answers 400, and the
        // sign-in fails.
        const QString again =
            QString::fromLatin1(QCryptographicHash::hash(posted_verifier.toUtf8(), QCryptographicHash::Sha256)
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (again != challenge || form.queryItemValue("code") != "THECODE" ||
            form.queryItemValue("grant_type") != "authorization_code" ||
            form.queryItemValue("redirect_uri", QUrl::FullyDecoded) != sp_redirect(port))
            return test::HttpReply::json(R"({"error":"invalid_grant"})", 400);
        return test::HttpReply::json(R"({"access_token":"AT","refresh_token":"RTNEW","expires_in":3600})");
    });
    http.route("GET", "/v1/me", test::HttpReply::json(R"({"id":"dj1","display_name":""})"));
    test::ThreadSpy done(&src, &SpotifySource::loginDone);

    // Besides building the address this starts waiting for the browser's redirect, so the requests
    // below have someone to answer them.
    const QString address = src.login_url();
    const QUrl url(address);
    const QUrlQuery q(url);
    QStringList keys;
    for (const auto &item : q.queryItems())
        keys << item.first;
    EXPECT_EQ(keys, (QStringList{"client_id", "response_type", "redirect_uri", "scope", "code_challenge_method",
                                 "code_challenge", "state"}));
    EXPECT_TRUE(address.contains("&scope=playlist-read-private+playlist-read-collaborative&")) << address.toStdString();
    EXPECT_EQ(q.queryItemValue("client_id"), "client-0123456789abcdef");
    challenge = q.queryItemValue("code_challenge");
    const QString state = q.queryItemValue("state");
    // A SHA-256 has 32 bytes, which take 43 characters in base64url without padding.
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_EQ(state.size(), 22);
    EXPECT_EQ(url.path(), "/authorize");
    EXPECT_TRUE(address.contains("redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
        << "the redirect address is percent-encoded";

    // A browser may ask for other pages on its own, such as the icon. Those get a 404 and must not
    // use up the sign-in.
    EXPECT_TRUE(browse(port, "/").startsWith("HTTP/1.0 404")) << "only the callback path is answered";
    EXPECT_TRUE(browse(port, "/favicon.ico").startsWith("HTTP/1.0 404"));
    QCoreApplication::processEvents(); // what the worker emitted so far reaches the spy
    EXPECT_EQ(done.count(), 0) << "the wait goes on";
    // The state must be the one from the address; it ties the redirect to this sign-in.
    const QString page = browse(port, "/callback?code=THECODE&state=" + state);
    EXPECT_TRUE(page.contains("✔ DJ Velmora מחובר לספוטיפיי")) << page.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }, 10000));
    EXPECT_TRUE(done.at(0)[0].toBool()) << done.at(0)[1].toString().toStdString();
    EXPECT_EQ(done.at(0)[1].toString(), "מחובר כ-dj1") << "an empty display name gives the id";
    EXPECT_EQ(posted_verifier.size(), 86);
    EXPECT_EQ(settings.get("sp_refresh_token").to_string(), "RTNEW");
    EXPECT_TRUE(src.configured());
    EXPECT_EQ(http.requests("GET", "/v1/me").front().header("authorization"), "Bearer AT");
    // The token request goes out with headers of its own, which replace the default user agent.
    EXPECT_TRUE(http.requests("POST", "/api/token").front().header("user-agent") != "Velmora/1.0");

    // The receiver gave its port back.
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));
}

TEST_F(SpotifyFix, ATokenReplyWithoutItsRefreshTokenNamesSpotifyInHebrew) {
    test::LogCapture logs;
    settings.set("sp_client_id", "client-0123456789abcdef");
    const quint16 port = free_port();
    src.set_receiver(port, 20000);
    // After a sign-in the refresh token is required, because without it the connection could not
    // outlast the first access token. A plain refresh may leave it out, as the fixture's own token
    // route does.
    http.route("POST", "/api/token", test::HttpReply::json(R"({"access_token":"AT","expires_in":3600})"));
    test::ThreadSpy done(&src, &SpotifySource::loginDone);
    const QString state = QUrlQuery(QUrl(src.login_url())).queryItemValue("state");
    (void)browse(port, "/callback?code=THECODE&state=" + state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }, 10000));
    EXPECT_FALSE(done.at(0)[0].toBool());
    EXPECT_EQ(done.at(0)[1].toString(), unreadable_reply_text("ספוטיפיי"));
    EXPECT_TRUE(logs.contains("refresh_token")) << "the detail is in the log";
    // The access token alone must not count as a connection, so nothing is kept from the
    // half-finished sign-in.
    EXPECT_FALSE(src.configured());
}

TEST_F(SpotifyFix, TheReceiverHoldsOnePortWaitsItsTimeAndEndsOnARefusal) {
    settings.set("sp_client_id", "client-0123456789abcdef");
    const quint16 port = free_port();
    src.set_receiver(port, 1500);
    test::ThreadSpy done(&src, &SpotifySource::loginDone);
    (void)src.login_url();
    // Gives the first receiver time to take the port before the second asks for it.
    QTest::qWait(100);
    // A second sign-in while the first waits: the port is busy.
    (void)src.login_url();
    // The busy answer belongs to the second sign-in and comes at once. The first keeps waiting and
    // ends later on its own limit of 1.5 seconds, so the two arrive in this order. The timeout
    // text is fixed and does not follow the shortened wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }, 5000));
    EXPECT_EQ(done.at(0)[1].toString(),
              QStringLiteral("הפורט %1 תפוס במחשב — סגור תוכנה שמשתמשת בו ונסה שוב").arg(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 5000));
    EXPECT_EQ(done.at(1)[1].toString(), "עברו 5 דקות בלי אישור בספוטיפיי — נסה שוב");
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port)) << "the port is free again";
    again.close();

    // The service's refusal with this sign-in's state ends it.
    src.set_receiver(port, 20000);
    const QString state = QUrlQuery(QUrl(src.login_url())).queryItemValue("state");
    const QString page = browse(port, "/callback?error=access_denied&state=" + state);
    EXPECT_TRUE(page.contains("✘ החיבור לא הושלם")) << page.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 3; }, 5000));
    EXPECT_EQ(done.at(2)[1].toString(), "ספוטיפיי לא אישר: access_denied");
    // Neither the timeout nor the refusal delivered a code, so there was nothing to exchange for a
    // token.
    EXPECT_EQ(http.requests("POST", "/api/token").size(), 0);
}

// Whatever else knocks at the receiver, alone or side by side, the browser's real redirect that
// follows gets its page and signs in: only a callback with this sign-in's state ends the wait, and
// each connection is read on its own with its own deadline.
TEST_F(SpotifyFix, TheRealRedirectGetsThroughWhateverElseKnocks) {
    settings.set("sp_client_id", "client-0123456789abcdef");
    http.route("POST", "/api/token",
               test::HttpReply::json(R"({"access_token":"AT","refresh_token":"RTNEW","expires_in":3600})"));
    http.route("GET", "/v1/me", test::HttpReply::json(R"({"id":"dj1","display_name":"DJ One"})"));
    // The padding makes a head of over 40,000 bytes; the receiver may refuse it for its size
    // before it looks at the path.
    const QByteArray long_head = "GET /callback?code=1 HTTP/1.1\r\nX-Pad: " + QByteArray(40000, 'p') + "\r\n\r\n";
    const struct {
        const char *name;
        int idle;        // connections opened that send nothing
        QByteArray sent; // a whole request sent first, its page read
        bool trickle;    // a connection sending a byte every 2 s meanwhile
    } cases[] = {
        {"a browser's spare connection beside the redirect", 1, {}, false},
        {"ten idle connections", 10, {}, false},
        {"a callback with another state", 0, "GET /callback?code=C&state=someone-else HTTP/1.1\r\n\r\n", false},
        {"a refusal with another state", 0, "GET /callback?error=access_denied&state=x HTTP/1.1\r\n\r\n", false},
        {"a bare callback", 0, "GET /callback HTTP/1.1\r\n\r\n", false},
        // This sign-in's own state, at addresses that only begin like the redirect's.
        {"a longer path", 0, "GET /callbackx?code=C&state=STATE HTTP/1.1\r\n\r\n", false},
        {"a path below it", 0, "GET /callback/x?code=C&state=STATE HTTP/1.1\r\n\r\n", false},
        {"a 40 KB head", 0, long_head, false},
        {"a client sending a byte every 2 s", 0, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 port = free_port();
        // Long enough that the receiver's own limit does not end a round while the disturbances
        // run.
        src.set_receiver(port, 60000);
        test::ThreadSpy done(&src, &SpotifySource::loginDone);
        const QString state = QUrlQuery(QUrl(src.login_url())).queryItemValue("state");
        // The sockets live until the end of the round, so they are still open when the redirect
        // arrives.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < c.idle; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(idle.back()->waitForConnected(3000));
        }
        if (!c.sent.isEmpty()) {
            // The rows for similar paths carry this sign-in's real state, so nothing but the path
            // can be the reason they are turned away.
            const QString page = exchange_raw(port, QByteArray(c.sent).replace("STATE", state.toUtf8()));
            EXPECT_TRUE(page.contains("✘ החיבור לא הושלם") || page.startsWith("HTTP/1.0 431") ||
                        page.startsWith("HTTP/1.0 404"))
                << page.toStdString();
        }
        std::atomic<bool> trickling{c.trickle};
        // The thread is started in each round and returns at once when the row does not trickle,
        // so the join below needs no condition. The socket is created inside it because a QObject
        // belongs to the thread that made it, and the blocking calls need no event loop.
        std::thread trickler([&] {
            if (!trickling)
                return;
            QTcpSocket slow;
            slow.connectToHost(QHostAddress::LocalHost, port);
            if (!slow.waitForConnected(3000))
                return;
            const QByteArray head = "GET /callback?code=1&state=" + state.toUtf8() + " HTTP/1.1\r\n";
            for (qsizetype i = 0; i < head.size() && trickling; ++i) {
                slow.write(head.mid(i, 1));
                slow.waitForBytesWritten(1000);
                // Two seconds in slices of 50 ms (40 × 50), so that clearing the flag ends the
                // thread quickly.
                for (int wait = 0; wait < 40 && trickling; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        if (c.trickle)
            QTest::qWait(4500);            // two bytes in
        QCoreApplication::processEvents(); // what the worker emitted so far reaches the spy
        EXPECT_EQ(done.count(), 0) << "nothing so far ends the sign-in";

        // The redirect is answered at once; a few seconds are a generous bound, and shorter than the
        // deadline of a connection's head.
        const QString page = browse(port, "/callback?code=THECODE&state=" + state, 3000);
        // The thread is stopped and joined before any check that may leave the round early;
        // destroying a std::thread that is still joinable would end the program.
        trickling = false;
        trickler.join();
        EXPECT_TRUE(page.contains("✔ DJ Velmora מחובר לספוטיפיי")) << page.toStdString();
        // Records the failure and moves on instead of asserting, so the remaining rows still run.
        if (!QTest::qWaitFor([&] { return done.count() == 1; }, 10000)) {
            ADD_FAILURE() << "the sign-in did not end";
            continue;
        }
        EXPECT_TRUE(done.at(0)[0].toBool()) << done.at(0)[1].toString().toStdString();
        EXPECT_EQ(done.at(0)[1].toString(), "מחובר כ-DJ One");
    }
}

TEST_F(SpotifyFix, RefreshRateLimitWaitsAndRefusals) {
    EXPECT_EQ(answers.list(src.my_playlists()).error, "ספוטיפיי עוד לא מחובר — תפריט האייקון ← 'ספוטיפיי: חיבור…'");
    EXPECT_EQ(http.request_count(), 0);
    connect_account();
    // The token is fetched at this time and lasts 600 seconds, so the moments tested below are
    // counted from here. The pauses in between move the clock on by 12 seconds.
    const double start = clock.t;
    http.route("GET", "/v1/me", test::HttpReply::json(R"({"id":"me"})"));
    // p1 is kept because its owner is the account itself, and p2 because it is collaborative
    // although someone else owns it. The null entry is skipped, and p3 and p4 belong to others and
    // are left out.
    QJsonArray items{
        QJsonObject{{"id", "p1"},
                    {"name", "Mine"},
                    {"owner", QJsonObject{{"id", "me"}, {"display_name", "DJ"}}},
                    {"items", QJsonObject{{"total", 12}}},
                    {"tracks", QJsonObject{{"total", 3}}}},
        QJsonValue(),
        QJsonObject{{"id", "p2"}, {"name", "Collab"}, {"collaborative", true}, {"owner", QJsonObject{{"id", "x"}}}},
        QJsonObject{{"id", "p3"}, {"owner", QJsonObject{{"id", "x"}}}},
        QJsonObject{{"id", "p4"}, {"owner", QJsonObject{{"id", "y"}}}}};
    // Three 429 replies come before the good one. A Retry-After of 30 is cut to 10 seconds, a
    // missing one counts as 2, and 0 is taken as it is, which gives the pauses 10, 2 and 0.
    http.route("GET", "/v1/me/playlists",
               QList<test::HttpReply>{
                   test::HttpReply::json("{}", 429).with_header("Retry-After", "30"), test::HttpReply::json("{}", 429),
                   test::HttpReply::json("{}", 429).with_header("Retry-After", "0"),
                   test::HttpReply::json(json_text(QJsonObject{{"items", items}, {"next", QJsonValue()}}))});
    PlaylistsAnswer a = answers.list(src.my_playlists());
    EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    EXPECT_EQ(a.note, "mine:2");
    ASSERT_EQ(a.found.size(), 2);
    EXPECT_EQ(a.found[0].total, 12) << "items wins over tracks";
    EXPECT_EQ(clock.taken(), (QList<double>{10, 2, 0}));
    EXPECT_EQ(refreshes.load(), 1) << "one refresh serves every try";

    // The own list is served from memory; a fresh token is reused until 60 s before its end.
    a = answers.list(src.my_playlists());
    EXPECT_EQ(a.note, "mine:2");
    EXPECT_EQ(http.requests("GET", "/v1/me/playlists").size(), 4);
    http.route("GET", "/v1/playlists/p1", test::HttpReply::json(R"({"name":"Mine","owner":{"display_name":"DJ"}})"));
    // At start + 539 the token has 61 seconds left and is reused. At start + 540 it has 60 left,
    // and the next request fetches a new one.
    clock.t = start + 600 - 61;
    (void)answers.tracks(src.open_playlist(Playlist{"spotify", "p1", {}, {}, 0, {}, {}, {}}));
    EXPECT_EQ(refreshes.load(), 1);
    clock.t = start + 600 - 60;
    http.route("GET", "/v1/playlists/p1/items", test::HttpReply::json(R"({"items":[]})"));
    (void)answers.tracks(src.open_playlist(Playlist{"spotify", "p1", {}, {}, 0, {}, {}, {}}));
    EXPECT_EQ(refreshes.load(), 2) << "60 s or less left: refreshed";
    EXPECT_EQ(http.requests("GET", "/v1/playlists/p1").front().query("fields"),
              "id,name,owner(display_name,id),items(total),tracks(total),external_urls");

    struct Case {
        QList<test::HttpReply> replies;
        QString text;
    };
    // A single 429 reply is given to each try until they run out, and a second 401 in a row is
    // reported and not retried again. The last row links its next page to another host; following
    // it would send the access token there, so the reading ends with an error.
    const std::vector<Case> cases = {
        {{test::HttpReply::json("{}", 403)},
         "ספוטיפיי לא מאפשר לקרוא את הפלייליסט הזה — רק פלייליסטים שלך. טיפ: העתק את השירים לפלייליסט משלך בספוטיפיי"},
        {{test::HttpReply::json("{}", 404)}, "הפלייליסט לא נמצא בספוטיפיי"},
        {{test::HttpReply::json("{}", 401), test::HttpReply::json("{}", 401)}, "ספוטיפיי החזיר שגיאה 401"},
        {{test::HttpReply::json("{}", 429).with_header("Retry-After", "1")}, "ספוטיפיי החזיר שגיאה 429"},
        {{test::HttpReply::json("{}", 500)}, "ספוטיפיי החזיר שגיאה 500"},
        {{test::HttpReply::json(
             json_text(QJsonObject{{"items", QJsonArray()}, {"next", "http://evil.example/steal"}}))},
         "ספוטיפיי החזיר כתובת של שרת אחר"},
    };
    // A new id for each row, so no row can be served from what an earlier one left in the cache.
    int n = 10;
    for (const Case &c : cases) {
        const QString pid = QStringLiteral("q%1").arg(++n);
        http.route("GET", "/v1/playlists/" + pid + "/items", c.replies);
        const TracksAnswer t = answers.tracks(src.open_playlist(Playlist{"spotify", pid, "named", {}, 0, {}, {}, {}}));
        EXPECT_EQ(t.error, c.text);
    }

    // A 401 on the first try drops the token and tries once more with a fresh one.
    const int before = refreshes.load();
    // The song may sit under "item" or under "track". The episode is no song and is left out, a
    // null among the artists is skipped so that "A, B" remains, and a song without artists gets an
    // empty artist.
    http.route(
        "GET", "/v1/playlists/ok/items",
        QList<test::HttpReply>{
            test::HttpReply::json("{}", 401),
            test::HttpReply::json(
                R"({"items":[{"item":{"type":"episode","name":"E"}},{"track":{"name":"T","artists":[{"name":"A"},null,{"name":"B"}]}},{"item":{"name":"N"}}]})")});
    const TracksAnswer ok = answers.tracks(src.open_playlist(Playlist{"spotify", "ok", "named", {}, 0, {}, {}, {}}));
    EXPECT_EQ(ok.songs, (Songs{{"A, B", "T"}, {"", "N"}}));
    EXPECT_EQ(refreshes.load(), before + 1);

    // A refused refresh token: the expired text, and nothing changes.
    settings.set("sp_refresh_token", "STALE");
    // Signing out forgets the access token in memory, so the next request has to refresh. It also
    // clears the stored refresh token, which is why the stale one is stored again afterwards.
    src.logout();
    settings.set("sp_refresh_token", "STALE");
    EXPECT_EQ(answers.list(src.my_playlists()).error, "החיבור לספוטיפיי פג — התחבר שוב ב'ספוטיפיי: חיבור…'");
    // A refused refresh does not erase the stored token; the DJ is told to sign in again.
    EXPECT_EQ(settings.get("sp_refresh_token").to_string(), "STALE");
    EXPECT_EQ(answers.list(src.search_style("techno")).error, "בספוטיפיי אפשר רק את הפלייליסטים שלך");
}

TEST_F(SpotifyFix, SignOutNeverWaitsForARefreshUnderWay) {
    connect_account();
    test::HttpHold hold;
    // The held reply also brings a new refresh token. Storing it on arrival would undo the
    // sign-out.
    http.route("POST", "/api/token",
               test::HttpReply::json(R"({"access_token":"AT","refresh_token":"RT2"})").held_until(hold));
    http.route("GET", "/v1/me", test::HttpReply::json(R"({"id":"me"})"));
    const int no = src.my_playlists();
    // Waits until the token request has reached the server, so the sign-out really falls into the
    // middle of a refresh.
    ASSERT_TRUE(http.wait_for_requests(1));
    QElapsedTimer t;
    t.start();
    src.logout();
    EXPECT_LT(t.elapsed(), 20000) << "the refresh is held for a minute";
    // Released only after the sign-out, so the reply arrives when the account is already
    // disconnected. The waiting request then has to end with the not-connected text.
    hold.release();
    EXPECT_FALSE(src.configured());
    EXPECT_EQ(answers.list(no).error, "ספוטיפיי עוד לא מחובר — תפריט האייקון ← 'ספוטיפיי: חיבור…'");
    EXPECT_EQ(settings.get("sp_refresh_token").to_string(), "") << "the refresh's new token is dropped";
    // The client id survives a sign-out, so the DJ can sign in again without typing it.
    EXPECT_EQ(settings.get("sp_client_id").to_string(), "client-0123456789abcdef");
}

TEST_F(DeezerFix, RequestNumbersRiseAcrossSources) {
    // This source has no key, so its search sends no request, but it takes a number from the same
    // count all the same.
    YouTubeSource yt(&settings);
    http.route("GET", "/search/playlist", test::HttpReply::json(R"({"data":[]})"));
    const int a = src.search_style("x");
    const int b = yt.search_style("x");
    const int c = src.search_style("x");
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    (void)answers.list(c);
}

TEST_F(DeezerFix, DestroyingASourceStopsItsWaits) {
    // Not released in this test, so a destructor that waited for the reply would go past the bound
    // below.
    test::HttpHold hold;
    http.route("GET", "/playlist/*", test::HttpReply::json("{}").held_until(hold));
    // A source of its own and not the fixture's, because it has to be destroyed in the middle of
    // the test.
    auto early = std::make_unique<DeezerSource>(&settings);
    early->set_api(http.url().toString());
    (void)early->open_playlist(Playlist{"deezer", "1", {}, {}, 0, {}, {}, {}});
    // Makes sure the worker is inside the request before the source goes away; otherwise the test
    // could pass without anything to interrupt.
    ASSERT_TRUE(http.wait_for_requests(1));
    QElapsedTimer t;
    t.start();
    early.reset();
    EXPECT_LT(t.elapsed(), 20000) << "the answer is held for a minute";
}
