// The word index answers exactly what a plain scan of every search text answers.
#include "qt_print.h"
#include "library_fixture.h"
#include "search/search.h"
#include "search/wordindex.h"
#include "text/textutil.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

std::vector<int> positions(const search::TrackList &all, const search::TrackList &found)
{
    std::vector<int> out;
    for (const auto &t : found)
        out.push_back(int(std::find(all.begin(), all.end(), t) - all.begin()));
    return out;
}

TEST(WordIndex, SameHitsAsAPlainScan)
{
    auto snap = std::make_shared<library::Snapshot>();
    snap->version = 1;
    snap->tracks = songs({
        {"/m/Avicii - Levels.mp3", "Levels", "Avicii"},
        {"/m/Lovx Dove.mp3", "Lovx Dove", "Grove"},              // every run of "love", never the word
        {"/m/Lovely Day.mp3", "Lovely Day", "Bill Withers"},
        {"/m/עומר אדם - שני משוגעים.mp3", "שני משוגעים", "עומר אדם"},
        {"/m/Track 527.mp3", "Night 527", "Aaa Aaaa"},             // runs repeated inside one text
        {"/m/5275.mp3", "", ""},
        {"/m/Café Del Mar.flac", "Café del Mar", "Energy 52"},
        {"/m/🎧 Headphones 🎧x.mp3", "🎧x", "Emoji"},              // surrogate pairs inside runs
        {"/m/a b.mp3", "a b", "ab"},
        {"/m/no tags.mp3", "", ""},
    });
    const search::WordIndex index(snap);
    const char *queries[] = {
        "love",        // runs present in songs that lack the word
        "lov",         // exactly one run: no test of the text needed
        "ove dove",    //
        "527",         // a run repeated in one text, and a longer number holding it
        "5275",        //
        "52 energy",   // one short word beside a long one
        "a",           // only short words: the letters' signature
        "a b",         //
        "ab",          //
        "b ab",        //
        "משוגעים",     // Hebrew
        "עומר אדם",    //
        "café",        //
        "cafe",        // no such text (accents are kept)
        "🎧x",          //
        "🎧",           //
        "x🎧",          //
        "levels zzz",  // one word no text holds
        "qqq",         // a run no text holds
        "s l",         // across the space between words: two words, each anywhere
        "ls a",        //
        "levelsavicii", // runs of both words, but not in one piece
    };
    for (const char *q : queries) {
        SCOPED_TRACE(q);
        const QStringList words = textutil::normalize(QString::fromUtf8(q)).split(u' ', Qt::SkipEmptyParts);
        EXPECT_EQ(index.find(words), positions(snap->tracks, search::Searcher::_match(snap->tracks, words)));
    }
}

// The first n hits in song order, equal songs by position: over a library big enough that common
// words are found by walking the song order rather than by testing every candidate.
TEST(WordIndex, FirstHitsInSongOrder)
{
    const char *words[] = {"love", "night", "lovely", "gold", "ab", "לילה"};
    std::vector<Song> list;
    for (int i = 0; i < 6000; ++i) {
        const QString title = QString::fromUtf8(words[i % 6]) + u' ' + QString::fromUtf8(words[(i / 6) % 6]);
        // Few distinct names and play counts: many songs share their whole key.
        list.push_back({QStringLiteral("/m/%1/%2.mp3").arg(i).arg(title), title, QStringLiteral("Artist %1").arg(i % 3),
                        i % 4, 0, {}, {}, library::Source::Local, i % 5 ? 320 : 128});
    }
    auto snap = std::make_shared<library::Snapshot>();
    snap->version = 1;
    snap->tracks = songs(list);
    const search::WordIndex index(snap);
    const char *queries[] = {"lov", "love", "ove night", "night", "ab", "gold artist", "לילה", "zzz", "1"};
    for (const char *q : queries) {
        for (std::size_t n : {std::size_t(1), std::size_t(3), std::size_t(100), std::size_t(7000)}) {
            SCOPED_TRACE(QStringLiteral("%1, first %2").arg(QString::fromUtf8(q)).arg(n).toStdString());
            const QStringList qw = textutil::normalize(QString::fromUtf8(q)).split(u' ', Qt::SkipEmptyParts);
            std::vector<int> expected = positions(snap->tracks, search::Searcher::_match(snap->tracks, qw));
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return search::sorts_before(*snap->tracks[std::size_t(a)], *snap->tracks[std::size_t(b)]);
            });
            expected.resize(std::min(n, expected.size()));
            EXPECT_EQ(index.first(qw, n), expected);
        }
    }
}

TEST(WordIndex, EmptyLibraryAndEmptyTexts)
{
    auto snap = std::make_shared<library::Snapshot>();
    EXPECT_TRUE(search::WordIndex(snap).find({"love"}).empty());
    EXPECT_TRUE(search::WordIndex(snap).find({"a"}).empty());
    EXPECT_TRUE(search::WordIndex(snap).find({}).empty());
}

} // namespace
