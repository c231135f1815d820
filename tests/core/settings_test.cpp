/*
 * Runs the settings store against real files in temporary folders: what it reads at start, what it
 * writes on set, and what happens when either goes wrong. A Settings object lays the file's values
 * over a table of 46 defaults, answers get from memory and saves the whole map on set. A backup
 * beside the file steps in when the main file exists but cannot be used. The static Settings::read
 * shows the tests what is on disk, apart from the object's memory, and a replaced rename function
 * forces saves to fail.
 */
#include "core/settings.h"

#include "core/fileio.h"
#include "helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

using namespace velmora;
using core::jsonvalue::Array;
using core::jsonvalue::Object;
using core::jsonvalue::Value;
using core::settings::Settings;
using test::mode_of;
using test::read_bytes;
using test::write_bytes;

namespace {

// Gives each test a fresh temporary folder, removed when the test ends. The data subfolder is not
// made here, so a test that starts without a file also checks that the first save creates it.
class SettingsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("data/settings.json")); }
    QString backup() const { return path() + QStringLiteral(".bak"); }
    QTemporaryDir m_dir;
};

// A rename that another program keeps refusing, for the first `refusals` tries of each save.
std::atomic<int> g_refusals{0};
// Rename calls since the last RenameRefused was set up; the tests read it to learn how many tries
// a save made.
std::atomic<int> g_tries{0};
// Follows the contract of rename, -1 with errno set. fetch_add returns the count before this call,
// so with two refusals the calls numbered 0 and 1 fail and call 2 does the real rename.
int refusing_rename(const char *from, const char *to) {
    if (g_tries.fetch_add(1) < g_refusals) {
        errno = EACCES;
        return -1;
    }
    return ::rename(from, to);
}

// Puts the refusing rename in place for one scope. The counters are set before the function is
// installed, so no save runs against old numbers, and the destructor takes the function out again
// even when an assertion leaves the test early. The counters are globals, so two of these must not
// be alive at once.
struct RenameRefused {
    explicit RenameRefused(int refusals) {
        g_refusals = refusals;
        g_tries = 0;
        core::fileio::set_rename_for_test(&refusing_rename);
    }
    ~RenameRefused() { core::fileio::set_rename_for_test(nullptr); }
};

// Table keys come first, in the table's order and not the file's; then the unknown keys in the
// order the file had them, and last the newly set one. Only deck_a, tg_chats and hotkey differ
// from their defaults among the table keys. A default that is added, removed or moved changes this
// text, and one added or removed also changes the count of 46 used in the tests.
const char *const K_EXPECTED_FILE = R"json({
  "deck_a": [
    10,
    20
  ],
  "deck_b": null,
  "prep_pos": null,
  "rb_tag_key": "alt+l",
  "rb_tag_key_mac": "ctrl+l",
  "rb_tag_ready": false,
  "auto_positions": true,
  "pinned": false,
  "swap": false,
  "tg_api_id": "",
  "tg_api_hash": "",
  "tg_remote_app": "",
  "tg_bad_apps": [],
  "tg_login": "",
  "tg_download_dir": "",
  "tg_chat_id": null,
  "tg_chat_title": "",
  "tg_chats": [
    [
      -100,
      "\u05e7\u05d1\u05d5\u05e6\u05d4"
    ]
  ],
  "tg_days_back": 1095,
  "tg_days_back_chat": {},
  "broadcast_port": 28551,
  "sp_client_id": "",
  "sp_refresh_token": "",
  "yt_api_key": "",
  "popup_size": null,
  "heb_invert": "ask",
  "auto_start": true,
  "splash": true,
  "update_seen": "",
  "report_id": "",
  "report_tech": true,
  "heb_rekordbox_asked": false,
  "privacy_seen": "",
  "tg_terms": null,
  "ocr_offered": false,
  "now_source": "auto",
  "learned_spots": {},
  "hotkey": "ctrl+shift+f",
  "hotkey_on": true,
  "dj_key": "tab",
  "dj_key_on": true,
  "mac_welcome_seen": false,
  "popup_pos": null,
  "traktor_folder": "",
  "rb_xml": "",
  "sources_off": [],
  "zz_custom": {
    "list": [
      1,
      [
        2,
        "\ud83c\udfa7"
      ]
    ],
    "he": "\u05e9\u05dc\u05d5\u05dd"
  },
  "aa_unknown": null,
  "new_key": "\u05d7\u05d3\u05e9"
})json";

} // namespace

TEST_F(SettingsTest, FileLayoutIsByteExactWithTableKeysFirstThenOthersInOrder) {
    write_bytes(path(), QStringLiteral(R"({"zz_custom": {"list": [1, [2, "🎧"]], "he": "שלום"}, "hotkey": "ctrl+shift+f",
        "tg_chats": [[-100, "קבוצה"]], "aa_unknown": null, "deck_a": [10, 20]})")
                            .toUtf8());
    {
        // The block ends this object's life before the file is read again, so the later Settings
        // object can only know what reached the disk.
        Settings s(path());
        // Setting one key is enough to rewrite the file in the full layout, because a save writes
        // the merged map and not just the change.
        ASSERT_TRUE(s.set(QStringLiteral("new_key"), QStringLiteral("חדש")));
    }
    EXPECT_EQ(read_bytes(path()).toStdString(), std::string(K_EXPECTED_FILE));

    // Another JSON reader sees the same values.
    const QJsonObject o = QJsonDocument::fromJson(read_bytes(path())).object();
    // The three beyond the table are zz_custom, aa_unknown and new_key.
    EXPECT_EQ(o.size(), 46 + 3);
    EXPECT_EQ(o.value("new_key").toString(), QStringLiteral("חדש"));
    EXPECT_EQ(o.value("zz_custom").toObject().value("he").toString(), QStringLiteral("שלום"));

    // The values come back after a restart, unknown keys included.
    Settings again(path());
    EXPECT_EQ(again.get("new_key"), Value(QStringLiteral("חדש")));
    EXPECT_EQ(again.get("zz_custom").to_object().value("list").to_array()[1].to_array()[1], Value(QStringLiteral("🎧")));
    EXPECT_EQ(mode_of(path()), 0600u);
    EXPECT_EQ(mode_of(backup()), 0600u);
}

TEST_F(SettingsTest, FirstStartReadsDefaultsAndWritesOnlyOnAssignment) {
    test::LogFile log;
    Settings s(path());
    EXPECT_EQ(core::settings::DEFAULTS().size(), 46);
    EXPECT_EQ(s.get("hotkey"), Value("ctrl+space"));
    EXPECT_EQ(s.get("tg_days_back"), Value(1095));
    EXPECT_EQ(s.get("broadcast_port"), Value(28551));
    EXPECT_EQ(s.get("deck_a"), Value());
    EXPECT_EQ(s.get("sources_off"), Value(Array{}));
    EXPECT_EQ(s["auto_start"], Value(true));
    EXPECT_EQ(s.get("serato_dir"), Value()); // read by others, in no table: null
    EXPECT_FALSE(QFileInfo::exists(path()));
    // Reading defaults must leave the disk alone: not even the folder is made before the first
    // assignment.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()));
    EXPECT_EQ(log.text(), QString());

    ASSERT_TRUE(s.set("pinned", true));
    const std::optional<Object> file = Settings::read(path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 46);
    EXPECT_EQ(file->value("pinned"), Value(true));
    // The backup is made at start from a good main file, and this start found none.
    EXPECT_FALSE(QFileInfo::exists(backup()));
    EXPECT_EQ(mode_of(path()), 0600u);
}

TEST_F(SettingsTest, StoredValuesAreHandedOutAsStored) {
    write_bytes(path(), R"({"hotkey": null, "broadcast_port": "abc", "deck_b": [1.5, 2]})");
    Settings s(path());
    // The key is present with a null, so the default ctrl+space must not take its place.
    EXPECT_EQ(s.get("hotkey"), Value());              // a stored null is not the default
    EXPECT_EQ(s.get("broadcast_port"), Value("abc")); // no type checks
    EXPECT_EQ(s.get("deck_b"), Value(Array{1.5, 2}));
    // The backup holds the merged map: every table key, the file's values.
    const std::optional<Object> bak = Settings::read(backup());
    ASSERT_TRUE(bak);
    EXPECT_EQ(bak->size(), 46);
    EXPECT_EQ(bak->value("broadcast_port"), Value("abc"));
    EXPECT_EQ(bak->value("splash"), Value(true));
    // The main file itself is not rewritten at start.
    EXPECT_EQ(read_bytes(path()), QByteArray(R"({"hotkey": null, "broadcast_port": "abc", "deck_b": [1.5, 2]})"));
}

TEST_F(SettingsTest, DamagedFileAndBackupTable) {
    // TooLarge: a valid file longer than a settings file is allowed to be.
    enum class Main { Missing, Good, Empty, List, Number, Broken, NotUtf8, TooLarge };
    enum class Bak { Missing, Good, Damaged };
    const QByteArray good_main = R"({"hotkey": "alt+space"})";
    const QByteArray good_bak = R"({"hotkey": "ctrl+b", "zz": 1})";
    // The expected outcome follows from both states. An unusable main file with a good backup
    // gives the backup's hotkey and logs "used". With a missing or damaged backup it gives the
    // default and logs "missing", the same word for both.
    const struct {
        Main main;
        Bak bak;
        const char *hotkey; // value read after construction
        const char *logged; // the damage line, or "" for none
    } rows[] = {
        {Main::Missing, Bak::Missing, "ctrl+space", ""},
        {Main::Missing, Bak::Good, "ctrl+space", ""}, // the backup is not consulted at a first start
        {Main::Good, Bak::Missing, "alt+space", ""},
        {Main::Good, Bak::Good, "alt+space", ""},
        {Main::Good, Bak::Damaged, "alt+space", ""},
        {Main::Empty, Bak::Good, "ctrl+b", "used"},
        {Main::List, Bak::Good, "ctrl+b", "used"},
        {Main::Number, Bak::Good, "ctrl+b", "used"},
        {Main::Broken, Bak::Good, "ctrl+b", "used"},
        {Main::NotUtf8, Bak::Good, "ctrl+b", "used"},
        {Main::Broken, Bak::Missing, "ctrl+space", "missing"},
        {Main::Broken, Bak::Damaged, "ctrl+space", "missing"},
        {Main::Empty, Bak::Damaged, "ctrl+space", "missing"},
        {Main::TooLarge, Bak::Good, "ctrl+b", "used"},
        {Main::TooLarge, Bak::Missing, "ctrl+space", "missing"},
    };
    int index = 0;
    for (const auto &row : rows) {
        // Names the row in failure messages, since the rows share the same checks.
        SCOPED_TRACE(index++);
        QTemporaryDir dir;
        const QString p = dir.filePath("settings.json");
        const QString b = p + ".bak";
        QByteArray main_bytes;
        switch (row.main) {
        case Main::Missing: break;
        case Main::Good: main_bytes = good_main; break;
        // Valid JSON, yet a map without any key counts as damage, just like the list and the
        // number below.
        case Main::Empty: main_bytes = "{}"; break;
        case Main::List: main_bytes = "[1, 2]"; break;
        case Main::Number: main_bytes = "3"; break;
        case Main::Broken: main_bytes = "{\"hotkey\": \"alt+"; break;
        case Main::NotUtf8: main_bytes = "{\"hotkey\": \"\xff\xfe\"}"; break;
        case Main::TooLarge:
            // The padding alone is as long as the limit, so the text around it pushes the file
            // over while the JSON stays valid.
            main_bytes = "{\"hotkey\": \"alt+space\", \"pad\": \"" + QByteArray(Settings::MAX_FILE_BYTES, 'x') + "\"}";
            break;
        }
        if (row.main != Main::Missing) {
            write_bytes(p, main_bytes);
            ::chmod(QFile::encodeName(p).constData(), 0644); // as an older version left it
        }
        // A missing backup leaves these bytes empty, and read_bytes also returns empty bytes for a
        // file it cannot open. The comparisons for "nothing written yet" therefore hold for absent
        // files too.
        const QByteArray bak_bytes = row.bak == Bak::Good ? good_bak : QByteArray(row.bak == Bak::Damaged ? "{" : "");
        if (row.bak != Bak::Missing)
            write_bytes(b, bak_bytes);

        // Opened before the store is built, because the damage line is written during
        // construction.
        test::LogFile log;
        std::optional<Settings> s;
        s.emplace(p);
        EXPECT_EQ(s->get("hotkey"), Value(row.hotkey));
        const QString damage = QStringLiteral("ERROR velmora: settings file damaged; backup ");
        if (*row.logged) {
            EXPECT_TRUE(log.contains(damage + QLatin1String(row.logged))) << log.text().toStdString();
        } else {
            EXPECT_FALSE(log.contains(damage)) << log.text().toStdString();
        }

        const bool main_good = row.main == Main::Good;
        // A missing file is a first start and not damage, so it causes neither a log line nor a
        // copy kept aside.
        const bool damaged = !main_good && row.main != Main::Missing;
        // What construction wrote.
        if (main_good) {
            EXPECT_EQ(read_bytes(p), main_bytes); // main untouched
            EXPECT_EQ(Settings::read(b)->value("hotkey"), Value("alt+space"));
        } else if (damaged && row.bak == Bak::Good) {
            EXPECT_EQ(read_bytes(b), good_bak); // backup untouched
            // A file too large to read is kept aside before the backup's values replace it.
            EXPECT_EQ(QFileInfo::exists(p + ".damaged"), row.main == Main::TooLarge);
            const std::optional<Object> rewritten = Settings::read(p);
            ASSERT_TRUE(rewritten);
            EXPECT_EQ(rewritten->value("hotkey"), Value("ctrl+b"));
            // The backup's unknown key is restored along with the known ones.
            EXPECT_EQ(rewritten->value("zz"), Value(1));
        } else {
            EXPECT_EQ(read_bytes(p), main_bytes); // nothing written yet
            EXPECT_EQ(read_bytes(b), bak_bytes);
        }

        // The first assignment: a damaged file that no backup could stand in for is kept aside.
        ASSERT_TRUE(s->set("pinned", true)) << log.text().toStdString();
        // Broken with a good backup leaves no copy, as the backup has already replaced it. Broken
        // with a damaged backup gets its copy at this first save, so the old bytes are not lost
        // when the defaults are written. TooLarge with a good backup has had its copy since
        // construction.
        const bool kept_aside = damaged && (row.bak != Bak::Good || row.main == Main::TooLarge);
        EXPECT_EQ(QFileInfo::exists(p + ".damaged"), kept_aside);
        if (kept_aside) {
            EXPECT_EQ(read_bytes(p + ".damaged"), main_bytes);
            // The main file was set to 0644 above, so this mode shows that the copy was tightened
            // and did not just carry its old rights along.
            EXPECT_EQ(mode_of(p + ".damaged"), 0600u) << "kept aside, it is still the owner's alone";
        }
        const std::optional<Object> after = Settings::read(p);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value("pinned"), Value(true));
        EXPECT_EQ(after->value("hotkey"), Value(row.hotkey));
    }
}

TEST_F(SettingsTest, RefusedRenameIsRetriedTenTimesThenReported) {
    Settings s(path());
    ASSERT_TRUE(s.set("swap", true));
    test::LogFile log;
    {
        // Far more refusals than a save makes tries, so this save cannot succeed.
        RenameRefused refused(1000);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(s.set("sp_refresh_token", "SECRET-REFRESH-TOKEN"));
        const qint64 ms = clock.elapsed();
        EXPECT_EQ(g_tries.load(), 10);
        // The sum 30 * (1 + 2 + ... + 10) = 1650 includes a wait after the tenth refusal; without
        // that one it would be 1350. The bound is 10 ms lower, which leaves room for rounding in
        // the clock.
        EXPECT_GE(ms, 1640); // 30 ms times the try's number, ten tries: 1.65 s
    }
    EXPECT_TRUE(log.contains("ERROR velmora: settings not saved: the file is held by another program"));
    // The new content goes to the .tmp file before the rename, so a refused rename leaves it there
    // and the main file as it was.
    EXPECT_TRUE(QFileInfo::exists(path() + ".tmp"));
    EXPECT_EQ(s.get("sp_refresh_token"), Value("SECRET-REFRESH-TOKEN")); // kept in memory
    EXPECT_EQ(Settings::read(path())->value("sp_refresh_token"), Value(""));
    // The token's text contains this word, so the check notices if the failed save put the value
    // into the log.
    EXPECT_FALSE(log.contains("SECRET"));

    // Two refusals, then the other program lets go: one save with both values.
    {
        // The two refusals cost 30 + 60 = 90 ms, and the third try goes through.
        RenameRefused refused(2);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(s.set("pinned", true));
        EXPECT_EQ(g_tries.load(), 3);
        EXPECT_GE(clock.elapsed(), 90);
    }
    const std::optional<Object> file = Settings::read(path());
    EXPECT_EQ(file->value("sp_refresh_token"), Value("SECRET-REFRESH-TOKEN"));
    EXPECT_EQ(file->value("pinned"), Value(true));
    EXPECT_FALSE(log.contains("SECRET"));
}

TEST_F(SettingsTest, OtherSaveFailuresAreLoggedAndReported) {
    // The data folder's place is taken by a plain file: the folder cannot be made.
    write_bytes(m_dir.filePath("data"), "not a folder");
    test::LogFile log;
    Settings s(path());
    EXPECT_FALSE(s.set("pinned", true));
    EXPECT_EQ(s.get("pinned"), Value(true));
    // The newline in the expected text matters: it tells this message from the longer one about a
    // file held by another program, which begins with the same words.
    EXPECT_TRUE(log.contains("ERROR velmora: settings not saved\n")) << log.text().toStdString();
}

// Two threads set keys in one store while a third keeps reading both the file and the store. A
// half-written file, or a save made from an outdated map, would show up as a bad read or a missing
// key.
TEST_F(SettingsTest, ConcurrentWritersNeverLeaveAnUnreadableFile) {
    Settings s(path());
    // Saves once before the reader starts, so there is a file to read from its first round on.
    ASSERT_TRUE(s.set("start", 0));
    constexpr int k_each = 40;
    std::atomic<bool> done{false};
    std::atomic<int> bad_reads{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            if (!Settings::read(path()))
                ++bad_reads;
            ++reads;
            // Reads of the store itself never see a damaged value.
            const Value v = s.get("a_last");
            if (!v.is_null() && !v.is_int())
                ++bad_reads;
        }
    });
    // Each writer has keys of its own, so the final values do not depend on how the two threads
    // interleave.
    auto writer = [&](const char *prefix) {
        for (int i = 0; i < k_each; ++i) {
            s.set(QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(i), i);
            s.set(QStringLiteral("%1_last").arg(QLatin1String(prefix)), i);
        }
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    // Set only after both writers have finished, so the reader runs alongside all of their saves;
    // it is joined before its counters are judged.
    done = true;
    reader.join();
    EXPECT_EQ(bad_reads.load(), 0);
    // Without this, a reader that never got a turn would pass with zero bad reads.
    EXPECT_GT(reads.load(), 0);
    const std::optional<Object> file = Settings::read(path());
    ASSERT_TRUE(file);
    for (int i = 0; i < k_each; ++i) {
        EXPECT_EQ(file->value(QStringLiteral("a_%1").arg(i)), Value(i));
        EXPECT_EQ(file->value(QStringLiteral("b_%1").arg(i)), Value(i));
    }
    // The last assignment of each writer must be the one on disk: 39, with 40 rounds counted from
    // 0.
    EXPECT_EQ(file->value("a_last"), Value(k_each - 1));
    EXPECT_EQ(file->value("b_last"), Value(k_each - 1));
}

// Ids are checked as not secret while the values used with them are: tg_api_id against
// tg_api_hash, sp_client_id against sp_refresh_token.
TEST(SettingsSecrets, SecretKeysAreKnown) {
    for (const char *key : {"sp_refresh_token", "tg_api_hash", "yt_api_key", "tg_remote_app"})
        EXPECT_TRUE(core::settings::is_secret(QLatin1String(key))) << key;
    for (const char *key : {"hotkey", "sp_client_id", "tg_api_id"})
        EXPECT_FALSE(core::settings::is_secret(QLatin1String(key))) << key;
}
