// The duplicate finder over a generated home of about 500 audio files: exact copies, the same song
// in other formats and bit rates, remixes that are no duplicates, links, songs in Traktor. Finds
// the groups, moves the marked copies, puts them back byte for byte, and deletes for good.
#include "dup_fixture.h"

#include <cstdio>

using namespace velmora;
using namespace velmora::dupes::duplicates;
using namespace velmora::duptest;

namespace {

constexpr int SONG_COUNT = 8;

class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(h(QStringLiteral("Desktop")));
        // Unique songs, many of one size; pairs that share size and both samples but differ in
        // the middle.
        for (int i = 0; i < 440; ++i) {
            const QString p = h(QStringLiteral("Music/Crate %1/track %2.mp3").arg(i % 20).arg(i));
            write_file(p, bytes_of(1000 + i, 1500 + (i % 60) * 13));
            tracks.push_back(track(p, QStringLiteral("Unique %1").arg(i)));
        }
        for (int i = 0; i < 10; ++i) {
            QByteArray a = bytes_of(5000 + i, 600000), b = a;
            b[300000] = char(b[300000] ^ 1);
            for (const auto &[side, bytes] : {std::pair{'a', a}, std::pair{'b', b}}) {
                const QString p = h(QStringLiteral("Music/Long/long %1%2.mp3").arg(i).arg(side));
                write_file(p, bytes);
                tracks.push_back(track(p, QStringLiteral("Long %1%2").arg(i).arg(side)));
            }
        }
        for (int k = 0; k < SONG_COUNT; ++k) {
            const double len = 2.0 + k * 0.25;
            const int freq = 300 + k * 40;
            const QString name = QStringLiteral("Artist %1 - Song %1").arg(k);
            const auto add = [&](const QString &rel, const QString &from, int quality) {
                put(from, h(rel));
                tracks.push_back(track(h(rel), name, 0, quality));
            };
            add(QStringLiteral("Music/MP3/Song %1.mp3").arg(k), mp3(len, freq, 320), 320);
            add(QStringLiteral("Music/Lossless/Song %1.wav").arg(k), wav(len, freq), 100000);
            add(QStringLiteral("Downloads/Song %1.mp3").arg(k), mp3(len, freq, 128), 128);
            add(QStringLiteral("Music/Old/Song %1.mp3").arg(k), mp3(len, freq, 320), 320);
            add(QStringLiteral("Music/Copies/Song %1 (1).mp3").arg(k), mp3(len, freq, 320), 320);
            add(QStringLiteral("Music/Remix/Song %1.wav").arg(k), wav(len + 6, freq), 100000);
        }
        // Two more names of existing songs: never copies of them.
        ASSERT_TRUE(
            QFile::link(h(QStringLiteral("Music/MP3/Song 0.mp3")), h(QStringLiteral("Music/Links/Song 0 link.mp3"))) ||
            (QDir().mkpath(h(QStringLiteral("Music/Links"))) &&
             QFile::link(h(QStringLiteral("Music/MP3/Song 0.mp3")), h(QStringLiteral("Music/Links/Song 0 link.mp3")))));
        tracks.push_back(track(h(QStringLiteral("Music/Links/Song 0 link.mp3")), QStringLiteral("Artist 0 - Song 0")));
        QDir().mkpath(h(QStringLiteral("Music/Hard")));
        ASSERT_EQ(::link(QFile::encodeName(h(QStringLiteral("Music/MP3/Song 1.mp3"))).constData(),
                         QFile::encodeName(h(QStringLiteral("Music/Hard/Song 1.mp3"))).constData()),
                  0);
        tracks.push_back(track(h(QStringLiteral("Music/Hard/Song 1.mp3")), QStringLiteral("Artist 1 - Song 1")));
        traktor = {h(QStringLiteral("Music/MP3/Song 2.mp3")), h(QStringLiteral("Music/MP3/Song 4.mp3")),
                   h(QStringLiteral("Music/Copies/Song 4 (1).mp3"))};
    }
    QString h(const QString &rel) const { return QDir::homePath() + QLatin1Char('/') + rel; }

    test::TempHome home;
    std::vector<library::TrackPtr> tracks;
    QStringList traktor;
};

QStringList marked(const std::vector<Group> &groups) {
    QStringList out;
    for (const Group &g : groups)
        if (g.kind != QLatin1String("kept"))
            for (const CopyPtr &c : g.copies)
                if (c->move && c->movable() && !out.contains(c->path))
                    out << c->path;
    return out;
}

} // namespace

TEST_F(Tree, FindsMovesPutsBackAndDeletes) {
    ASSERT_GE(tracks.size(), 500u);
    const std::vector<Group> groups = find(source(tracks, traktor), {}, {});
    std::map<QString, int> kinds;
    for (const Group &g : groups)
        ++kinds[g.kind];
    std::printf("[ tree     ] %zu songs: %d exact groups, %d suspect groups, %d left alone\n", tracks.size(),
                kinds["exact"], kinds["suspect"], kinds["kept"]);
    EXPECT_EQ(kinds["exact"], SONG_COUNT - 1);
    EXPECT_EQ(kinds["suspect"], SONG_COUNT - 1);
    EXPECT_EQ(kinds["kept"], 2);

    const auto group_of = [&](const QString &kind, const QString &title) -> const Group * {
        for (const Group &g : groups)
            if (g.kind == kind && g.title == title)
                return &g;
        return nullptr;
    };
    const auto rel = [&](const Group *g) {
        QStringList out;
        for (const CopyPtr &c : g->copies)
            out << QDir::home().relativeFilePath(c->path) + (c->move ? QStringLiteral(" →") : QString());
        return out;
    };
    // Exact copies: the copy without a copy mark and older stays; links are no copies.
    const Group *e0 = group_of(QStringLiteral("exact"), QStringLiteral("Artist 0 - Song 0"));
    ASSERT_TRUE(e0);
    EXPECT_EQ(rel(e0), (QStringList{QStringLiteral("Music/MP3/Song 0.mp3"), QStringLiteral("Music/Old/Song 0.mp3 →"),
                                    QStringLiteral("Music/Copies/Song 0 (1).mp3 →")}));
    // Suspects: best quality first, the download last, the remix (6 s longer) not among them.
    const Group *s3 = group_of(QStringLiteral("suspect"), QStringLiteral("Artist 3 - Song 3"));
    ASSERT_TRUE(s3);
    EXPECT_EQ(rel(s3), (QStringList{QStringLiteral("Music/Lossless/Song 3.wav"), QStringLiteral("Music/MP3/Song 3.mp3"),
                                    QStringLiteral("Downloads/Song 3.mp3")}));
    // The copy in Traktor stays, whatever its rank otherwise.
    const Group *e2 = group_of(QStringLiteral("exact"), QStringLiteral("Artist 2 - Song 2"));
    const Group *s2 = group_of(QStringLiteral("suspect"), QStringLiteral("Artist 2 - Song 2"));
    ASSERT_TRUE(e2 && s2);
    EXPECT_EQ(e2->copies[0]->path, h(QStringLiteral("Music/MP3/Song 2.mp3")));
    EXPECT_EQ(s2->copies[0]->path, h(QStringLiteral("Music/MP3/Song 2.mp3")));
    ASSERT_TRUE(group_of(QStringLiteral("kept"), QStringLiteral("Artist 4 - Song 4")));

    const QStringList paths = marked(groups);
    EXPECT_EQ(paths.size(), 2 * (SONG_COUNT - 1));
    const auto before = tree(QDir::homePath());

    // Move: one run folder in the home's review folder, the folders kept, the manifest exact.
    const MoveResult m = move(paths);
    ASSERT_EQ(m.runs.size(), 1u);
    EXPECT_EQ(m.moved, paths);
    EXPECT_TRUE(m.failed.empty());
    const QString run = m.runs[0];
    const auto records = read_manifest(run + QLatin1Char('/') + MANIFEST);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), std::size_t(paths.size()));
    for (std::size_t i = 0; i < records->size(); ++i) {
        EXPECT_EQ((*records)[i].from, paths[int(i)]);
        EXPECT_EQ((*records)[i].to, run + QLatin1Char('/') + QDir::home().relativeFilePath(paths[int(i)]));
        EXPECT_EQ(before.value(QDir::home().relativeFilePath(paths[int(i)])),
                  tree(run).value(QDir::home().relativeFilePath(paths[int(i)])));
    }
    EXPECT_EQ(read_file(run + QLatin1Char('/') + MANIFEST), manifest_text(*records));
    EXPECT_EQ(tree(run).size(), std::size_t(paths.size()) + 1);
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].files, paths.size());

    // Undo: every file back, byte for byte; the review folder and its shortcut gone.
    const UndoResult u = undo(run);
    EXPECT_EQ(u.restored, paths);
    EXPECT_TRUE(u.failed.empty() && u.left.isEmpty());
    EXPECT_EQ(tree(QDir::homePath()), before);
    EXPECT_FALSE(QFileInfo::exists(h(REVIEW_DIR_NAME)));

    // Delete for good: exactly the moved copies are gone.
    const MoveResult m2 = move(paths);
    const QString trash = home.path() + QStringLiteral("/trash");
    ASSERT_TRUE(delete_run(m2.runs.value(0), [&](const QString &p) { return QDir().rename(p, trash); }));
    auto expected = before;
    for (const QString &p : paths)
        expected.remove(QDir::home().relativeFilePath(p));
    EXPECT_EQ(tree(QDir::homePath()), expected);
    std::printf("[ tree     ] moved %lld, put back %lld, deleted for good %lld\n", qlonglong(m.moved.size()),
                qlonglong(u.restored.size()), qlonglong(m2.moved.size()));
}
