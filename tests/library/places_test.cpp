// Path keys, the folder skip rules, the cloud-only test and the scanned places.
#include "core/osflags.h"
#include "library/places.h"
#include "library/track.h"
#include "library_fixture.h"
#include "test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::library;
using velmora::core::ScopedOs;

namespace {

// Checks the path rules first as plain functions, then the rules that read a disk, on a small tree
// of folders and links. SetUp builds that tree under home and a sibling volumes folder and hands
// volumes to set_volume_bases, a setting outside the fixture that scan_roots, is_scanned and
// song_place answer by, so TearDown empties it again. ScopedOs chooses which system's rules hold
// until its block ends. The song_place tests go one step further: they create songs, then delete,
// unplug or lock something and ask again.
TEST(PathKey, FoldsUnicodeFormAndCaseOnly) {
    const QString composed = QStringLiteral("/Users/dj/Caf\u00e9/Song.mp3");
    // The accent here is a separate combining mark after a plain e, and Users, dj, song and mp3
    // differ in case as well, so equal keys need both foldings.
    const QString decomposed = QStringLiteral("/users/DJ/Cafe\u0301/song.MP3");
    EXPECT_EQ(path_key(composed), path_key(decomposed));
    EXPECT_EQ(path_key(composed), QStringLiteral("/users/dj/caf\u00e9/song.mp3"));
    // The key is not a cleaned path: a trailing slash or a "/./" survives, so two spellings of one
    // folder give two keys unless the caller cleans them first.
    EXPECT_NE(path_key(QStringLiteral("/a/b/")), path_key(QStringLiteral("/a/b")));
    EXPECT_NE(path_key(QStringLiteral("/a/./b")), path_key(QStringLiteral("/a/b")));
    EXPECT_EQ(path_key(QStringLiteral("/מוזיקה/שיר.mp3")), QStringLiteral("/מוזיקה/שיר.mp3"));
    // Plain ASCII: only A-Z change, every other character stays.
    EXPECT_EQ(path_key(QStringLiteral("/Music/@AZ[az]`{~}/SONG 1.Mp3")),
              QStringLiteral("/music/@az[az]`{~}/song 1.mp3"));
    // A path that is already in key form comes back the same, so folding twice does no harm.
    EXPECT_EQ(path_key(QStringLiteral("/music/song.mp3")), QStringLiteral("/music/song.mp3"));
}

TEST(SkipDir, Table) {
    const struct {
        // A single folder name, not a path. The two flags are the answers expected with the macOS
        // rules and without them; Applications is the row where they differ.
        const char *name;
        bool mac, other;
    } cases[] = {
        {"Windows", true, true},
        {"WINDOWS", true, true},
        {"OneDrive", true, true},
        {"onedrive - Contoso", true, true},
        {".hidden", true, true},
        {"$Recycle.Bin", true, true},
        {"Photos.photoslibrary", true, true},
        {"Safari.APP", true, true},
        {"Applications", true, false},
        {"Music", false, false},
        {"node_modules", true, true},
        {"כפילויות לבדיקה", true, true},
        {"Shared drives", true, true},
        {"House", false, false},
    };
    for (const auto &c : cases) {
        // The table holds UTF-8 bytes, and one row is Hebrew, so the name is decoded as UTF-8.
        const QString name = QString::fromUtf8(c.name);
        {
            // Each override has a block of its own so that the first has ended before the second
            // begins.
            ScopedOs os(true, false);
            EXPECT_EQ(skip_dir(name), c.mac) << c.name << " on macOS";
        }
        {
            ScopedOs os(false, false);
            EXPECT_EQ(skip_dir(name), c.other) << c.name;
        }
    }
}

TEST(CloudOnly, FlagsAndDriveKeys) {
    FileStatus st;
    {
        ScopedOs os(true, false);
        // A second bit is set beside SF_DATALESS, so the test must look for the bit and not
        // compare the whole value.
        st.st_flags = SF_DATALESS | 0x20;
        EXPECT_TRUE(is_cloud_only(QStringLiteral("/x.mp3"), st));
        st.st_flags = 0;
        EXPECT_FALSE(is_cloud_only(QStringLiteral("/x.mp3"), st));
        // The path lies under the given drive key, yet with the macOS rules the key does not count
        // and the flags decide.
        EXPECT_FALSE(is_cloud_only(QStringLiteral("g:\\x.mp3"), st, {QStringLiteral("g:\\")}));
    }
    {
        ScopedOs os(false, true);
        // The attribute is enough alone: no drive key is passed here.
        st.attributes = 0x1000;
        EXPECT_TRUE(is_cloud_only(QStringLiteral("C:\\x.mp3"), st));
        st.attributes = 0;
        // With no attribute set, the drive key decides. The key is lower case and the path begins
        // with "G:", so the path is folded before its start is compared.
        EXPECT_TRUE(is_cloud_only(QStringLiteral("G:\\Music\\x.mp3"), st, {QStringLiteral("g:\\")}));
        EXPECT_FALSE(is_cloud_only(QStringLiteral("C:\\x.mp3"), st, {QStringLiteral("g:\\")}));
    }
    // This system records no such flags: a real file's status is never cloud-only.
    ASSERT_TRUE(file_status(QDir::homePath()).has_value());
    EXPECT_FALSE(is_cloud_only(QDir::homePath(), *file_status(QDir::homePath())));
}

// A home with a music folder, a Library folder holding two Google Drive accounts, and a volumes
// folder with the start-up disk's link to "/", a USB disk, a plain file and a link to a folder.
class Places : public ::testing::Test {
protected:
    void SetUp() override {
        home = QDir::homePath();
        // A sibling of home, so nothing in volumes is reached by walking down from home.
        volumes = home + QStringLiteral("/../volumes");
        // The ".." has to go because the tests compare paths as text.
        volumes = QDir::cleanPath(volumes);
        QDir().mkpath(volumes + QStringLiteral("/USB"));
        QDir().mkpath(home + QStringLiteral("/Music/House"));
        // Account b is made before account a, while RootsOnMacOS expects a first, so creation
        // order alone would not explain a pass.
        QDir().mkpath(home + QStringLiteral("/Library/CloudStorage/GoogleDrive-b@x.com/Shared drives/t"));
        QDir().mkpath(home + QStringLiteral("/Library/CloudStorage/GoogleDrive-a@x.com/My Drive/Sets"));
        QDir().mkpath(home + QStringLiteral("/Library/Caches"));
        QDir().mkpath(volumes + QStringLiteral("/USB/.Trashes"));
        QDir().mkpath(home + QStringLiteral("/elsewhere/Music"));
        QFile::link(QStringLiteral("/"), volumes + QStringLiteral("/Macintosh HD"));
        QFile::link(home + QStringLiteral("/elsewhere"), volumes + QStringLiteral("/Linked"));
        // A link inside a scanned folder, unlike volumes/Linked, which is itself an entry of the
        // volumes folder. The first is not scanned; the second counts as a root.
        QFile::link(home + QStringLiteral("/elsewhere/Music"), home + QStringLiteral("/Music/Linked"));
        QFile f(volumes + QStringLiteral("/note.txt"));
        f.open(QIODevice::WriteOnly);
        set_volume_bases({volumes});
    }
    void TearDown() override {
        set_volume_bases({});
        // removeRecursively deletes a link itself and does not enter its target. That matters
        // here, as one of the links points to "/".
        QDir(volumes).removeRecursively();
    }
    QString home, volumes;
};

TEST_F(Places, VolumesLeaveOutTheStartupDiskAndFiles) {
    QStringList v = list_volumes(volumes);
    // Sorted because the order in which the volumes are listed is not part of the rule.
    v.sort();
    EXPECT_EQ(v, QStringList({volumes + "/Linked", volumes + "/USB"}));
    EXPECT_TRUE(list_volumes(volumes + QStringLiteral("/missing")).isEmpty());
}

TEST_F(Places, RootsOnMacOS) {
    ScopedOs os(true, false);
    QStringList roots = scan_roots();
    // Home, two cloud accounts and two volumes make 5. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(roots.size(), 5);
    EXPECT_EQ(roots[0], home);
    EXPECT_EQ(roots[1], home + "/Library/CloudStorage/GoogleDrive-a@x.com");
    EXPECT_EQ(roots[2], home + "/Library/CloudStorage/GoogleDrive-b@x.com");
    QStringList vols = roots.mid(3);
    vols.sort();
    EXPECT_EQ(vols, QStringList({volumes + "/Linked", volumes + "/USB"}));
}

TEST_F(Places, IsScannedOnMacOS) {
    ScopedOs os(true, false);
    // A folder need not exist to be judged, as "Not yet made" shows. Library is left out but the
    // cloud accounts inside it are let in, "SHARED DRIVES" is matched in any case, and the path
    // with "/../" and "/./" is cleaned before it is judged.
    const struct {
        QString folder;
        bool scanned;
    } cases[] = {
        {home + "/Music/House", true},
        {home, true},
        {home + "/Music/Not yet made", true},
        {home + "/Library/Caches", false},
        {home + "/Library/CloudStorage/GoogleDrive-a@x.com/My Drive/Sets", true},
        {home + "/Library/CloudStorage/GoogleDrive-b@x.com/SHARED DRIVES/t", false},
        {volumes + "/USB/Sets", true},
        {volumes + "/USB/.Trashes", false},
        {QStringLiteral("/Applications/Traktor"), false},
        {volumes + "/Macintosh HD" + home + "/Music", false},
        {home + "/Music/Linked", false},
        {home + "/Music/House/../House/./Deep", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_scanned(c.folder), c.scanned) << c.folder.toStdString();

    const QString cwd = QDir::currentPath();
    // A relative folder is resolved against the working directory: "House" from Music is scanned,
    // "Caches" from Library is not.
    ASSERT_TRUE(QDir::setCurrent(home + "/Music"));
    EXPECT_TRUE(is_scanned(QStringLiteral("House")));
    ASSERT_TRUE(QDir::setCurrent(home + "/Library"));
    EXPECT_FALSE(is_scanned(QStringLiteral("Caches")));
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(cwd);
}

TEST_F(Places, LinuxRootsAreHomeAndMountedMedia) {
    ScopedOs os(false, false);
    QStringList roots = scan_roots();
    ASSERT_FALSE(roots.isEmpty());
    EXPECT_EQ(roots[0], home);
    // Volumes follow home directly here: the cloud accounts are no roots of their own outside
    // macOS.
    QStringList vols = roots.mid(1);
    vols.sort();
    EXPECT_EQ(vols, QStringList({volumes + "/Linked", volumes + "/USB"}));
    EXPECT_TRUE(is_scanned(home + "/Library/Caches")) << "no Library folder rule outside macOS";
}

// A song that is not at its place is gone only where its folder lists without it; where its drive
// or top folder is not there, or a folder on the way cannot be listed, the drive is away. Each
// case unplugs, deletes or locks something after the song was there.
TEST_F(Places, ASongMissingIsGoneOnlyWhereItsFolderListsWithoutIt) {
    using velmora::library::testing::touch_file;
    const QString music = home + "/Music";
    // Outside home and both volume bases, and not the same folder as home/elsewhere from SetUp.
    const QString elsewhere = QDir::cleanPath(home + "/../elsewhere");
    const QString other_base = QDir::cleanPath(home + "/../media");
    set_volume_bases({volumes, other_base});
    // The change runs after the songs exist. For a song that is away, away names the folder that
    // is missing or unreadable, and drive tells whether that folder is a drive's own; otherwise
    // they are empty and false.
    struct Case {
        const char *name;
        QString song;
        std::function<void(const QString &song)> change;
        SongPlace::Is is;
        QString away;
        bool drive;
    };
    auto remove = [](const QString &path) {
        // The path is captured by copy because the returned function outlives this call. The song
        // argument is there to fit Case::change and is ignored.
        return [path](const QString &) { ASSERT_TRUE(QDir(path).removeRecursively()); };
    };
    auto empty = [](const QString &path) {
        // Deleting and making the folder again leaves an empty one, as an unmounted drive's mount
        // point would be.
        return [path](const QString &) {
            ASSERT_TRUE(QDir(path).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(path));
        };
    };
    const Case cases[] = {
        {"there", volumes + "/DJ/Sets/a.mp3", [](const QString &) {}, SongPlace::There, {}, false},
        {"deleted from a drive",
         volumes + "/DJ/Sets/b.mp3",
         [](const QString &s) { QFile::remove(s); },
         SongPlace::Gone,
         {},
         false},
        {"its folder deleted",
         volumes + "/DJ/Old/Deep/c.mp3",
         remove(volumes + "/DJ/Old/Deep"),
         SongPlace::Gone,
         {},
         false},
        {"a file where its folder was",
         volumes + "/DJ/Flat/d.mp3",
         [=, this](const QString &) {
             // The empty braces fill the unused song argument.
             remove(volumes + "/DJ/Flat")({});
             touch_file(volumes + "/DJ/Flat");
         },
         SongPlace::Gone,
         {},
         false},
        {"deleted from the home folder",
         music + "/House/e.mp3",
         [](const QString &s) { QFile::remove(s); },
         SongPlace::Gone,
         {},
         false},
        {"deleted outside every place",
         elsewhere + "/f.mp3",
         [](const QString &s) { QFile::remove(s); },
         SongPlace::Gone,
         {},
         false},
        {"the drive unmounted: its folder stays empty", volumes + "/STICK/Sets/g.mp3", empty(volumes + "/STICK"),
         SongPlace::Away, volumes + "/STICK", true},
        {"the drive unplugged: its folder went with it", volumes + "/GONE/h.mp3", remove(volumes + "/GONE"),
         SongPlace::Away, volumes + "/GONE", true},
        {"the drive's folder is a file", volumes + "/FLAT/i.mp3",
         [=, this](const QString &) {
             // A file in place of the drive's own folder means away, while a file in place of
             // DJ/Flat above means gone, because the DJ drive itself can still be listed.
             remove(volumes + "/FLAT")({});
             touch_file(volumes + "/FLAT");
         },
         SongPlace::Away, volumes + "/FLAT", true},
        {"no drive mounted under the other media folder", other_base + "/USB/j.mp3", remove(other_base),
         SongPlace::Away, other_base + "/USB", true},
    };
    // Every song is made before the first change, so no case recreates a folder that an earlier
    // one took away.
    for (const Case &c : cases)
        touch_file(c.song);
    touch_file(volumes + "/DJ/Sets/kept.mp3");
    // Keeps Old from being empty once Deep is deleted.
    touch_file(volumes + "/DJ/Old/kept.mp3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change(c.song);
        const SongPlace place = song_place(c.song);
        EXPECT_EQ(place.is, c.is);
        EXPECT_EQ(place.away, c.away);
        EXPECT_EQ(place.drive, c.drive);
    }
    // TearDown removes volumes alone, so this folder is removed here; other_base went with its own
    // case.
    QDir(elsewhere).removeRecursively();
}

TEST_F(Places, ASongInAFolderThatCannotBeListedIsAway) {
    using velmora::library::testing::touch_file;
    const QString locked = home + "/Music/Locked";
    touch_file(locked + "/a.mp3");
    touch_file(home + "/Music/b.mp3");
    // The way down to the locked folder stays open to an ordinary user.
    QStringList opened;
    // Climbs from Music and stops below the temp folder, whose own mode is left alone. With a temp
    // folder /tmp and a home /tmp/t/h the list is Music, h and t.
    for (QString dir = home + "/Music"; dir.startsWith(QDir::tempPath() + "/"); dir = QFileInfo(dir).path())
        opened << dir;
    for (const QString &dir : opened)
        ::chmod(QFile::encodeName(dir).constData(), 0755);
    ::chmod(QFile::encodeName(locked).constData(), 0);
    // Filled under the other user and checked after the modes are restored, so a failed check
    // cannot leave the folder locked.
    SongPlace inside, beside;
    // The superuser can list a folder of mode 0, so the questions are asked as an ordinary user.
    velmora::library::testing::as_ordinary_user([&] {
        // This song does exist; it is the unreadable folder that makes the answer Away and not
        // Gone.
        inside = song_place(locked + "/a.mp3");
        beside = song_place(home + "/Music/gone.mp3");
    });
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    for (const QString &dir : opened)
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    EXPECT_EQ(inside.is, SongPlace::Away);
    EXPECT_EQ(inside.away, locked);
    EXPECT_FALSE(inside.drive);
    EXPECT_EQ(beside.is, SongPlace::Gone) << "its folder lists without it";
}

} // namespace
