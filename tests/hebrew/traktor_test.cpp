// Traktor's collection: queued names go into the matching entries as text edits; everything else
// stays byte for byte, and what was not found stays queued.
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_traktor.h"
#include "library/traktor/nml.h"
#include "library/places.h"
#include "support/audio.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velmora;
using test::file_bytes;
using test::mode_of;
using test::put_bytes;

namespace {

// Each test gets a new home with its own data folder, queue and backups. The volume base points
// into that home, so a collection entry on volume "DJ USB" resolves to a path below Volumes. The
// songs themselves are never created: matching works on paths alone.
class TraktorCollection : public ::testing::Test {
protected:
    void SetUp() override { library::set_volume_bases({home.music() + "/Volumes"}); }
    // The volume bases live outside the fixture, so they have to be cleared for the tests that
    // follow.
    void TearDown() override { library::set_volume_bases({}); }
    // The path that belongs to DIR "/:Music/:" on VOLUME "DJ USB" in small_nml; the two must stay
    // in step, or no queued name finds its entry.
    QString usb(const QString &file) const { return home.music() + "/Volumes/DJ USB/Music/" + file; }
    // Sorted by name; a folder that does not exist yet gives an empty list.
    QStringList backups() const { return QDir(home.data("collection backups")).entryList(QDir::Files, QDir::Name); }
    test::HebrewHome home;
};

// The UTF-8 byte order mark, so the edits are tried on a file that does not begin with its XML
// declaration.
const QByteArray BOM = "\xEF\xBB\xBF";

// The arguments are only the opening ENTRY tags of the first three entries; the rest is fixed. The
// first and third entries name one song in different letter case, and the second has an escaped
// file name. The last two must never change: one song is never queued, the other has the same file
// name on drive C:. Line breaks and the number of ALBUM elements differ between entries on purpose
// of coverage, so the edits cannot rely on one layout.
QByteArray small_nml(const QByteArray &e1, const QByteArray &e2, const QByteArray &e3) {
    return BOM +
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\r\n"
           "<NML VERSION=\"19\"><HEAD COMPANY=\"www.native-instruments.com\" PROGRAM=\"Traktor\"></HEAD>\r\n"
           "<COLLECTION ENTRIES=\"5\">\r\n" +
           e1 +
           "<LOCATION DIR=\"/:Music/:\" FILE=\"a.mp3\" VOLUME=\"DJ USB\" VOLUMEID=\"x\"></LOCATION>\r\n"
           "<ALBUM TITLE=\"Old Album\" TRACK=\"1\"></ALBUM>\r\n<INFO KEY=\"1m\"></INFO>\r\n</ENTRY>\r\n" +
           e2 +
           "<LOCATION DIR=\"/:Music/:\" FILE=\"Tom &amp; Jerry&#39;s.mp3\" VOLUME=\"DJ "
           "USB\"></LOCATION>\r\n</ENTRY>\r\n" +
           e3 +
           "<LOCATION DIR=\"/:Music/:\" FILE=\"A.MP3\" VOLUME=\"DJ USB\"></LOCATION>\r\n"
           "<ALBUM TITLE=\"al\"></ALBUM><ALBUM TITLE=\"second\"></ALBUM></ENTRY>\r\n"
           "<ENTRY TITLE=\"Other\" SUBTITLE=\"s\"><LOCATION DIR=\"/:Music/:\" FILE=\"other.mp3\" VOLUME=\"DJ "
           "USB\"></LOCATION></ENTRY>\r\n"
           "<ENTRY TITLE=\"Win\"><LOCATION DIR=\"/:Music/:\" FILE=\"a.mp3\" VOLUME=\"C:\"></LOCATION></ENTRY>\r\n"
           "</COLLECTION>\r\n</NML>\r\n";
}

TEST_F(TraktorCollection, WritesOnlyTheQueuedNamesIntoTheirEntries) {
    const QString nml = home.music() + "/collection.nml";
    // The three tags cover names to replace, names to add where the entry has none, and a second
    // entry of the first song without a date.
    const QByteArray before = small_nml("<ENTRY MODIFIED_DATE=\"2026/1/1\" TITLE=\"Old\" ARTIST=\"Old Artist\">",
                                        "<ENTRY MODIFIED_DATE=\"2026/1/1\">", "<ENTRY TITLE=\"Dup\" ARTIST=\"x\">");
    ASSERT_TRUE(put_bytes(nml, before));
    ::chmod(QFile::encodeName(nml).constData(), 0644);
    // The artist holds the characters XML must escape, and a "\1" that would be taken for a group
    // reference if it were used as a regular expression's replacement text.
    hebrew::hebtag::queue_for_traktor(usb("a.mp3"), {"בוט הליל", "A & B <\"x\"> \\1", "אוסף"});
    // Empty names mean no change: this entry gets a TITLE, but no empty ARTIST.
    hebrew::hebtag::queue_for_traktor(usb("Tom & Jerry's.mp3"), {"T", "", ""});
    hebrew::hebtag::queue_for_traktor(usb("missing.mp3"), {"m", "", ""});

    // a.mp3 fills the first and third entries but counts as one, Tom & Jerry's.mp3 is the second,
    // and missing.mp3 adds nothing.
    EXPECT_EQ(hebrew::hebtag::apply_to_traktor(nml), 2) << "one song in two entries counts once";
    const QByteArray artist = "A &amp; B &lt;&quot;x&quot;&gt; \\1";
    // The expected text comes from the same builder with only the names exchanged, so a change
    // anywhere else shows up. In the third entry only the first of the two ALBUM elements takes
    // the new title.
    EXPECT_EQ(
        QString::fromUtf8(file_bytes(nml)),
        QString::fromUtf8(small_nml("<ENTRY MODIFIED_DATE=\"2026/1/1\" TITLE=\"בוט הליל\" ARTIST=\"" + artist + "\">",
                                    "<ENTRY MODIFIED_DATE=\"2026/1/1\" TITLE=\"T\">",
                                    "<ENTRY TITLE=\"בוט הליל\" ARTIST=\"" + artist + "\">")
                              .replace("<ALBUM TITLE=\"Old Album\"", "<ALBUM TITLE=\"אוסף\"")
                              .replace("<ALBUM TITLE=\"al\"", "<ALBUM TITLE=\"אוסף\"")));
    ASSERT_EQ(backups().size(), 1);
    // The backup holds the collection as it was before the pass.
    EXPECT_EQ(file_bytes(home.data("collection backups") + "/" + backups()[0]), before);
    // The backup lies in the data folder: its owner's alone; the collection keeps its own mode.
    EXPECT_EQ(mode_of(home.data("collection backups")), 0700u);
    EXPECT_EQ(mode_of(home.data("collection backups") + "/" + backups()[0]), 0600u);
    EXPECT_EQ(mode_of(nml), 0644u);
    EXPECT_FALSE(QFile::exists(nml + ".vlmr.tmp"));
    // The song the collection does not list stays queued for a later pass.
    EXPECT_EQ(hebrew::hebtag::pending_count(), 1);
    // The queue is kept on disk as a JSON object whose keys are path keys, not plain paths.
    const QJsonObject q = QJsonDocument::fromJson(file_bytes(home.data("hebrew_traktor_pending.json"))).object();
    EXPECT_TRUE(q.contains(library::path_key(usb("missing.mp3"))));

    // Nothing queued that the collection lists: the file is left as it is.
    const QByteArray written = file_bytes(nml);
    hebrew::hebtag::apply_to_traktor(nml); // the missing song again: no entry, no backup
    EXPECT_EQ(file_bytes(nml), written);
    EXPECT_EQ(backups().size(), 1);
    EXPECT_EQ(hebrew::hebtag::pending_count(), 1);
}

TEST_F(TraktorCollection, TraktorOpenedBeforeTheSwapLeavesEverythingQueued) {
    const QString nml = home.music() + "/collection.nml";
    const QByteArray before = small_nml("<ENTRY TITLE=\"Old\">", "<ENTRY>", "<ENTRY>");
    ASSERT_TRUE(put_bytes(nml, before));
    hebrew::hebtag::queue_for_traktor(usb("a.mp3"), {"t", "", ""});
    // The callback reports Traktor as running. a.mp3 is listed in the collection, so the 0 is due
    // to the callback and not to a missing match.
    EXPECT_EQ(hebrew::hebtag::apply_to_traktor(nml, [] { return true; }), 0);
    EXPECT_EQ(file_bytes(nml), before);
    EXPECT_EQ(hebrew::hebtag::pending_count(), 1);
    EXPECT_FALSE(QFile::exists(nml + ".vlmr.tmp"));

    // No collection at all: the queue waits.
    EXPECT_THROW(hebrew::hebtag::apply_to_traktor(home.music() + "/none.nml"), hebrew::hebtag::WriteError);
    // The exception must not cost the queued name, which a later pass still needs.
    EXPECT_EQ(hebrew::hebtag::pending_count(), 1);
}

TEST_F(TraktorCollection, KeepsTheNewestBackupsWithoutReplacingOneOfTheSameSecond) {
    const QString nml = home.music() + "/collection.nml";
    QDir().mkpath(home.data("collection backups"));
    // Twelve old backups, their seconds padded to two digits (00 to 11) so that order by name is
    // order by age.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(put_bytes(home.data("collection backups") +
                                  QString("/collection 2020-01-01 00-00-%1.nml").arg(i, 2, 10, QChar('0')),
                              "old"));
    // Two passes in quick succession normally fall within one second and so compete for the same
    // time in the backup name.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(put_bytes(nml, small_nml("<ENTRY>", "<ENTRY>", "<ENTRY>")));
        hebrew::hebtag::queue_for_traktor(usb("a.mp3"), {QString::number(i), "", ""});
        ASSERT_EQ(hebrew::hebtag::apply_to_traktor(nml), 1);
    }
    const QStringList kept = backups();
    EXPECT_EQ(kept.size(), hebrew::hebtag::KEEP_COLLECTION_BACKUPS);
    // Both new backups must be there, leaving room for the limit less two old ones. Had the second
    // replaced the first, one more old backup would remain.
    EXPECT_EQ(kept.filter("2020-").size(), hebrew::hebtag::KEEP_COLLECTION_BACKUPS - 2)
        << kept.join(", ").toStdString();
}

// Entries of two texts, split where each entry starts.
QStringList entries(const QString &text) { return text.split("<ENTRY "); }

TEST_F(TraktorCollection, SampleCollectionsChangeOnlyTheQueuedEntries) {
    VELMORA_NEEDS_SAMPLES("traktor");
    const QString nml = home.music() + "/osx.nml";
    QDir().mkpath(home.music());
    ASSERT_TRUE(QFile::copy(test::samples_dir() + "/traktor/osx.nml", nml));
    // QFile::copy takes over the permissions of the sample, which may be read-only.
    QFile::setPermissions(nml, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = file_bytes(nml);
    const library::TrackMap tracks = library::load_nml(nml);
    // At least one track must remain that is not queued, or the checks on untouched entries would
    // test nothing.
    ASSERT_GT(tracks.size(), 3u);
    QStringList queued;
    int n = 0;
    for (const auto &[key, track] : tracks) {
        // The body runs with n at 1, 2 and 3, which also number the titles; the fourth track ends
        // the loop.
        if (n++ >= 3)
            break;
        hebrew::hebtag::queue_for_traktor(track.path, {"שיר " + QString::number(n), "אמן", ""});
        queued << key;
    }
    EXPECT_EQ(hebrew::hebtag::apply_to_traktor(nml), 3);
    const library::TrackMap after = library::load_nml(nml);
    ASSERT_EQ(after.size(), tracks.size());
    for (const auto &[key, track] : after) {
        const library::SongEntry *old = tracks.find(key);
        ASSERT_NE(old, nullptr);
        if (queued.contains(key)) {
            EXPECT_TRUE(track.title.startsWith("שיר "));
            EXPECT_EQ(track.artist, "אמן");
            // The queued album was empty, so the old one has to stay.
            EXPECT_EQ(track.album, old->album);
        } else {
            EXPECT_EQ(track.title, old->title);
            EXPECT_EQ(track.artist, old->artist);
        }
    }
    // Byte for byte outside the changed attributes.
    const QStringList a = entries(QString::fromUtf8(before)), b = entries(QString::fromUtf8(file_bytes(nml)));
    // The first piece is the text before any entry. With equal counts, the pieces at one index
    // belong to the same entry.
    ASSERT_EQ(a.size(), b.size());
    // Removes the attribute with its leading space, so an entry that gained a TITLE or ARTIST
    // still equals its old form. It also removes the TITLE of an ALBUM element; album changes are
    // caught by the comparison of loaded tracks above.
    static const QRegularExpression names(R"( (TITLE|ARTIST)="[^"]*")");
    int changed = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        ++changed;
        const QString head = b[i].left(b[i].indexOf('>'));
        EXPECT_EQ(QString(a[i]).replace(names, ""), QString(b[i]).replace(names, "")) << head.toStdString();
    }
    // One piece for each queued song; a fourth would mean that an entry nobody queued was
    // rewritten.
    EXPECT_EQ(changed, 3);

    // A collection of Windows drive letters has nothing to match here and is left alone.
    const QString win = home.music() + "/win.nml";
    ASSERT_TRUE(QFile::copy(test::samples_dir() + "/traktor/win_in_folder.nml", win));
    const QByteArray win_before = file_bytes(win);
    // A name is queued under a drive-letter path, so the pass has work waiting and does not return
    // 0 merely because the queue is empty.
    hebrew::hebtag::queue_for_traktor("G:/tracks/x.mp3", {"x", "", ""});
    EXPECT_EQ(hebrew::hebtag::apply_to_traktor(win), 0);
    EXPECT_EQ(file_bytes(win), win_before);
}

} // namespace
