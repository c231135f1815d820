// One song's Hebrew: which way it is written, the reversal (also of a download still named
// ".part") and the way back.
#include "hebrew/hebtag_registry.h"
#include "hebrew/hebtag_song.h"
#include "hebrew/hebtag_text.h"
#include "hebrew/hebtag_write.h"
#include "support/audio.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One untagged MP3 is made for the suite, and every test song is a copy of it under another name,
// since the file name is part of what these functions read.
class OneSong : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base = new QTemporaryDir;
        untagged = test::make_song(base->path(), "untagged", ".mp3", {});
    }
    static void TearDownTestSuite() { delete base; }
    // An MP3 under the name, with the names written straight into its tags (empty ones left out).
    QString song(const QString &name, const hebrew::hebtag::Names &names) const {
        const QString path = home.music() + "/" + name;
        QDir().mkpath(home.music());
        // QFile::copy doesn't overwrite, so an earlier file of this name has to go first.
        QFile::remove(path);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(QFile::copy(untagged, path));
        // With no names the tags are not touched, which leaves the song as untagged as its base.
        // The registry is not involved here, so tests register songs themselves.
        if (names != hebrew::hebtag::Names{})
            hebrew::hebtag::write_tags(path, {names, false}, ".mp3");
        return path;
    }
    test::HebrewHome home;
    static inline QTemporaryDir *base = nullptr;
    static inline QString untagged;
};

// The state is an empty text without Hebrew, otherwise "normal" or "reversed". "בוט הליל" is "לילה
// טוב" turned round, and "שמש" reads the same both ways, so it fits either form. In the last case
// the album is in normal order, and that one field makes the whole song normal.
TEST_F(OneSong, StateTellsWhichWayTheHebrewIsWritten) {
    const struct {
        const char *what, *name;
        hebrew::hebtag::Names names;
        const char *state;
    } cases[] = {
        {"no Hebrew anywhere", "Song.mp3", {"Title", "Artist", ""}, ""},
        {"Hebrew only in the file name", "שיר.mp3", {"Title", "", ""}, "normal"},
        {"normal Hebrew tags", "Song.mp3", {"לילה טוב", "שמש", ""}, "normal"},
        {"every Hebrew tag in the Traktor form", "שמש - לילה טוב.mp3", {"בוט הליל", "שמש", ""}, "reversed"},
        {"title reversed, artist not", "שמש - לילה טוב.mp3", {"בוט הליל", "שמש", "אוסף שירים"}, "normal"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hebrew::hebtag::state(song(c.name, c.names)), QString::fromUtf8(c.state)) << c.what;
    // A registered song counts as reversed whatever its tags say.
    const QString registered = song("Latin.mp3", {"Title", "", ""});
    // A bare nullopt takes the song out of the registry; the next call puts it in with texts that
    // don't match its tags.
    hebrew::hebtag::set_registry(registered, std::nullopt);
    hebrew::hebtag::set_registry(registered, QStringList{"x", "", ""});
    EXPECT_EQ(hebrew::hebtag::state(registered), "reversed");
    // A registered song is refused, so a second reversal can't turn the text back.
    EXPECT_FALSE(hebrew::hebtag::invert_file(registered));
    EXPECT_FALSE(hebrew::hebtag::reversed_change(registered));
}

TEST_F(OneSong, ReversalFillsEmptyTagsFromTheFileName) {
    const QString untagged_song = song("שמש - לילה טוב.mp3", {});
    // Only works out the change. The tags are still empty afterwards, and old_names records that
    // emptiness and not the names taken from the file name.
    const auto change = hebrew::hebtag::reversed_change(untagged_song);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->old_names, hebrew::hebtag::Names{});
    // The file name is split at the dash into artist and title, and the pair comes back as title,
    // then artist.
    EXPECT_EQ(hebrew::hebtag::invert_file(untagged_song), std::pair(QString("בוט הליל"), QString("שמש")));
    EXPECT_EQ(hebrew::hebtag::read_names(untagged_song), (hebrew::hebtag::Names{"בוט הליל", "שמש", ""}));

    // Without a dash the whole name is the title and the artist stays empty.
    const QString no_dash = song("לילה טוב.mp3", {});
    hebrew::hebtag::invert_file(no_dash);
    EXPECT_EQ(hebrew::hebtag::read_names(no_dash), (hebrew::hebtag::Names{"בוט הליל", "", ""}));

    // One filled tag is enough to leave the file name out: the artist stays empty although the
    // name holds one.
    const QString titled = song("אמן - שם.mp3", {"לילה", "", ""});
    hebrew::hebtag::invert_file(titled);
    EXPECT_EQ(hebrew::hebtag::read_names(titled), (hebrew::hebtag::Names{"הליל", "", ""}))
        << "the file name is not consulted";

    // Already in the Traktor form: written again and registered; nothing to plan.
    const QString done = song("שמש - לילה טוב (2).mp3", {"בוט הליל", "שמש", ""});
    EXPECT_FALSE(hebrew::hebtag::reversed_change(done));
    EXPECT_EQ(hebrew::hebtag::invert_file(done), std::pair(QString("בוט הליל"), QString("שמש")));
    EXPECT_TRUE(hebrew::hebtag::was_reversed(done));
}

TEST_F(OneSong, ADownloadIsWrittenWhileStillPartialUnderItsFinalName) {
    // Only the partial file exists here; the final path is just a name to register and queue
    // under.
    const QString part = song("שמש - לילה טוב.mp3.part", {});
    const QString final = home.music() + "/שמש - לילה טוב.mp3";
    EXPECT_TRUE(hebrew::hebtag::invert_file(part, true, final));
    // The ending ".part" doesn't tell the format, so the reader is given ".mp3".
    EXPECT_EQ(hebrew::hebtag::read_names(part, ".mp3"), (hebrew::hebtag::Names{"בוט הליל", "שמש", ""}));
    // Registry and queue must use the final path. An entry under the partial name would no longer
    // match once the download is renamed.
    EXPECT_TRUE(hebrew::hebtag::was_reversed(final));
    EXPECT_FALSE(hebrew::hebtag::was_reversed(part));
    const QJsonObject q = QJsonDocument::fromJson(test::file_bytes(home.data("hebrew_traktor_pending.json"))).object();
    EXPECT_EQ(q.value(hebrew::hebtag::key_of(final)).toObject().value("path").toString(), final);
}

TEST_F(OneSong, RestoreTurnsBackWhatWeWroteAndWhatIsPlainlyReversed) {
    // Registered texts are turned back even where the letters would not say so; an unregistered
    // Hebrew field only when it is in the Traktor form.
    const QString ours = song("Latin.mp3", {"בוט הליל", "שמש", "אוסף"});
    // Only the title is registered. The album "אוסף" is not, and it is in normal order, so it must
    // come through unchanged.
    hebrew::hebtag::set_registry(ours, QStringList{"בוט הליל", "", ""});
    const auto change = hebrew::hebtag::restored_change(ours);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->new_names, (hebrew::hebtag::Names{"לילה טוב", "שמש", "אוסף"}));

    const QString null_entry = song("Latin2.mp3", {"בוט הליל", "שמש", ""});
    // The registry file is put there by hand, so its folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(home.data("")));
    ASSERT_TRUE(
        test::put_bytes(home.data("hebrew_reversed.json"),
                        QJsonDocument(QJsonObject{{hebrew::hebtag::key_of(null_entry), QJsonValue()}}).toJson()));
    // The registry is kept in memory after it is read; without the reset the file just written
    // would go unnoticed.
    hebrew::hebtag::reset_registry_for_test();
    EXPECT_EQ(hebrew::hebtag::restored_change(null_entry)->new_names,
              (hebrew::hebtag::Names{"לילה טוב", hebrew::hebtag::flip("שמש"), ""}))
        << "a null entry turns back every Hebrew field";

    // The second argument asks for the restored names to be queued, which accounts for the single
    // pending record below.
    EXPECT_TRUE(hebrew::hebtag::restore_file(null_entry, true));
    EXPECT_FALSE(hebrew::hebtag::was_reversed(null_entry));
    EXPECT_EQ(hebrew::hebtag::pending_count(), 1) << "the normal names queued for Traktor's collection";

    // Set back to normal by hand: nothing to write, the entry goes.
    const QString by_hand = song("שמש - לילה טוב.mp3", {"לילה טוב", "שמש", ""});
    hebrew::hebtag::set_registry(by_hand, QStringList{"בוט הליל", "שמש", ""});
    // False here means that no tags were written. The entry is removed all the same, otherwise the
    // song would still count as reversed.
    EXPECT_FALSE(hebrew::hebtag::restore_file(by_hand));
    EXPECT_FALSE(hebrew::hebtag::was_reversed(by_hand));
}

} // namespace
