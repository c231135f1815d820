// Traktor's library folders and the choice of the collection the system uses.
#include "core/paths.h"
#include "library/collections.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmora::library;

namespace {

// The version source, the choice and the remembered collection belong to the process, not to a
// test, so each test starts and ends with them cleared. Tests steer the library by changing
// `running` and by making folders.
class Collections : public ::testing::Test {
protected:
    void SetUp() override {
        forget_last_collection();
        set_collection_choice({});
        // The source reads `running` at each call, so a test can open, change or close Traktor
        // midway by assigning to it. It holds `this`, which is why TearDown has to take it out
        // before the fixture goes.
        set_traktor_version_source([this]() -> std::optional<Version> {
            ++version_asks;
            return running;
        });
    }
    void TearDown() override {
        set_traktor_version_source({});
        set_collection_choice({});
        forget_last_collection();
    }
    // Makes "<Documents>/Native Instruments/<folder>/collection.nml", modified `age` seconds ago.
    QString make(const QString &folder, int age, const QByteArray &content = "<NML></NML>") {
        const QString dir = documents_dir() + QStringLiteral("/Native Instruments/") + folder;
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/collection.nml");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // The time is set outright because files made within one test would otherwise be almost
        // equally new. A larger age is an older file: 10 is newer than 100.
        f.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime);
        return path;
    }
    QString memory() const {
        QFile f(velmora::core::paths::data_file(QStringLiteral("traktor_collection.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
    }

    velmora::test::TempHome home;
    std::optional<Version> running;
    int version_asks = 0;
};

// The number has to close the folder's name: a space after it is allowed, but "(old)" after it
// leaves the version empty, as having no number does. "Traktor Pro 3" gives the single element 3.
TEST(CollectionVersion, FolderNames) {
    const struct {
        const char *folder;
        Version v;
    } cases[] = {
        {"Traktor 4.4.2", {4, 4, 2}}, {"Traktor Pro 3", {3}}, {"Traktor 3.11.1 ", {3, 11, 1}}, {"Traktor", {}},
        {"Traktor 4.0 (old)", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folder_version(QStringLiteral("/d/NI/") + QLatin1String(c.folder) + "/collection.nml"), c.v)
            << c.folder;
}

TEST_F(Collections, PickByRunningVersion) {
    const QString v442 = make("Traktor 4.4.2", 100), v3 = make("Traktor 3.11.1", 10);
    // By age the order is 3.11.1 (10), 4.3.1 (40), 4.4 (50), 4.4.2 (100). So for 4.4.0 with 4.4
    // and 4.3.1 at hand, no folder is exact, both share major 4, and 4.3.1 wins as the later one,
    // even though the case passes 4.4 as `newest`: that argument serves only when no version fits.
    const QString v44 = make("Traktor 4.4", 50), v431 = make("Traktor 4.3.1", 40);
    const QStringList all{v442, v3, v44, v431};
    const struct {
        std::optional<Version> running;
        QStringList files;
        QString last, newest, expected;
        const char *why;
    } cases[] = {
        {Version{4, 4, 2}, all, v3, v3, v442, "exact version"},
        {Version{4, 4, 0}, {v44, v431}, "", v44, v431, "same major, latest modified"},
        {Version{4, 4}, {v44, v431, v442}, "", "", v44, "exact needs every element"},
        {Version{5, 0, 0}, all, v44, v3, v44, "no version fits: the remembered one"},
        {Version{5, 0, 0}, all, "/gone/collection.nml", v3, v3, "remembered one gone: the newest"},
        {std::nullopt, all, v442, v3, v442, "closed: the remembered one"},
        {Version{}, all, "", v3, v3, "empty version counts as closed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pick_collection(c.files, c.running, c.last, c.newest), c.expected) << c.why;
}

// The steps build on each other: each one starts from the collection remembered by those before
// it, so their order matters.
TEST_F(Collections, FindRemembersTheRunningTraktor) {
    EXPECT_EQ(find_collection(), std::nullopt);
    EXPECT_EQ(version_asks, 0) << "no collection: the running version is not asked";

    const QString v442 = make("Traktor 4.4.2", 100), v3 = make("Traktor 3.11.1", 10);
    EXPECT_EQ(find_collection(), v3) << "closed, nothing remembered: the newest";
    EXPECT_EQ(memory(), "<none>") << "nothing is written while Traktor is closed";

    running = Version{4, 4, 2};
    EXPECT_EQ(find_collection(), v442);
    EXPECT_EQ(memory(), v442);

    running = std::nullopt;
    EXPECT_EQ(find_collection(), v442) << "closed again: the remembered collection, though 3.11.1 is newer";

    // The choice and the running version point to different folders here, which shows that they
    // are handled apart: the choice gives the result, while the running version is what gets
    // written.
    running = Version{3, 11, 1};
    set_collection_choice([] { return QStringLiteral("Traktor 4.4.2"); });
    EXPECT_EQ(find_collection(), v442) << "the DJ's choice decides the result";
    EXPECT_EQ(memory(), v3) << "what is remembered follows the running Traktor";

    set_collection_choice([] { return QStringLiteral("Traktor 9"); });
    EXPECT_EQ(find_collection(), v3) << "a chosen folder that does not exist counts as automatic";

    // No folder has major version 9 and the choice still names a missing folder, so only the
    // fallbacks are left. Such a fallback is not written down, so the file keeps the path of the
    // removed folder.
    running = Version{9, 0, 0};
    QDir(QFileInfo(v3).path()).removeRecursively();
    EXPECT_EQ(find_collection(), v442) << "remembered folder gone: the newest";
    EXPECT_EQ(memory(), v3) << "and the memory is left as it was";
}

TEST_F(Collections, MemoryFileIsReadOnceAndTrimmed) {
    const QString v442 = make("Traktor 4.4.2", 100);
    make("Traktor 3.11.1", 10);
    // The file has to be in place before the first find_collection of the test, because the
    // library reads it only once after forget_last_collection.
    QDir().mkpath(velmora::core::paths::data_dir());
    QFile f(velmora::core::paths::data_file(QStringLiteral("traktor_collection.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The spaces and the line end must be trimmed, or the path would match no collection and the
    // newer 3.11.1 would be returned.
    f.write("  " + v442.toUtf8() + "\n");
    f.close();
    EXPECT_EQ(find_collection(), v442);
    // With the file gone, a second reading would find nothing and fall back to 3.11.1, so the same
    // answer can only come from memory.
    QFile::remove(f.fileName());
    EXPECT_EQ(find_collection(), v442) << "kept in memory for the rest of the process";
}

TEST_F(Collections, FoldersForTheSettingsWindow) {
    // All are equally old, so the order can come only from the names. The count is read from the
    // start of the text, without parsing it as XML: none of these contents is a complete document.
    make("Traktor", 5, "<COLLECTION ENTRIES=\"12\">");
    make("Traktor 3.11.1", 5, "<?xml?><NML><COLLECTION ENTRIES=\"2500\"><ENTRY>");
    // Two spaces before ENTRIES, or another attribute in front of it as in 4.5 below, give no
    // count: the tag is matched literally.
    make("Traktor 4.0 (old)", 5, "<COLLECTION  ENTRIES=\"3\">");
    // The 4000 spaces push the tag just past the part of the file that is read.
    make("Traktor 4.4.2", 5, QByteArray(4000, ' ') + "<COLLECTION ENTRIES=\"9\">");
    make("Traktor 4.5", 5, "<COLLECTION X=\"1\" ENTRIES=\"9\">");
    const QList<TraktorFolder> folders = traktor_folders();
    ASSERT_EQ(folders.size(), 5);
    EXPECT_EQ(folders[0], (TraktorFolder{"Traktor 4.5", std::nullopt}));
    EXPECT_EQ(folders[1], (TraktorFolder{"Traktor 4.4.2", std::nullopt})) << "beyond the first 4000 characters";
    EXPECT_EQ(folders[2], (TraktorFolder{"Traktor 3.11.1", 2500}));
    // The order of the two unnumbered folders between themselves is not promised, so their names
    // are sorted before they are compared.
    QStringList unnumbered{folders[3].name, folders[4].name};
    unnumbered.sort();
    EXPECT_EQ(unnumbered, QStringList({"Traktor", "Traktor 4.0 (old)"})) << "names without a number come last";
    for (const TraktorFolder &f : folders.mid(3))
        EXPECT_EQ(f.songs, f.name == "Traktor" ? std::optional<int>(12) : std::nullopt);
}

TEST_F(Collections, ChoiceMismatch) {
    make("Traktor 4.4.2", 100);
    make("Traktor 3.11.1", 10);
    EXPECT_EQ(choice_mismatch(), std::nullopt) << "Traktor closed";
    running = Version{4, 4, 2};
    EXPECT_EQ(choice_mismatch(), std::nullopt) << "automatic";
    set_collection_choice([] { return QStringLiteral("Traktor 3.11.1"); });
    // The chosen folder comes first, the one fitting the running Traktor second.
    EXPECT_EQ(choice_mismatch(), (ChoiceMismatch{"Traktor 3.11.1", "Traktor 4.4.2"}));
    set_collection_choice([] { return QStringLiteral("Traktor 4.4.2"); });
    EXPECT_EQ(choice_mismatch(), std::nullopt) << "the chosen one is open";
    // Neither folder has major version 5, so there is no open collection to set against the
    // choice, and nothing is reported.
    running = Version{5, 1, 0};
    set_collection_choice([] { return QStringLiteral("Traktor 3.11.1"); });
    EXPECT_EQ(choice_mismatch(), std::nullopt) << "no folder fits the running version";
}

} // namespace
