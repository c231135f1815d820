// The word index answers exactly what a plain scan of every search text answers.
#include "qt_print.h"
#include "library_fixture.h"
#include "search/search.h"
#include "search/wordindex.h"
#include "test_env.h"
#include "text/textutil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

std::vector<int> positions(const search::TrackList &all, const search::TrackList &found) {
    std::vector<int> out;
    for (const auto &t : found)
        out.push_back(int(std::find(all.begin(), all.end(), t) - all.begin()));
    return out;
}

TEST(WordIndex, SameHitsAsAPlainScan) {
    auto snap = std::make_shared<library::Snapshot>();
    snap->version = 1;
    snap->tracks = songs({
        {"/m/Avicii - Levels.mp3", "Levels", "Avicii"},
        {"/m/Lovx Dove.mp3", "Lovx Dove", "Grove"}, // every run of "love", never the word
        {"/m/Lovely Day.mp3", "Lovely Day", "Bill Withers"},
        {"/m/עומר אדם - שני משוגעים.mp3", "שני משוגעים", "עומר אדם"},
        {"/m/Track 527.mp3", "Night 527", "Aaa Aaaa"}, // runs repeated inside one text
        {"/m/5275.mp3", "", ""},
        {"/m/Café Del Mar.flac", "Café del Mar", "Energy 52"},
        {"/m/🎧 Headphones 🎧x.mp3", "🎧x", "Emoji"}, // surrogate pairs inside runs
        {"/m/a b.mp3", "a b", "ab"},
        {"/m/no tags.mp3", "", ""},
    });
    const search::WordIndex index(snap);
    const char *queries[] = {
        "love",         // runs present in songs that lack the word
        "lov",          // exactly one run: no test of the text needed
        "ove dove",     //
        "527",          // a run repeated in one text, and a longer number holding it
        "5275",         //
        "52 energy",    // one short word beside a long one
        "a",            // only short words: the letters' signature
        "a b",          //
        "ab",           //
        "b ab",         //
        "משוגעים",      // Hebrew
        "עומר אדם",     //
        "café",         //
        "cafe",         // no such text (accents are kept)
        "🎧x",           //
        "🎧",            //
        "x🎧",           //
        "levels zzz",   // one word no text holds
        "qqq",          // a run no text holds
        "s l",          // across the space between words: two words, each anywhere
        "ls a",         //
        "levelsavicii", // runs of both words, but not in one piece
    };
    for (const char *q : queries) {
        SCOPED_TRACE(q);
        const QStringList words = text::normalize(QString::fromUtf8(q)).split(u' ', Qt::SkipEmptyParts);
        EXPECT_EQ(index.find(words), positions(snap->tracks, search::Searcher::_match(snap->tracks, words)));
    }
}

// The first n hits in song order, equal songs by position: over a library big enough that common
// words are found by walking the song order rather than by testing every candidate.
TEST(WordIndex, FirstHitsInSongOrder) {
    const char *words[] = {"love", "night", "lovely", "gold", "ab", "לילה"};
    std::vector<Song> list;
    for (int i = 0; i < 6000; ++i) {
        const QString title = QString::fromUtf8(words[i % 6]) + u' ' + QString::fromUtf8(words[(i / 6) % 6]);
        // Few distinct names and play counts: many songs share their whole key.
        list.push_back({QStringLiteral("/m/%1/%2.mp3").arg(i).arg(title),
                        title,
                        QStringLiteral("Artist %1").arg(i % 3),
                        i % 4,
                        0,
                        {},
                        {},
                        library::Source::Local,
                        i % 5 ? 320 : 128});
    }
    auto snap = std::make_shared<library::Snapshot>();
    snap->version = 1;
    snap->tracks = songs(list);
    const search::WordIndex index(snap);
    const char *queries[] = {"lov", "love", "ove night", "night", "ab", "gold artist", "לילה", "zzz", "1"};
    for (const char *q : queries) {
        for (std::size_t n : {std::size_t(1), std::size_t(3), std::size_t(100), std::size_t(7000)}) {
            SCOPED_TRACE(QStringLiteral("%1, first %2").arg(QString::fromUtf8(q)).arg(n).toStdString());
            const QStringList qw = text::normalize(QString::fromUtf8(q)).split(u' ', Qt::SkipEmptyParts);
            std::vector<int> expected = positions(snap->tracks, search::Searcher::_match(snap->tracks, qw));
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return search::sorts_before(*snap->tracks[std::size_t(a)], *snap->tracks[std::size_t(b)]);
            });
            expected.resize(std::min(n, expected.size()));
            EXPECT_EQ(index.first(qw, n), expected);
        }
    }
}

// The index of a snapshot whose tracks come again in another order, made from the last one without
// a look at the texts, answers every query as one made anew from the new list: its runs held by
// most texts and by a few, the song order and its equal keys.
TEST(WordIndex, ReorderedAnswersAsOneMadeAnew) {
    const char *words[] = {"love", "night", "lovely", "gold", "ab", "לילה"};
    std::vector<Song> list;
    for (int i = 0; i < 3000; ++i) {
        const QString title = QString::fromUtf8(words[i % 6]) + u' ' + QString::fromUtf8(words[(i / 6) % 6]);
        list.push_back({QStringLiteral("/m/%1/%2.mp3").arg(i).arg(title), title,
                        i % 97 ? QStringLiteral("Artist %1").arg(i % 3) : QStringLiteral("Rare %1").arg(i), i % 4});
    }
    const search::TrackList tracks = songs(list);
    // A new place for every track.
    std::vector<quint32> order(tracks.size());
    for (quint32 i = 0; i < order.size(); ++i)
        order[i] = (i * 1237) % quint32(order.size()); // 1237 is prime to 3000: each place once
    search::TrackList moved;
    for (const quint32 f : order)
        moved.push_back(tracks[f]);

    const search::WordIndex last(tracks);
    const auto made = std::dynamic_pointer_cast<const search::WordIndex>(last.reordered(order));
    ASSERT_NE(made, nullptr);
    const search::WordIndex fresh(moved);
    EXPECT_EQ(made->rank, fresh.rank);
    EXPECT_EQ(made->song_order, fresh.song_order);
    for (const char *q : {"lov", "love", "ove night", "night", "ab", "gold artist", "rare", "rare 9", "לילה", "zzz"}) {
        SCOPED_TRACE(q);
        const QStringList qw = text::normalize(QString::fromUtf8(q)).split(u' ', Qt::SkipEmptyParts);
        EXPECT_EQ(made->find(qw), fresh.find(qw));
        EXPECT_EQ(made->first(qw, 50), fresh.first(qw, 50));
    }
    EXPECT_EQ(last.reordered(std::vector<quint32>(5, 0)), nullptr) << "another number of tracks";
}

TEST(WordIndex, EmptyLibraryAndEmptyTexts) {
    auto snap = std::make_shared<library::Snapshot>();
    EXPECT_TRUE(search::WordIndex(snap).find({"love"}).empty());
    EXPECT_TRUE(search::WordIndex(snap).find({"a"}).empty());
    EXPECT_TRUE(search::WordIndex(snap).find({}).empty());
}

// The library makes the word index of each snapshot on the thread that rebuilds (its worker),
// before it publishes it: the first search in a new snapshot finds it made and answers what an
// index made at that search answers.
TEST(WordIndex, LibraryMakesItBeforePublishing) {
    TempHome home;
    const QString music = home.path() + "/Music";
    QDir().mkpath(music);
    library::Library lib;
    lib.tag_reader = [](const QString &path) {
        library::TagMap tags;
        const QString name = QFileInfo(path).completeBaseName();
        tags.title = name.section(u'-', 1).trimmed();
        tags.artist = name.section(u'-', 0, 0).trimmed();
        return tags;
    };
    lib.roots_provider = [&] { return QStringList{music}; };
    const QStringList files{"Avicii - Levels",        "Avicii - Wake Me Up",      "Omer Adam - Tel Aviv",
                            "עומר אדם - שני משוגעים", "Levels Bootleg - Someone", "Deep House - Night Drive"};
    for (const QString &n : files) {
        QFile f(music + "/" + n + ".mp3");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    search::Searcher searcher(lib);
    // Without the library's index: what the searcher answers from one made at the search.
    search::Searcher own([&lib] {
        auto copy = std::make_shared<library::Snapshot>(*lib.snapshot());
        copy->index.reset();
        return library::SnapshotPtr(copy);
    });
    const QStringList queries{"levels", "avicii wake", "tel", "משוג", "ni", "night d", "lveles", "nothing at all"};

    lib.start(); // on the worker: publishes the cache, then scans and publishes again
    lib.wait_for_refresh();
    lib.wait_for_scans();
    const library::SnapshotPtr snap = lib.snapshot();
    ASSERT_EQ(snap->tracks.size(), std::size_t(files.size()));
    ASSERT_NE(dynamic_cast<const search::WordIndex *>(snap->index.get()), nullptr);
    for (const QString &q : queries)
        EXPECT_EQ(test::names(searcher.search(q)), test::names(own.search(q))) << qPrintable(q);
    EXPECT_EQ(searcher.own_indexes(), 0u) << "the searcher made an index the library had made";
    EXPECT_GT(own.own_indexes(), 0u);

    // An unchanged rebuild publishes the same tracks with the same index.
    lib.rebuild();
    EXPECT_EQ(lib.snapshot()->index, snap->index);
    EXPECT_GT(lib.snapshot()->version, snap->version);

    // A song more: a new index with it.
    QFile f(music + "/Avicii - Hey Brother.mp3");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    lib.add_files({f.fileName()});
    EXPECT_NE(lib.snapshot()->index, snap->index);
    EXPECT_EQ(test::names(searcher.search("brother")), QStringList{"Avicii - Hey Brother"});
    EXPECT_EQ(searcher.own_indexes(), 0u);
}

} // namespace
