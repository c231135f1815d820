// The duplicate finder's records, keep order and search.
#include "dup_fixture.h"

#include "library/places.h"
#include "text/textutil.h"

#include <QCryptographicHash>

using namespace velmora;
using namespace velmora::dupes::duplicates;
using namespace velmora::duptest;

namespace {

// Used below to build path strings for Copy records; the tests in this group write nothing under
// it.
QString home() { return QDir::homePath(); }

// The reports keep the order of the calls, as done count, total and phase name, so a test can
// compare a whole sequence and not just the last value.
struct FindRun {
    std::vector<std::tuple<int, int, QString>> reports;
    std::vector<Group> groups;
};

// The progress callback writes into r by reference, which holds because r outlives the call to
// find. Without a stop argument find receives an empty std::function, so it has to cope with
// having nothing to ask.
FindRun run_find(const Source &s, std::function<bool()> stop = {}) {
    FindRun r;
    r.groups = find(
        s, [&](int d, int t, const QString &p) { r.reports.emplace_back(d, t, p); }, stop);
    return r;
}

} // namespace

TEST(DuplicateSignatures, QuickSignatureReadsHeadAndTailOnly) {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    write_file(small, bytes_of(1, 100));
    // The hash starts with the size as decimal text, followed by the sampled bytes. For this file
    // of 100 bytes that is "100" and then its whole content.
    EXPECT_EQ(
        _quick_sig(small, 100),
        QString::fromLatin1(QCryptographicHash::hash("100" + bytes_of(1, 100), QCryptographicHash::Sha1).toHex()));

    // The byte at offset 262144 of a file of 524289 bytes is read by neither sample; a file of
    // 524288 bytes contributes its head alone.
    for (const qint64 size : {qint64(524288), qint64(524289)}) {
        QByteArray a = bytes_of(2, size), b = a;
        // XOR with a value that is not zero always changes the byte, so the two files are sure to
        // differ at this one offset.
        b[QUICK] = char(b[QUICK] ^ 0x55);
        write_file(dir.filePath(QStringLiteral("a")), a);
        write_file(dir.filePath(QStringLiteral("b")), b);
        // With 524289 bytes the head covers offsets 0 to 262143 and the tail 262145 to 524288,
        // which leaves out just offset 262144. With 524288 bytes the tail would reach that offset,
        // but it is not read at all. Equal quick signatures therefore make two files candidates
        // and do not prove them equal.
        EXPECT_EQ(_quick_sig(dir.filePath(QStringLiteral("a")), size),
                  _quick_sig(dir.filePath(QStringLiteral("b")), size))
            << size;
        // The full signature reads the byte that both samples miss, so it is what settles whether
        // the contents are equal.
        EXPECT_NE(_full_sig(dir.filePath(QStringLiteral("a")), {}), _full_sig(dir.filePath(QStringLiteral("b")), {}));
    }
    // Same head, sizes one byte apart: different quick signatures.
    write_file(dir.filePath(QStringLiteral("c")), bytes_of(3, 300000));
    write_file(dir.filePath(QStringLiteral("d")), bytes_of(3, 300001));
    // Both files are below 524288 bytes, so no tail is sampled. The size text at the start of the
    // hash is what separates them.
    EXPECT_NE(_quick_sig(dir.filePath(QStringLiteral("c")), 300000),
              _quick_sig(dir.filePath(QStringLiteral("d")), 300001));
    // A file that cannot be read raises an error. Returning some signature instead would make all
    // unreadable files of one size look alike.
    EXPECT_THROW(_quick_sig(dir.filePath(QStringLiteral("missing")), 5), FileError);
}

TEST(DuplicateSignatures, FullSignatureAsksStopBeforeEveryChunk) {
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("big"));
    write_file(f, bytes_of(4, 3 * (1 << 20) + 1));
    int asked = 0;
    _full_sig(f, [&] { return ++asked, false; });
    // Five questions fit chunks of 1 MiB: three full ones, one holding the single last byte, and
    // one more question before the read that finds the end.
    EXPECT_EQ(asked, 5);
    // An interrupted read throws and returns no hash, so the digest of half a file cannot be
    // compared as if it were whole.
    EXPECT_THROW(_full_sig(f, [] { return true; }), Interrupted);
    write_file(dir.filePath(QStringLiteral("empty")), {});
    EXPECT_EQ(_full_sig(dir.filePath(QStringLiteral("empty")), {}),
              QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

// One mark is taken from the end and the rest stays, so "Title (1) (2)" keeps its "(1)". A number
// in brackets counts as a mark with one or two digits: "(12)" goes, "(123)" stays. The word copy
// counts without a space before it, as "Photocopy" shows, but not inside brackets.
TEST(DuplicateRecords, NameKeyDropsOneCopyMark) {
    const std::pair<const char *, const char *> cases[] = {
        {"Artist - Title (2)", "Artist - Title"},
        {"Title (1) (2)", "Title (1)"},
        {"Title - Copy", "Title"},
        {"Title copy 3", "Title"},
        {"Title COPY3", "Title"},
        {"Title עותק", "Title"},
        {"Title - עותק 2", "Title"},
        {"Title [1]", "Title"},
        {"Title(12)", "Title"},
        {"Title (123)", "Title (123)"},
        {"Title (copy)", "Title (copy)"},
        {"Title [123]", "Title [123]"},
        {"Photocopy", "Photo"},
    };
    for (const auto &[shown, bare] : cases) {
        // The path is the same in each case, so a matching key can come from the display text
        // alone.
        Copy c{QStringLiteral("/x/whatever.mp3")};
        c.display = QString::fromUtf8(shown);
        // The expected text passes through normalize as well. The table thus pins down which mark
        // is removed, and stays valid if the normalising rules change.
        EXPECT_EQ(_name_key(c), text::normalize(QString::fromUtf8(bare))) << shown;
    }
    // These copies have no display text, so the key comes from the file name without its
    // extension. That is how an mp3 and a wav of one song meet under one key.
    Copy a{QStringLiteral("/m/Song (1).mp3")}, b{QStringLiteral("/m/Song.wav")}, dot{QStringLiteral("/m/.hidden")};
    EXPECT_EQ(_name_key(a), _name_key(b));
    // The leading dot of ".hidden" does not start an extension; otherwise the name would shrink to
    // nothing and all such files would share an empty key.
    EXPECT_EQ(_name_key(dot), text::normalize(QStringLiteral(".hidden")));
}

TEST(DuplicateRecords, KeepOrderRanksAsTheDjExpects) {
    const QStringList downloads = _download_dirs();
    ASSERT_FALSE(downloads.isEmpty());
    EXPECT_EQ(downloads.first(), library::path_key(home() + QStringLiteral("/Downloads")));
    // The key is a tuple compared element by element, and the greater one is the copy to keep. The
    // flag q says whether quality may count, and chosen is a folder key made by _chosen_dir_of.
    const auto keep = [&](const Copy &c, bool q = false, const QString &chosen = {}) {
        return _keep_order(c, downloads, q, chosen);
    };
    // This copy has the rest against it: the Downloads folder, a copy mark, a late date and no
    // plays. It still beats a copy with 50 plays and a playlist, so in_dj outranks them all.
    Copy traktor{home() + QStringLiteral("/Downloads/zzz (1).mp3")};
    traktor.in_dj = true;
    traktor.mtime = 2e9;
    Copy busy{home() + QStringLiteral("/Music/a.mp3")};
    busy.playcount = 50;
    busy.playlists = {QStringLiteral("Set")};
    busy.quality = 100000;
    EXPECT_GT(keep(traktor, true), keep(busy, true));

    Copy mp3{home() + QStringLiteral("/Music/s.mp3")}, wav{home() + QStringLiteral("/Music/s.wav")};
    mp3.quality = 320, mp3.playcount = 5, wav.quality = 100000;
    EXPECT_GT(keep(mp3, true), keep(wav, true)); // play count before quality
    mp3.playcount = 0;
    // With the play counts level at 0, quality decides: 100000 for the wav against 320 for the
    // mp3.
    EXPECT_LT(keep(mp3, true), keep(wav, true));
    EXPECT_EQ(std::get<3>(keep(mp3, false)), 0); // exact copies: quality never counts

    Copy dl{home() + QStringLiteral("/Downloads old/x.mp3")}, lib{home() + QStringLiteral("/Music/x.mp3")};
    // The copy in the downloads folder gets the earlier date, which would win on age, so its loss
    // shows that the folder is compared before the date.
    dl.mtime = 1, lib.mtime = 9;
    EXPECT_LT(keep(dl), keep(lib)); // "Downloads old" begins with the Downloads folder's key
    const QString chosen = _chosen_dir_of(home() + QStringLiteral("/Music/"));
    // A trailing slash makes no difference to the key. Without that, the same folder picked in two
    // ways would not match itself.
    EXPECT_EQ(chosen, _chosen_dir_of(home() + QStringLiteral("/Music")));
    EXPECT_EQ(_chosen_dir_of(QString()), QString());
    Copy sub{home() + QStringLiteral("/Music/House/x.mp3")};
    // Element 4 is false for a file directly in the chosen folder and true for one in its
    // subfolder House. The test is on the file's own folder and not on a path prefix, and true
    // ranks higher when the elements before it are equal.
    EXPECT_FALSE(std::get<4>(keep(lib, false, chosen)));
    EXPECT_TRUE(std::get<4>(keep(sub, false, chosen)));

    Copy plain{home() + QStringLiteral("/M/Song.mp3")}, marked{home() + QStringLiteral("/M/Song (1).mp3")};
    // The unmarked name has the later date and still wins, so a copy mark weighs more than age.
    plain.mtime = 9, marked.mtime = 1;
    EXPECT_GT(keep(plain), keep(marked));
    Copy old{home() + QStringLiteral("/M/a/Song (1).mp3")}, shorter{home() + QStringLiteral("/M/Song (1).mp3")};
    // Both names carry a mark here, so age decides first and the older file wins in spite of its
    // longer path. Once the dates are equal, the shorter path wins.
    old.mtime = 1, shorter.mtime = 2;
    EXPECT_GT(keep(old), keep(shorter));
    shorter.mtime = 1;
    EXPECT_LT(keep(old), keep(shorter));
}

TEST(DuplicateFind, ReportsListProgressEvery200AndSkipsWhatIsNoCopy) {
    QTemporaryDir dir;
    std::vector<library::TrackPtr> tracks;
    for (int i = 0; i < 401; ++i)
        tracks.push_back(track(dir.filePath(QStringLiteral("none-%1.mp3").arg(i))));
    FindRun r = run_find(source(tracks));
    // The reports come at 0, 200 and 400 of 401 tracks, with none at the end. The files do not
    // exist, so no copy is left for a later phase to report on.
    std::vector<std::tuple<int, int, QString>> want = {{0, 401, "list"}, {200, 401, "list"}, {400, 401, "list"}};
    EXPECT_EQ(r.reports, want);
    // An empty track list gives no report at all, not even one with a total of 0.
    EXPECT_TRUE(run_find(source({})).reports.empty());

    // 1023 bytes: never a copy; 1024: a copy. The review folder, and only it, is never listed.
    const QString base = dir.filePath(QStringLiteral("m"));
    const std::pair<QString, qint64> files[] = {
        {base + QStringLiteral("/a/small.mp3"), 1023},
        {base + QStringLiteral("/b/small.mp3"), 1023},
        {base + QStringLiteral("/a/edge.mp3"), 1024},
        {base + QStringLiteral("/b/edge.mp3"), 1024},
        {base + QStringLiteral("/") + REVIEW_DIR_NAME + QStringLiteral("/r/edge.mp3"), 1024},
        {base + QStringLiteral("/x") + REVIEW_DIR_NAME + QStringLiteral("y/edge.mp3"), 1024},
    };
    tracks.clear();
    for (const auto &[p, size] : files) {
        // The seed is the size, so files of equal size get equal bytes and would form a group if
        // nothing held them back.
        write_file(p, bytes_of(int(size), size));
        tracks.push_back(track(p));
    }
    r = run_find(source(tracks));
    ASSERT_EQ(r.groups.size(), 1u);
    // The three are a/edge, b/edge and the one whose folder merely contains the review folder's
    // name. The filter has to compare whole folder names, or that last song would go missing from
    // the search.
    EXPECT_EQ(paths_of(r.groups[0]).size(), 3);
    EXPECT_FALSE(paths_of(r.groups[0]).join(u'|').contains(QLatin1Char('/') + REVIEW_DIR_NAME + QLatin1Char('/')));
}

TEST(DuplicateFind, ExactGroupsKeptGroupsAndLinks) {
    QTemporaryDir dir;
    const QString m = dir.path();
    const QByteArray song = bytes_of(7, 5000);
    const QStringList three = {m + QStringLiteral("/a/Song (1).mp3"), m + QStringLiteral("/b/Song.mp3"),
                               m + QStringLiteral("/c/Song copy.mp3")};
    for (const QString &p : three)
        write_file(p, song);
    // Same size, other bytes: counted in "compare", no full signature, no group.
    write_file(m + QStringLiteral("/d/Other.mp3"), bytes_of(8, 5000));
    // A symbolic and a hard link to one file: the same file, never its copy.
    write_file(m + QStringLiteral("/e/Solo.mp3"), bytes_of(9, 4000));
    ASSERT_TRUE(QFile::link(m + QStringLiteral("/e/Solo.mp3"), m + QStringLiteral("/e/Solo link.mp3")));
    // QFile::link makes a symbolic link on this platform, so the hard link needs the system call.
    ASSERT_EQ(::link(QFile::encodeName(m + QStringLiteral("/e/Solo.mp3")).constData(),
                     QFile::encodeName(m + QStringLiteral("/e/Solo hard.mp3")).constData()),
              0);
    std::vector<library::TrackPtr> tracks;
    for (const QString &p : three)
        tracks.push_back(track(p, QStringLiteral("Song")));
    for (const char *p : {"/d/Other.mp3", "/e/Solo.mp3", "/e/Solo link.mp3", "/e/Solo hard.mp3"})
        tracks.push_back(track(m + QString::fromUtf8(p)));

    struct Case {
        const char *name;
        QStringList traktor;
        QString kind;
        QStringList order;
        std::vector<bool> moves;
    };
    // In the first case the unmarked name leads. In the second the listed copy leads although its
    // name carries a mark. With two listed copies nothing may move, and the group is reported as
    // kept.
    const Case cases[] = {
        {"none in Traktor", {}, "exact", {three[1], three[0], three[2]}, {false, true, true}},
        {"one in Traktor", {three[2]}, "exact", {three[2], three[1], three[0]}, {false, true, true}},
        {"two in Traktor", {three[0], three[2]}, "kept", {three[0], three[2], three[1]}, {false, false, false}},
    };
    for (const Case &c : cases) {
        FindRun r = run_find(source(tracks, c.traktor));
        ASSERT_EQ(r.groups.size(), 1u) << c.name;
        EXPECT_EQ(r.groups[0].kind, c.kind) << c.name;
        EXPECT_EQ(paths_of(r.groups[0]), c.order) << c.name;
        // The entries of moves follow the expected order and not the order in three, so index 0 is
        // the keeper.
        for (std::size_t i = 0; i < c.moves.size(); ++i)
            EXPECT_EQ(r.groups[0].copies[i]->move, c.moves[i]) << c.name << " copy " << i;
        int compared = 0;
        for (const auto &[d, t, p] : r.reports)
            if (p == QLatin1String("compare"))
                compared = t;
        EXPECT_EQ(compared, 4) << c.name; // the three copies and Other; the links are one file
    }
}

TEST(DuplicateFind, SuspectsClusterByLengthFromTheShortest) {
    QTemporaryDir dir;
    const QString m = dir.path();
    // Lengths 2.0, about 2.7 (the encoder pads) and 3.5 s under one name: the first two cluster, 3.5 starts a cluster
    // of its own although it is within a second of the second.
    put(wav(2.0, 440), m + QStringLiteral("/a/Tune.wav"));
    put(mp3(2.7, 440, 128), m + QStringLiteral("/b/Tune.mp3"));
    put(wav(3.5, 440), m + QStringLiteral("/c/Tune.wav"));
    // A two-letter name never forms a group.
    put(wav(2.0, 550), m + QStringLiteral("/a/ab.wav"));
    put(mp3(2.0, 550, 128), m + QStringLiteral("/b/ab.mp3"));
    std::vector<library::TrackPtr> tracks = {
        track(m + QStringLiteral("/a/Tune.wav"), QStringLiteral("Tune"), 0, 100000),
        track(m + QStringLiteral("/b/Tune.mp3"), QStringLiteral("Tune"), 0, 128),
        track(m + QStringLiteral("/c/Tune.wav"), QStringLiteral("Tune"), 0, 100000),
        track(m + QStringLiteral("/a/ab.wav"), {}, 0, 100000),
        track(m + QStringLiteral("/b/ab.mp3"), {}, 0, 128),
    };
    FindRun r = run_find(source(tracks));
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].kind, QStringLiteral("suspect"));
    // The lengths are measured from the shortest member: 2.7 is 0.7 s away from 2.0 and joins,
    // while 3.5 is 1.5 s away and stays out. Comparing neighbours instead would let 3.5 in, being
    // 0.8 s from 2.7.
    EXPECT_EQ(paths_of(r.groups[0]),
              (QStringList{m + QStringLiteral("/a/Tune.wav"), m + QStringLiteral("/b/Tune.mp3")}));
    // Suspects agree in name and length but not in bytes, so none of them is marked to move
    // beforehand.
    EXPECT_FALSE(r.groups[0].copies[0]->move || r.groups[0].copies[1]->move);
    // With both in Traktor the cluster is left alone.
    r = run_find(source(tracks, {m + QStringLiteral("/a/Tune.wav"), m + QStringLiteral("/b/Tune.mp3")}));
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].kind, QStringLiteral("kept"));
}

TEST(DuplicateFind, AnExactPairAndALongerTwinMakeOneExactAndOneSuspectGroup) {
    QTemporaryDir dir;
    const QString m = dir.path();
    put(wav(2.0, 660), m + QStringLiteral("/a/Hit.wav"));
    put(wav(2.0, 660), m + QStringLiteral("/b/Hit.wav"));
    put(wav(2.4, 660), m + QStringLiteral("/c/Hit.wav"));
    std::vector<library::TrackPtr> tracks;
    for (const char *p : {"/a/Hit.wav", "/b/Hit.wav", "/c/Hit.wav"})
        tracks.push_back(track(m + QString::fromUtf8(p), QStringLiteral("Hit"), 0, 100000));
    FindRun r = run_find(source(tracks));
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0].kind, QStringLiteral("exact"));
    EXPECT_EQ(r.groups[1].kind, QStringLiteral("suspect"));
    EXPECT_EQ(r.groups[1].copies.size(), 2u);
    // The suspect stage measures only the two unmarked copies, yet counts all three.
    std::vector<std::tuple<int, int, QString>> lengths;
    for (const auto &rep : r.reports)
        if (std::get<2>(rep) == QLatin1String("length"))
            lengths.push_back(rep);
    // The marked copy of the exact pair is skipped, so the count ends at 2 of 3. Whoever shows
    // this progress cannot wait for done to reach the total.
    EXPECT_EQ(lengths, (std::vector<std::tuple<int, int, QString>>{{1, 3, "length"}, {2, 3, "length"}}));
    // The copies are shared: the exact group's keeper is the suspect group's member.
    EXPECT_TRUE(std::find(r.groups[1].copies.begin(), r.groups[1].copies.end(), r.groups[0].copies[0]) !=
                r.groups[1].copies.end());
}

TEST(DuplicateFind, StopEndsEachPhaseWithNoGroups) {
    QTemporaryDir dir;
    std::vector<library::TrackPtr> tracks;
    for (int i = 0; i < 3; ++i) {
        const QString p = dir.filePath(QStringLiteral("%1/Same.mp3").arg(i));
        write_file(p, bytes_of(1, 3 << 20));
        tracks.push_back(track(p, QStringLiteral("Same")));
    }
    // Stop asked at the n-th question: during "list", "compare", and inside a full signature.
    for (int at : {1, 4, 7, 8}) {
        int asked = 0;
        // The comparison is >= so that the answer stays true once it has turned. For at = 4,
        // questions 1 to 3 get false and each later one gets true.
        FindRun r = run_find(source(tracks), [&] { return ++asked >= at; });
        // The full signature throws Interrupted, and run_find does not catch it. An empty result
        // here therefore means that find itself turns the exception into "no groups".
        EXPECT_TRUE(r.groups.empty()) << at;
    }
    int asked = 0;
    // The counterpart of the loop above: the same files do form a group when the search runs
    // through, so the empty results come from stopping.
    EXPECT_FALSE(run_find(source(tracks), [&] { return ++asked > 1000; }).groups.empty());
}

TEST(DuplicateFind, GroupsComeExactThenSuspectThenKeptByTitle) {
    QTemporaryDir dir;
    std::vector<library::TrackPtr> tracks;
    QStringList traktor;
    const std::pair<const char *, int> titles[] = {{"שיר", 1}, {"beta", 2}, {"Alpha", 3}, {"kept one", 4}};
    for (const auto &[title, seed] : titles) {
        for (int k = 0; k < 2; ++k) {
            const QString p = dir.filePath(QStringLiteral("%1/%2/f.mp3").arg(seed).arg(k));
            // Each title has its own seed and size, 2001 to 2004 bytes, so files of two titles
            // cannot fall into one exact group though all are named f.mp3.
            write_file(p, bytes_of(seed, 2000 + seed));
            tracks.push_back(track(p, QString::fromUtf8(title)));
            if (seed == 4)
                traktor << p;
        }
    }
    FindRun r = run_find(source(tracks, traktor));
    QStringList order;
    for (const Group &g : r.groups)
        order << g.kind + QLatin1Char(':') + g.title;
    // Titles decide within a kind, not the order of the tracks: Alpha stands third in the table
    // and comes out first. The kept group follows the exact ones whatever its title.
    EXPECT_EQ(order, (QStringList{QStringLiteral("exact:Alpha"), QStringLiteral("exact:beta"),
                                  QStringLiteral("exact:שיר"), QStringLiteral("kept:kept one")}));
}
