// The Israeli-set store and its neighbours: the store file, the sync clock, the look-up's counting,
// merging and ranking, the shipped pairs and the index of the DJ's songs.
#include "online/djsets.h"

#include "core/settings.h"
#include "library/db.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using online::djsets::IsraeliSets;

namespace {

struct Store {
    QTemporaryDir dir;
    core::settings::Settings settings{dir.filePath("settings.json")};
    double clock = 1'700'000'000.0;
    std::unique_ptr<IsraeliSets> sets;
    QTemporaryDir bundle_dir;

    Store() {
        online::djsets::set_bundle_for_test(bundle_dir.filePath("none.json"));
        sets = std::make_unique<IsraeliSets>(dir.path(), &settings);
        sets->set_clock([this] { return clock; });
    }
    ~Store() { online::djsets::set_bundle_for_test({}); }

    void video(const QString &vid, const QString &dj, const QString &title, const QString &published,
               const QStringList &tracks, qint64 seconds = 3600) {
        library::Db db(sets->db_path());
        QJsonArray list;
        for (const QString &t : tracks)
            list.append(t);
        library::Statement(db.handle(), "INSERT OR REPLACE INTO videos VALUES (?,?,?,?,?,?,?,?,?)")
            .bind(1, vid)
            .bind(2, "chan")
            .bind(3, dj)
            .bind(4, title)
            .bind(5, published)
            .bind(6, seconds)
            .bind(7, tracks.isEmpty() ? QStringLiteral("[]")
                                      : QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)))
            .bind(8, tracks.isEmpty() ? QString() : QStringLiteral("description"))
            .bind(9, clock)
            .run();
    }
    void bundle(const QByteArray &json) {
        QFile f(bundle_dir.filePath("pairs.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        f.close();
        online::djsets::set_bundle_for_test(f.fileName());
    }
};

QStringList names(const online::world::Rows &rows) {
    QStringList out;
    for (const online::world::Row &r : rows)
        out << r.name;
    return out;
}

TEST(DjsetsStore, NewStoreAndOlderStore) {
    Store s;
    library::Db db(s.sets->db_path());
    library::Statement cols(db.handle(), "SELECT name FROM pragma_table_info('videos')");
    QStringList names;
    while (cols.step())
        names << cols.text(0);
    EXPECT_EQ(names,
              QStringList({"vid", "channel", "dj", "title", "published", "seconds", "tracks", "src", "fetched"}));

    // A store made before the read time existed: the first opening stamps every row with its time.
    QTemporaryDir old;
    {
        library::Db o(QDir(old.path()).filePath("djsets.db"));
        o.exec("CREATE TABLE videos (vid TEXT PRIMARY KEY, channel TEXT, dj TEXT, title TEXT, published TEXT, "
               "seconds INTEGER, tracks TEXT, src TEXT)");
        o.exec("INSERT INTO videos VALUES ('v1','c','d','t','',800,'[]','')");
    }
    core::settings::Settings st(old.filePath("settings.json"));
    IsraeliSets reopened(old.path(), &st);
    library::Db o(reopened.db_path());
    library::Statement fetched(o.handle(), "SELECT fetched FROM videos");
    ASSERT_TRUE(fetched.step());
    EXPECT_FALSE(fetched.is_null(0));
}

// The store names the DJ's songs and sets: its owner's alone, and so are the files SQLite keeps
// beside it while it writes.
TEST(DjsetsStore, TheStoreAndItsJournalsAreTheOwnersAlone) {
    Store s;
    EXPECT_EQ(test::mode_of(s.sets->db_path()), 0600u);
    library::Db db(s.sets->db_path());
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO meta VALUES ('k', 'v')");
    EXPECT_EQ(test::mode_of(s.sets->db_path() + "-journal"), 0600u);
    db.exec("ROLLBACK");
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("INSERT INTO meta VALUES ('k', 'v')");
    EXPECT_EQ(test::mode_of(s.sets->db_path() + "-wal"), 0600u);
    EXPECT_EQ(test::mode_of(s.sets->db_path() + "-shm"), 0600u);
}

TEST(DjsetsStore, DamagedStoreIsMovedAside) {
    QTemporaryDir dir;
    QFile f(QDir(dir.path()).filePath("djsets.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    core::settings::Settings st(dir.filePath("settings.json"));
    IsraeliSets sets(dir.path(), &st);
    EXPECT_TRUE(QFile::exists(sets.db_path() + ".damaged"));
    EXPECT_TRUE(sets.needs_sync());
}

TEST(DjsetsStore, NeedsSyncAndStats) {
    Store s;
    EXPECT_TRUE(s.sets->needs_sync());
    const struct {
        double ago;
        bool due;
    } cases[] = {{7 * 86400.0 - 1, false}, {7 * 86400.0 + 1, true}, {7 * 86400.0, false}, {-86400.0, false}};
    for (const auto &c : cases) {
        library::Db db(s.sets->db_path());
        library::Statement(db.handle(), "INSERT OR REPLACE INTO meta VALUES ('synced', ?)")
            .bind(1, QString::number(s.clock - c.ago, 'f', 6))
            .run();
        EXPECT_EQ(s.sets->needs_sync(), c.due) << c.ago;
    }
    s.video("a", "Dj One", "Set", "2024", {"A - 1", "B - 2"}, 720);
    s.video("b", "Dj One", "Short", "2024", {}, 300);
    s.video("c", "Dj One", "Long", "2024", {}, 4000);
    const auto stats = s.sets->stats();
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats[0].dj, "Dj One");
    EXPECT_EQ(stats[0].videos, 3);
    EXPECT_EQ(stats[0].long_videos, 2);
    EXPECT_EQ(stats[0].with_tracks, 1);
}

TEST(DjsetsLookup, NeighboursCountedAndRanked) {
    Store s;
    s.video("v1", "Dj One", "Set One", "2024-02", {"Alpha - Yam Kachol", "Beta - Shir Chadash", "Gamma - Layla Tov"});
    // The same song written in Hebrew, played twice around one neighbour.
    s.video("v2", "Dj Two", "Set Two", "2024-01",
            {u"בטא - שיר חדש"_qs, "Delta - Boker Or", u"בטא - שיר חדש (Remix)"_qs});
    const online::world::Rows rows = s.sets->lookup("Beta", "Shir Chadash");
    ASSERT_EQ(rows.size(), 3);
    // Delta is after and before once in the Hebrew set: 1 + 0.7 + 0.3; Alpha and Gamma one side each.
    EXPECT_EQ(rows[0].name, "Delta - Boker Or");
    EXPECT_EQ(rows[0].after, 1);
    EXPECT_EQ(rows[0].before, 1);
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_EQ(rows[0].sets, QStringList({"Set Two", "Set Two"}));
    EXPECT_EQ(rows[0].djs, QStringList({"Dj Two"}));
    EXPECT_EQ(rows[1].name, "Gamma - Layla Tov");
    EXPECT_EQ(rows[1].after, 1);
    EXPECT_EQ(rows[2].name, "Alpha - Yam Kachol");
    EXPECT_EQ(rows[2].before, 1);
    // The first of a set has no one before it; the last no one after it.
    EXPECT_EQ(names(s.sets->lookup("Alpha", "Yam Kachol")), QStringList({"Beta - Shir Chadash"}));
    EXPECT_EQ(s.sets->lookup("Gamma", "Layla Tov").front().before, 1);
    // Only generic words in the title key: nothing is looked up.
    EXPECT_TRUE(s.sets->lookup("Beta", "Remix").isEmpty());
}

TEST(DjsetsLookup, SkipsAndMerges) {
    Store s;
    s.video("v1", "Dj One", "S1", "2024-03",
            {"Intro - Guest DJ", "Alpha - Yam Kachol", "Alpha - Yam Kachol (Edit)", "Delta - Boker"});
    s.video("v2", "Dj Two", "S2", "2024-02", {"Alpha - Yam Kachol", "Beta - Shir Chadash"});
    s.video("v3", "Dj One", "S3", "2024-01", {"Alpha - Yam Kachol", u"בטא - שיר חדשים"_qs});
    const online::world::Rows rows = s.sets->lookup("Alpha", "Yam Kachol");
    // The intro is skipped; the version of the song itself never becomes a row, Delta comes through
    // it; the Latin and the Hebrew spelling are one row named in Hebrew.
    ASSERT_EQ(names(rows), QStringList({u"בטא - שיר חדשים"_qs, "Delta - Boker"}));
    EXPECT_EQ(rows[0].after, 2);
    EXPECT_EQ(rows[0].djs, QStringList({"Dj Two", "Dj One"}));
    EXPECT_EQ(rows[0].sets, QStringList({"S2", "S3"}));
    EXPECT_EQ(rows[1].after, 1);
}

TEST(DjsetsLookup, ShippedPairs) {
    Store s;
    s.bundle(R"({"songs": ["Artist One - Title One", "Artist Two - Title Two", "Title Only"],
                 "yt": [[0, 1, 3, 7]], "paste": [[0, 1, 3, 7], [2, 0, 1, 2]]})");
    const online::djsets::SetRows both = online::djsets::bundled({"yt", "paste"});
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0].dj, "#7");
    EXPECT_EQ(both[0].weight, 3);
    EXPECT_TRUE(both[0].title.isEmpty());
    EXPECT_EQ(both[2].songs[0].artist, ""); // no spaced dash: the whole text is the title
    EXPECT_EQ(both[2].songs[0].title, "tl nl");

    online::djsets::BundledSets tester;
    const online::world::Rows rows = tester.lookup("Artist One", "Title One");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, "Artist Two - Title Two");
    EXPECT_EQ(rows[0].after, 6); // listed in both kinds: counted twice
    EXPECT_EQ(rows[0].djs, QStringList({"#7"}));
    EXPECT_TRUE(rows[0].sets.isEmpty());
    EXPECT_EQ(tester.lookup("Artist Two", "Title Two").front().before, 6);
    EXPECT_FALSE(tester.sync_in_background(true, [](int, const QString &) { ADD_FAILURE(); }));

    // The full edition's store adds only the "paste" pairs.
    EXPECT_EQ(s.sets->lookup("Artist One", "Title One").front().after, 3);
}

TEST(DjsetsLookup, DamagedShippedFileGivesNothing) {
    Store s;
    const QByteArray cases[] = {
        R"({"songs": ["A - B"], "yt": [[0, 1, 1, 1]], "paste": []})", // one past the end
        R"({"songs": ["A - B", "C - D"], "yt": [[0, 1, 1]], "paste": []})",
        R"({"songs": ["A - B", 3], "yt": [], "paste": []})",
        R"({"songs": ["A - B", "C - D"], "yt": [[0, 1, 1, 1]]})", // no "paste"
        "not json",
    };
    for (const QByteArray &json : cases) {
        s.bundle(json);
        EXPECT_TRUE(online::djsets::bundled({"yt", "paste"}).empty()) << json.constData();
    }
}

TEST(DjsetsLibrary, IndexAndFind) {
    Store s;
    const auto track = [](const QString &path, const QString &artist, const QString &title,
                          library::Source source = library::Source::Local) {
        auto t = std::make_shared<library::Track>(path);
        t->artist = artist;
        t->title = title;
        t->source = source;
        t->finalize();
        return library::TrackPtr(t);
    };
    const auto split = [](const library::Track &t) { return std::pair{t.artist, t.title}; };
    auto lib = std::make_shared<const std::vector<library::TrackPtr>>(
        std::vector{track("/m/1.mp3", u"עומר אדם"_qs, u"ים כחול"_qs), track("/m/2.mp3", "Other", "Yam Kachol"),
                    track("/m/3.mp3", "X", "Ab")});
    auto tg = std::make_shared<const std::vector<library::TrackPtr>>(
        std::vector{track("tg:1", "Omer Adam", "Yam Kachol (Remix)", library::Source::Telegram)});
    EXPECT_TRUE(s.sets->find_in_library("Omer Adam - Yam Kachol").empty()); // no index yet
    s.sets->index_library({lib, tg}, split);
    const auto found = s.sets->find_in_library("Omer Adam - Yam Kachol");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->path, "/m/1.mp3");
    EXPECT_EQ(found[1]->path, "tg:1");
    EXPECT_TRUE(s.sets->find_in_library("Omer Adam - Remix").empty());

    // New lists within 30 minutes change nothing; after them the index is rebuilt.
    auto lib2 = std::make_shared<const std::vector<library::TrackPtr>>(
        std::vector{track("/m/9.mp3", "Omer Adam", "Yam Kachol")});
    s.clock += 600;
    s.sets->index_library({lib2}, split);
    EXPECT_EQ(s.sets->find_in_library("Omer Adam - Yam Kachol").size(), 2u);
    s.clock += 1300;
    s.sets->index_library({lib2}, split);
    EXPECT_EQ(s.sets->find_in_library("Omer Adam - Yam Kachol").front()->path, "/m/9.mp3");
    s.sets->forget_library();
    EXPECT_TRUE(s.sets->find_in_library("Omer Adam - Yam Kachol").empty());
    s.sets->index_library({lib}, split); // after forgetting: built at once
    EXPECT_EQ(s.sets->find_in_library("Omer Adam - Yam Kachol").size(), 1u);

    // The library publishes another list: the index of the old one goes at once, and never held
    // the old list itself.
    s.sets->forget_library_unless({lib});
    EXPECT_EQ(s.sets->find_in_library("Omer Adam - Yam Kachol").size(), 1u) << "still the library's list";
    std::weak_ptr<const std::vector<library::TrackPtr>> old_list = lib;
    lib.reset();
    EXPECT_TRUE(old_list.expired()) << "the index does not keep the list it was made from";
    s.sets->forget_library_unless({lib2});
    EXPECT_TRUE(s.sets->find_in_library("Omer Adam - Yam Kachol").empty());
}

} // namespace
