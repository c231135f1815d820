// The registry of reversed songs, the Traktor queue and the layout of the subsystem's files.
#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_registry.h"
#include "library/reversed.h"
#include "support/audio.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace velmora;
using test::file_bytes;
using test::put_bytes;

namespace {

// Compares exact bytes. Every value has its own line without indentation, the keys are sorted (b
// is given first, a is written first), and Hebrew stays as letters and is not escaped.
TEST(HebrewStore, FilesKeepTheirLayoutIndentZeroWithHebrewAsItIs) {
    test::HebrewHome home;
    // An Entry holding nullopt registers a song without its texts and is stored as null. That
    // differs from passing a bare nullopt to set_registry, which removes the song.
    hebrew::hebtag::set_registry_many({{"/m/b.mp3", hebrew::hebtag::Entry(QStringList{"שיר \"x\"\n", "", "א"})},
                                       {"/m/a.mp3", hebrew::hebtag::Entry(std::nullopt)}});
    EXPECT_EQ(file_bytes(home.data("hebrew_reversed.json")),
              QByteArray("{\n\"/m/a.mp3\": null,\n\"/m/b.mp3\": [\n\"שיר \\\"x\\\"\\n\",\n\"\",\n\"א\"\n]\n}"));
    // Empty names are written as empty texts and not left out, so a record has its four fields.
    hebrew::hebtag::queue_for_traktor("/m/b.mp3", {"t", "", "א"});
    EXPECT_EQ(file_bytes(home.data("hebrew_traktor_pending.json")),
              QByteArray("{\n\"/m/b.mp3\": {\n\"path\": \"/m/b.mp3\",\n\"title\": \"t\",\n\"artist\": \"\",\n"
                         "\"album\": \"א\"\n}\n}"));
    // An empty object stays on one line, while a filled array is spread over several.
    EXPECT_EQ(hebrew::hebtag::json_text(
                  core::jsonvalue::Object{{"e", core::jsonvalue::Object()}, {"l", core::jsonvalue::Array{1, 2.5}}}),
              QByteArray("{\n\"e\": {},\n\"l\": [\n1,\n2.5\n]\n}"));
}

TEST(HebrewStore, RegistryAnswersAndIsPublishedToTheLibrary) {
    test::HebrewHome home;
    const QString song = "/music/Song.mp3";
    EXPECT_FALSE(hebrew::hebtag::was_reversed(song));
    EXPECT_EQ(hebrew::hebtag::display_tag(song, "בוט הליל"), std::nullopt);

    // The object held here is not altered by the change that follows, so a reader may keep it
    // while a new one is published.
    const auto before = library::reversed_registry();
    hebrew::hebtag::set_registry(song, QStringList{"בוט הליל", "שמש", ""});
    const auto after = library::reversed_registry();
    EXPECT_NE(before, after) << "a change publishes a new registry object";
    EXPECT_TRUE(after->was_reversed(song));
    // The key is in lower case, as the check of the file below shows, so two spellings of a path
    // share one entry.
    EXPECT_TRUE(hebrew::hebtag::was_reversed("/music/song.MP3")) << "paths meet in their comparable form";
    // A readable text is given only for a tag equal to one we registered. A tag changed since
    // then, or an empty one, gives nothing, and the caller sees that there is no text to replace
    // it.
    EXPECT_EQ(hebrew::hebtag::display_tag(song, "בוט הליל"), "לילה טוב");
    EXPECT_EQ(after->display_tag(song, "שמש"), "שמש");
    EXPECT_EQ(hebrew::hebtag::display_tag(song, "changed by hand"), std::nullopt);
    EXPECT_EQ(hebrew::hebtag::display_tag(song, ""), std::nullopt);

    // Replaces the entry as a whole, so none of the earlier three texts remains.
    hebrew::hebtag::set_registry(song, QStringList{"x", "y", "z"});
    hebrew::hebtag::set_registry("/music/Gone.mp3", std::nullopt); // not registered: no error, file still written
    const QJsonObject on_disk = QJsonDocument::fromJson(file_bytes(home.data("hebrew_reversed.json"))).object();
    EXPECT_EQ(on_disk.size(), 1);
    EXPECT_EQ(on_disk.value("/music/song.mp3").toArray(), (QJsonArray{"x", "y", "z"}));
}

TEST(HebrewStore, OlderArrayFormReadsAsRegisteredWithoutTexts) {
    test::HebrewHome home;
    // The file is put in place before the registry is first asked.
    ASSERT_TRUE(put_bytes(home.data("hebrew_reversed.json"), R"(["/m/a.mp3", "/m/b.mp3"])"));
    EXPECT_TRUE(hebrew::hebtag::was_reversed("/m/a.mp3"));
    // With no texts to compare against, a Hebrew tag of a registered song is turned round as it
    // stands.
    EXPECT_EQ(hebrew::hebtag::display_tag("/m/b.mp3", "בוט הליל"), "לילה טוב");
    // The next save writes the object form: the two older songs are carried over without texts and
    // the new one joins them, which makes three.
    hebrew::hebtag::set_registry("/m/c.mp3", QStringList{"1", "2", "3"});
    const QJsonObject o = QJsonDocument::fromJson(file_bytes(home.data("hebrew_reversed.json"))).object();
    EXPECT_TRUE(o.value("/m/a.mp3").isNull());
    EXPECT_TRUE(o.contains("/m/b.mp3"));
    EXPECT_EQ(o.size(), 3);
}

TEST(HebrewStore, DamagedRegistryIsMovedAsideAndTheBackupRead) {
    test::HebrewHome home;
    const QString reg = home.data("hebrew_reversed.json");
    // Two saves leave the first one as the backup.
    hebrew::hebtag::set_registry("/m/a.mp3", QStringList{"a", "", ""});
    hebrew::hebtag::set_registry("/m/b.mp3", QStringList{"b", "", ""});
    ASSERT_TRUE(QFile::exists(reg + ".bak"));
    ASSERT_TRUE(put_bytes(reg, "{\"/m/a.mp3\": [\"a\"")); // cut short by something else
    // Drops the copy in memory, which still holds both songs and would hide the damage.
    hebrew::hebtag::reset_registry_for_test();

    EXPECT_TRUE(hebrew::hebtag::was_reversed("/m/a.mp3")) << "read from the backup, not replaced by an empty registry";
    // The damaged bytes are kept unchanged beside the registry and not thrown away.
    EXPECT_EQ(file_bytes(reg + ".bad"), QByteArray("{\"/m/a.mp3\": [\"a\""));
    // This save builds on what was recovered, so a.mp3 must still be there next to the new song.
    hebrew::hebtag::set_registry("/m/c.mp3", QStringList{"c", "", ""});
    const QJsonObject o = QJsonDocument::fromJson(file_bytes(reg)).object();
    EXPECT_TRUE(o.contains("/m/a.mp3"));
    EXPECT_TRUE(o.contains("/m/c.mp3"));
}

// The queue is keyed by the comparable path. "A.mp3" and "a.mp3" are one song, so three calls
// leave two records.
TEST(HebrewStore, QueueKeepsOneWholeRecordPerSong) {
    test::HebrewHome home;
    EXPECT_EQ(hebrew::hebtag::pending_count(), 0);
    hebrew::hebtag::queue_for_traktor("/m/A.mp3", {"t", "a", "al"});
    // The later record replaces the earlier one completely: artist and album become empty and the
    // old "a" and "al" are not kept. The path takes the newer spelling.
    hebrew::hebtag::queue_for_traktor("/m/a.mp3", {"only title", "", ""});
    // A song queued with three empty names still counts and keeps its path.
    hebrew::hebtag::queue_for_traktor("/m/b.mp3", {});
    EXPECT_EQ(hebrew::hebtag::pending_count(), 2);
    const QByteArray text = file_bytes(home.data("hebrew_traktor_pending.json"));
    const QJsonObject q = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(q.value("/m/a.mp3").toObject(),
              (QJsonObject{{"path", "/m/a.mp3"}, {"title", "only title"}, {"artist", ""}, {"album", ""}}));
    EXPECT_EQ(q.value("/m/b.mp3").toObject().value("path").toString(), "/m/b.mp3");
    EXPECT_TRUE(
        text.contains("{\n\"path\": \"/m/a.mp3\",\n\"title\": \"only title\",\n\"artist\": \"\",\n\"album\": \"\"\n}"));
    // A queue that can't be read counts as empty and raises no error.
    ASSERT_TRUE(put_bytes(home.data("hebrew_traktor_pending.json"), "not json"));
    EXPECT_EQ(hebrew::hebtag::pending_count(), 0);
}

} // namespace
