// Review folders, moving, the manifest, listing runs, putting back and final deletion.
#include "dup_fixture.h"

#include "library/places.h"
#include "log_capture.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace velmora;
using namespace velmora::dupes::duplicates;
using namespace velmora::duptest;

namespace {

// A private home with a Desktop, and one mounted volume "Crate" beside it.
class Review : public ::testing::Test {
protected:
    // The Desktop must exist for the shortcuts made there. Setting media as the volume base makes
    // each folder in it, such as Crate, act as a mounted drive.
    void SetUp() override {
        QDir().mkpath(QDir::homePath() + QStringLiteral("/Desktop"));
        media = outside.path() + QStringLiteral("/media");
        QDir().mkpath(media + QStringLiteral("/Crate"));
        library::set_volume_bases({media});
    }
    // Both settings are global to the process. TearDown runs even after a failed ASSERT, so the
    // next test starts with the defaults.
    void TearDown() override {
        library::set_volume_bases({});
        set_force_copy_for_test(false);
    }
    QString h(const QString &rel) const { return QDir::homePath() + QLatin1Char('/') + rel; }
    QString crate(const QString &rel) const { return media + QStringLiteral("/Crate/") + rel; }
    QString desk(const QString &name) const { return QDir::homePath() + QStringLiteral("/Desktop/") + name; }

    test::TempHome home;
    QTemporaryDir outside;
    QString media;
};

} // namespace

TEST(DuplicateManifest, IsIndentedJsonWithTextAsItself) {
    const std::vector<Record> records = {
        {QStringLiteral("/home/dj/מוזיקה/a \"b\".mp3"), QStringLiteral("/x/\\y\t.mp3"),
         QStringLiteral("2026-11-26T20:15:03")},
        {QStringLiteral("rel/\x01.mp3"), QStringLiteral("/z.mp3"), QStringLiteral("2026-11-26T20:15:04")},
    };
    EXPECT_EQ(QString::fromUtf8(manifest_text(records)),
              QStringLiteral("[\n {\n  \"from\": \"/home/dj/מוזיקה/a \\\"b\\\".mp3\",\n  \"to\": \"/x/\\\\y\\t.mp3\",\n"
                             "  \"at\": \"2026-11-26T20:15:03\"\n },\n {\n  \"from\": \"rel/\\u0001.mp3\",\n"
                             "  \"to\": \"/z.mp3\",\n  \"at\": \"2026-11-26T20:15:04\"\n }\n]"));
}

TEST_F(Review, PlacesEachFileOnItsOwnDrive) {
    // This path lies neither in the home nor on a volume, so its songs go to the review folder of
    // the home.
    const QString shared = outside.path() + QStringLiteral("/Users/Shared/a.mp3");
    EXPECT_EQ(review_root(), h(REVIEW_DIR_NAME));
    EXPECT_EQ(review_root(QString()), h(REVIEW_DIR_NAME));
    EXPECT_EQ(review_root(h(QStringLiteral("Music/House/a.mp3"))), h(REVIEW_DIR_NAME));
    EXPECT_EQ(review_root(shared), h(REVIEW_DIR_NAME));
    EXPECT_EQ(review_root(crate(QStringLiteral("Sets/a.mp3"))), crate(REVIEW_DIR_NAME));
    EXPECT_EQ(_relative(h(QStringLiteral("Music/House/a.mp3"))), QStringLiteral("Music/House/a.mp3"));
    EXPECT_EQ(_relative(crate(QStringLiteral("a.mp3"))), QStringLiteral("a.mp3"));
    // With no home or volume root to cut off, the whole path is kept without its leading slash,
    // which lets it be placed below a run folder.
    EXPECT_EQ(_relative(shared), shared.mid(1));
    // A volume entry that is a link to "/" is the start-up disk, never a volume root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), media + QStringLiteral("/Root")));
    EXPECT_EQ(review_root(media + QStringLiteral("/Root/tmp/a.mp3")), h(REVIEW_DIR_NAME));
    // Asking for a review root does not create it: after all the calls above, no folder exists yet
    // to be listed.
    EXPECT_TRUE(review_roots().isEmpty());
    QDir().mkpath(crate(REVIEW_DIR_NAME));
    QDir().mkpath(h(REVIEW_DIR_NAME));
    // Crate's folder was made first, yet the home's comes first in the list, so the order does not
    // depend on creation.
    EXPECT_EQ(review_roots(), (QStringList{h(REVIEW_DIR_NAME), crate(REVIEW_DIR_NAME)}));
}

TEST_F(Review, MoveKeepsFoldersWritesManifestsAndDesktopShortcuts) {
    const QStringList songs = {h(QStringLiteral("Music/House/a.mp3")), crate(QStringLiteral("Sets/b.mp3")),
                               h(QStringLiteral("Music/מזרחית/c.mp3"))};
    for (int i = 0; i < songs.size(); ++i)
        write_file(songs[i], bytes_of(i, 2000));
    std::vector<std::pair<int, int>> calls;
    // Five paths: three good ones, the first again, and one that never existed. The two bad ones
    // must not stop the others.
    const QStringList paths = songs + QStringList{songs[0], h(QStringLiteral("gone.mp3"))};
    const MoveResult r = move(paths, [&](int d, int t) { calls.emplace_back(d, t); });

    // The callback is called once with 0 before any work and then after each path, failed or not,
    // so five paths give six calls and the count reaches the total.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(r.moved, songs);
    ASSERT_EQ(r.failed.size(), 2u);
    ASSERT_EQ(r.runs.size(), 2u);
    const QString home_run = r.runs[0], crate_run = r.runs[1];
    // One call makes one run folder on each drive concerned, and both get the same name, so they
    // can be recognised as one move.
    EXPECT_EQ(home_run.section(u'/', -1), crate_run.section(u'/', -1));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d$"))
                    .match(home_run.section(u'/', -1))
                    .hasMatch());
    // The second mention of a song fails because its target is already taken by the first. The
    // message names the target and not the source, which by then is gone.
    EXPECT_EQ(r.failed[0], std::make_pair(songs[0], QStringLiteral("File exists: ") + home_run +
                                                        QStringLiteral("/Music/House/a.mp3")));
    EXPECT_EQ(r.failed[1].first, h(QStringLiteral("gone.mp3")));

    const auto manifest = read_manifest(home_run + QLatin1Char('/') + MANIFEST);
    ASSERT_TRUE(manifest);
    ASSERT_EQ(manifest->size(), 2u);
    EXPECT_EQ((*manifest)[0].from, songs[0]);
    EXPECT_EQ((*manifest)[0].to, home_run + QStringLiteral("/Music/House/a.mp3"));
    EXPECT_EQ((*manifest)[1].to, home_run + QStringLiteral("/Music/מזרחית/c.mp3"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match((*manifest)[0].at)
                    .hasMatch());
    // The time of the move is not known beforehand, so it is read back from the manifest; the
    // other text must match byte for byte.
    EXPECT_EQ(read_file(crate_run + QLatin1Char('/') + MANIFEST),
              manifest_text({{songs[1], crate_run + QStringLiteral("/Sets/b.mp3"),
                              (*read_manifest(crate_run + QLatin1Char('/') + MANIFEST))[0].at}}));
    EXPECT_FALSE(QFileInfo::exists(songs[0]));
    EXPECT_EQ(read_file(home_run + QStringLiteral("/Music/House/a.mp3")), bytes_of(0, 2000));

    // Each review folder has its own shortcut. The one on a volume carries the volume's name,
    // since two entries on one Desktop cannot share a name.
    EXPECT_EQ(QFileInfo(desk(REVIEW_DIR_NAME)).symLinkTarget(), h(REVIEW_DIR_NAME));
    EXPECT_EQ(QFileInfo(desk(REVIEW_DIR_NAME + QStringLiteral(" (Crate)"))).symLinkTarget(), crate(REVIEW_DIR_NAME));
    // No temporary file is left beside a manifest.
    EXPECT_TRUE(QDir(home_run).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Review, AnEntryOnTheDesktopIsNeverReplaced) {
    write_file(desk(REVIEW_DIR_NAME), "mine");
    write_file(h(QStringLiteral("a.mp3")), bytes_of(1, 2000));
    move({h(QStringLiteral("a.mp3"))});
    // The name on the Desktop is taken by a file of the user's, so the shortcut is left out and
    // that file keeps its content.
    EXPECT_EQ(read_file(desk(REVIEW_DIR_NAME)), QByteArray("mine"));
    EXPECT_EQ(move({}).runs.size(), 0u);
}

TEST_F(Review, TwoRunsInOneSecondKeepTheirOwnFoldersAndRecords) {
    write_file(h(QStringLiteral("M/a.mp3")), bytes_of(1, 2000));
    write_file(h(QStringLiteral("M/b.mp3")), bytes_of(2, 2000));
    // Both calls start in the same second unless the clock turns over between them; then the
    // second run's name differs anyway.
    const MoveResult first = move({h(QStringLiteral("M/a.mp3"))});
    // The second song has the same relative path as the first. If both runs shared a folder, it
    // would collide with the first one's target, and one manifest would replace the other.
    write_file(h(QStringLiteral("M/a.mp3")), bytes_of(3, 2000)); // a new copy at the old place
    const MoveResult second = move({h(QStringLiteral("M/a.mp3")), h(QStringLiteral("M/b.mp3"))});
    ASSERT_EQ(first.runs.size(), 1u);
    ASSERT_EQ(second.runs.size(), 1u);
    EXPECT_NE(first.runs[0], second.runs[0]);
    EXPECT_EQ(read_manifest(first.runs[0] + QLatin1Char('/') + MANIFEST)->size(), 1u);
    EXPECT_EQ(read_manifest(second.runs[0] + QLatin1Char('/') + MANIFEST)->size(), 2u);
    const auto listed = runs();
    ASSERT_EQ(listed.size(), 2u);
    // Newest first has to hold even for two runs started in the same second, whose folder names
    // must still differ.
    EXPECT_EQ(listed[0].run, second.runs[0]);
    EXPECT_EQ(listed[0].files, 2);
    EXPECT_EQ(listed[0].bytes, 4000);
}

TEST_F(Review, RunsListNewestFirstAndSkipWhatIsNoRun) {
    const QString hr = h(REVIEW_DIR_NAME), cr = crate(REVIEW_DIR_NAME);
    const auto make_run = [](const QString &run, const std::vector<Record> &recs) {
        QDir().mkpath(run);
        write_file(run + QLatin1Char('/') + MANIFEST, manifest_text(recs));
    };
    // This record's target exists with 5 bytes, which gives 1:5 in the list. The /nowhere targets
    // of the other runs do not exist, so those runs appear with 0:0.
    make_run(hr + QStringLiteral("/2026-01-05 09-00-00"),
             {{QStringLiteral("/a"), hr + QStringLiteral("/2026-01-05 09-00-00/a"), {}}});
    write_file(hr + QStringLiteral("/2026-01-05 09-00-00/a"), "12345");
    make_run(cr + QStringLiteral("/2026-01-05 20-15-03"), {{QStringLiteral("/b"), QStringLiteral("/nowhere/b"), {}}});
    make_run(hr + QStringLiteral("/2026-01-05 20-15-03"), {{QStringLiteral("/c"), QStringLiteral("/nowhere/c"), {}}});
    make_run(hr + QStringLiteral("/Renamed"), {{QStringLiteral("/d"), QStringLiteral("/nowhere/d"), {}}});
    QDir().mkpath(hr + QStringLiteral("/No manifest"));
    QDir().mkpath(hr + QStringLiteral("/Broken"));
    write_file(hr + QStringLiteral("/Broken/") + MANIFEST, "[{\"from\": ");

    // Capturing has to start before runs() is called, because the broken manifest is reported in
    // the log during that call.
    test::LogCapture log("velmora.duplicates");
    const auto listed = runs();
    const QStringList lines = log.lines();
    QStringList order;
    for (const RunSummary &s : listed)
        order << s.run + QStringLiteral(":%1:%2").arg(s.files).arg(s.bytes);
    // The order goes by folder name, descending: "Renamed" sorts above the digits, then 20-15-03
    // above 09-00-00. For equal names the home comes before the volume.
    EXPECT_EQ(order, (QStringList{hr + QStringLiteral("/Renamed:0:0"), hr + QStringLiteral("/2026-01-05 20-15-03:0:0"),
                                  cr + QStringLiteral("/2026-01-05 20-15-03:0:0"),
                                  hr + QStringLiteral("/2026-01-05 09-00-00:1:5")}));
    // A broken manifest costs its own run the place in the list and one log line; the other runs
    // are still listed. The folder without a manifest is skipped too.
    EXPECT_EQ(lines.filter(QStringLiteral("Broken")).size(), 1) << lines.join(u'\n').toStdString();
    // Putting back a broken run fails before anything changes.
    EXPECT_THROW(undo(hr + QStringLiteral("/Broken")), ManifestError);
    EXPECT_TRUE(QFileInfo::exists(hr + QStringLiteral("/Broken/") + MANIFEST));
}

TEST_F(Review, RunFoldersACutLeftWithoutAManifestAreCleanedAndNothingElse) {
    const QString hr = h(REVIEW_DIR_NAME);
    // The folders below are made by hand and not by a move, so the shortcut has to be made here
    // for the later checks on it.
    make_shortcut(hr);
    struct Case {
        const char *run;
        const char *entry; // below the run folder; a name ending in "/" is a folder
        bool cleaned;
    } cases[] = {
        {"2026-02-01 10-00-00", "M/House/", true},              // folders made, cut before the manifest
        {"2026-02-01 10-00-01", "רשימת העברות.json.tmp", true}, // cut while writing the manifest
        {"2026-02-01 10-00-02 (2)", "M/.a.mp3.part1", true},    // an earlier version's put-back left a part
        {"2026-02-01 10-00-03", "M/a.mp3", false},              // a file that is no temporary of ours
        {"Mine", "M/", false},                                  // a folder the user made
    };
    for (const Case &c : cases) {
        const QString path =
            hr + QLatin1Char('/') + QString::fromUtf8(c.run) + QLatin1Char('/') + QString::fromUtf8(c.entry);
        if (path.endsWith(u'/'))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            write_file(path, "x");
    }
    // Listing the runs also does the cleaning, so this call changes the disk. None of the folders
    // has a manifest, hence the empty list.
    EXPECT_TRUE(runs().empty());
    for (const Case &c : cases)
        EXPECT_NE(QFileInfo::exists(hr + QLatin1Char('/') + QString::fromUtf8(c.run)), c.cleaned) << c.run;
    EXPECT_TRUE(QFileInfo(desk(REVIEW_DIR_NAME)).isSymLink()) << "the review folder still holds something";

    // A run folder a move is making is never taken for a leftover, not even while it holds no
    // manifest (its first file failed after the folders were made).
    write_file(h(QStringLiteral("M/b.mp3")), bytes_of(2, 1000));
    QStringList before, after;
    const MoveResult m = move({h(QStringLiteral("M/gone.mp3")), h(QStringLiteral("M/b.mp3"))}, [&](int done, int) {
        // A done count of 1 is the moment after gone.mp3 has failed and before b.mp3 is moved,
        // when the run folder stands there without a manifest.
        if (done != 1)
            return;
        before = QDir(hr).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Called from inside move, this would delete the folder that the next song is about to
        // enter, unless a run in progress is recognised and left alone.
        runs();
        after = QDir(hr).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    });
    ASSERT_EQ(m.moved.size(), 1);
    EXPECT_EQ(after, before);
    // Puts b.mp3 back, so that this run does not keep the review folder alive in the checks that
    // follow.
    EXPECT_EQ(undo(m.runs.value(0)).restored.size(), 1);

    // Once only leftovers remain, the review folder and its shortcut go with them.
    QDir(hr + QStringLiteral("/2026-02-01 10-00-03")).removeRecursively();
    QDir(hr + QStringLiteral("/Mine")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(hr + QStringLiteral("/2026-02-01 11-00-00/M")));
    EXPECT_TRUE(runs().empty());
    EXPECT_FALSE(QFileInfo::exists(hr));
    EXPECT_FALSE(QFileInfo(desk(REVIEW_DIR_NAME)).isSymLink());
}

TEST_F(Review, UndoPutsBackWhatItCanAndNeverDeletesWhatNoRecordNames) {
    const QStringList songs = {h(QStringLiteral("M/a/1.mp3")), h(QStringLiteral("M/b/2.mp3")),
                               h(QStringLiteral("M/c/3.mp3"))};
    for (int i = 0; i < 3; ++i)
        write_file(songs[i], bytes_of(i, 3000));
    const MoveResult m = move(songs);
    const QString run = m.runs.value(0);
    // Kept for comparison: when the manifest is rewritten with the songs that stayed, their time
    // of moving must not change.
    const QString at = read_manifest(run + QLatin1Char('/') + MANIFEST)->at(1).at;
    // The second place is taken again, and the first folder was deleted meanwhile.
    write_file(songs[1], "taken");
    QDir(h(QStringLiteral("M/a"))).removeRecursively();

    UndoResult u = undo(run);
    // The failure of the second song does not stop the third, and the deleted folder M/a is made
    // again for the first.
    EXPECT_EQ(u.restored, (QStringList{songs[0], songs[2]}));
    ASSERT_EQ(u.failed.size(), 1u);
    EXPECT_EQ(u.failed[0], std::make_pair(songs[1], QStringLiteral("File exists: ") + songs[1]));
    const auto left = read_manifest(run + QLatin1Char('/') + MANIFEST);
    // The manifest shrinks to the records still open. The same run can therefore be put back again
    // later without touching the songs already returned.
    ASSERT_TRUE(left && left->size() == 1u);
    EXPECT_EQ(left->at(0).from, songs[1]);
    EXPECT_EQ(left->at(0).at, at);
    EXPECT_EQ(read_file(songs[0]), bytes_of(0, 3000));
    EXPECT_EQ(read_file(songs[1]), QByteArray("taken"));

    // Something the manifest does not name sits in the run folder: it stays, and so do the
    // review folder and its shortcut.
    QFile::remove(songs[1]);
    write_file(run + QStringLiteral("/M/notes.txt"), "keep me");
    // The second place is free now, so this call finishes the one record that remained.
    u = undo(run);
    EXPECT_EQ(u.restored, QStringList{songs[1]});
    EXPECT_EQ(u.left, QStringList{run + QStringLiteral("/M/notes.txt")});
    EXPECT_EQ(read_file(run + QStringLiteral("/M/notes.txt")), QByteArray("keep me"));
    // With the last record done the manifest goes, and emptied folders such as M/b go too. M stays
    // because notes.txt is in it; deleting the tree as a whole would lose that file.
    EXPECT_FALSE(QFileInfo::exists(run + QLatin1Char('/') + MANIFEST));
    EXPECT_FALSE(QFileInfo::exists(run + QStringLiteral("/M/b")));
    EXPECT_TRUE(QFileInfo(desk(REVIEW_DIR_NAME)).isSymLink());
    // Without a manifest the folder is no run any more, and the note in it keeps it from being
    // cleaned away as a leftover.
    EXPECT_TRUE(runs().empty());

    // Once the stray file is gone, the next complete put-back tidies everything.
    QFile::remove(run + QStringLiteral("/M/notes.txt"));
    write_file(h(QStringLiteral("M/d.mp3")), bytes_of(9, 2000));
    const MoveResult again = move({h(QStringLiteral("M/d.mp3"))});
    // The old run folder now holds nothing of value but would still keep the review folder in
    // place, so it is removed before the last put-back.
    QDir(run).removeRecursively();
    u = undo(again.runs.value(0));
    EXPECT_EQ(u.restored.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(h(REVIEW_DIR_NAME)));
    EXPECT_FALSE(QFileInfo(desk(REVIEW_DIR_NAME)).isSymLink());
}

TEST_F(Review, UndoOfARunWhoseFilesWereRemovedByHandRemovesTheRun) {
    write_file(h(QStringLiteral("M/a.mp3")), bytes_of(1, 2000));
    const QString run = move({h(QStringLiteral("M/a.mp3"))}).runs.value(0);
    QFile::remove(run + QStringLiteral("/M/a.mp3"));
    // A run is listed as long as its manifest can be read, even if none of its files is left. It
    // can thus still be chosen and tidied away.
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].files, 0);
    const UndoResult u = undo(run);
    // A song that is gone from the run folder counts as neither restored nor failed. A failure
    // would keep its record, and with it the run, for ever.
    EXPECT_TRUE(u.restored.isEmpty() && u.failed.empty() && u.left.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(run));
}

TEST_F(Review, DeleteRunGoesToTheTrashWholeOrNotAtAll) {
    write_file(h(QStringLiteral("M/a.mp3")), bytes_of(1, 2000));
    const QString run = move({h(QStringLiteral("M/a.mp3"))}).runs.value(0);
    // When the trash refuses, nothing has been taken apart yet: the manifest and the shortcut are
    // still there, and the run can be tried again or put back.
    EXPECT_FALSE(delete_run(run, [](const QString &) { return false; }));
    EXPECT_TRUE(QFileInfo::exists(run + QLatin1Char('/') + MANIFEST));
    EXPECT_TRUE(QFileInfo(desk(REVIEW_DIR_NAME)).isSymLink());

    const QString trash = outside.path() + QStringLiteral("/trash");
    QDir().mkpath(trash);
    // The callback gets the run folder as a whole, so the songs arrive in the trash in their own
    // folders, here as run/M/a.mp3.
    EXPECT_TRUE(delete_run(run, [&](const QString &p) { return QDir().rename(p, trash + QStringLiteral("/run")); }));
    EXPECT_EQ(read_file(trash + QStringLiteral("/run/M/a.mp3")), bytes_of(1, 2000));
    EXPECT_FALSE(QFileInfo::exists(h(REVIEW_DIR_NAME)));
    EXPECT_FALSE(QFileInfo(desk(REVIEW_DIR_NAME)).isSymLink());
}

TEST_F(Review, AMoveAcrossDrivesCopiesThenRenamesThenDeletes) {
    // Makes the move take the way used between drives, although both places are on one disk here.
    // It stays on for the undo below as well and is reset in TearDown.
    set_force_copy_for_test(true);
    const QString song = h(QStringLiteral("M/a.mp3"));
    write_file(song, bytes_of(5, 700000));
    ::chmod(QFile::encodeName(song).constData(), 0640);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
    {
        // The time can be set only on an open file. The block closes f before the move starts, so
        // no later write or close can touch the date.
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    const QString link = h(QStringLiteral("M/link.mp3"));
    // The link points to a name that does not exist. A move that followed it would find nothing to
    // copy, so the link itself has to be moved.
    ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere.mp3"), link));
    const MoveResult m = move({song, link});
    ASSERT_EQ(m.moved.size(), 2);
    const QString target = m.runs[0] + QStringLiteral("/M/a.mp3");
    EXPECT_EQ(read_file(target), bytes_of(5, 700000));
    // A copy gets the current time and default rights unless they are carried over. The date
    // matters here because the keep order compares it, and the mode 0640 must arrive unchanged
    // too.
    EXPECT_EQ(QFileInfo(target).lastModified(), when);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The link text "elsewhere.mp3" is relative and is kept as written, so from its new place it
    // resolves to a path inside the run folder.
    EXPECT_EQ(QFileInfo(m.runs[0] + QStringLiteral("/M/link.mp3")).symLinkTarget(),
              QFileInfo(m.runs[0] + QStringLiteral("/M/elsewhere.mp3")).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(song));
    // Hidden entries are listed so that a temporary part would show, and System is needed because
    // Qt counts a dangling link among those entries. The two expected are the song and the link.
    EXPECT_EQ(QDir(m.runs[0] + QStringLiteral("/M")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

    const UndoResult u = undo(m.runs[0]);
    EXPECT_EQ(u.restored.size(), 2);
    EXPECT_EQ(read_file(song), bytes_of(5, 700000));
    // Checked with isSymLink because QFileInfo::exists follows the link and would answer false for
    // one whose target is missing.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(h(REVIEW_DIR_NAME)));
}
