/*
 * Checks how values fixed at build time and environment variables combine into the edition's
 * flags, and when a service address is redirected. Both functions read the environment through a
 * function argument, which env_of fills from a map, so the results don't depend on the machine
 * running the tests. A value set in the build wins over its variable, and one left unset lets the
 * variable decide.
 */
#include "core/edition.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace velmora::core::edition;

namespace {

// The map moves into the returned function, which can then outlive the caller's copy. A name that
// is absent gives nullopt, while one set to nothing gives an empty value; the "empty edition" row
// relies on that difference.
EnvFn env_of(std::map<std::string, QByteArray> vars) {
    return [vars = std::move(vars)](const char *name) -> std::optional<QByteArray> {
        const auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

struct Row {
    const char *what;
    BuildValues build;
    std::map<std::string, QByteArray> env;
    const char *edition;
    bool tester, store, telegram, full;
    const char *data_name;
};

// GoogleTest finds this by argument lookup and prints the row's description on a failure instead
// of its raw bytes.
void PrintTo(const Row &row, std::ostream *os) { *os << row.what; }

// Leaving store as nullopt hands the question to the environment, which is not the same as false:
// with DJVELMORA_STORE=1 a tester build becomes a store copy in the first case and stays a plain
// one in the second.
BuildValues with_edition(const char *e, std::optional<bool> store = std::nullopt) {
    BuildValues b;
    b.edition = QString::fromUtf8(e);
    b.store = store;
    return b;
}

BuildValues with_store(bool store) {
    BuildValues b;
    b.store = store;
    return b;
}

} // namespace

class EditionTable : public ::testing::TestWithParam<Row> {};

// In these rows store holds only together with tester, telegram is off only when both hold, and
// full is the opposite of tester. The data folder's name follows tester alone, so a store copy and
// a plain tester copy share "DJVelmoraTest".
TEST_P(EditionTable, Decides) {
    const Row &r = GetParam();
    const Flags f = decide(r.build, env_of(r.env));
    EXPECT_EQ(f.edition, QString::fromUtf8(r.edition));
    EXPECT_EQ(f.tester, r.tester);
    EXPECT_EQ(f.store, r.store);
    EXPECT_EQ(f.telegram, r.telegram);
    EXPECT_EQ(f.full, r.full);
    EXPECT_EQ(f.data_name, QString::fromUtf8(r.data_name));
}

// Matching is exact: "Tester" and " tester" are reported as given but count as a full copy, and
// only "1" turns the store on. An empty edition stays empty and is not replaced by "full", though
// its flags are those of a full copy.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditionTable,
    ::testing::Values(
        Row{"nothing set", {}, {}, "full", false, false, true, true, "Velmora"},
        Row{"env tester", {}, {{"DJVELMORA_EDITION", "tester"}}, "tester", true, false, true, false, "DJVelmoraTest"},
        Row{"capitalised", {}, {{"DJVELMORA_EDITION", "Tester"}}, "Tester", false, false, true, true, "Velmora"},
        Row{"leading space", {}, {{"DJVELMORA_EDITION", " tester"}}, " tester", false, false, true, true, "Velmora"},
        Row{"empty edition", {}, {{"DJVELMORA_EDITION", ""}}, "", false, false, true, true, "Velmora"},
        Row{"store on full", {}, {{"DJVELMORA_STORE", "1"}}, "full", false, false, true, true, "Velmora"},
        Row{"store on tester",
            {},
            {{"DJVELMORA_EDITION", "tester"}, {"DJVELMORA_STORE", "1"}},
            "tester",
            true,
            true,
            false,
            false,
            "DJVelmoraTest"},
        Row{"store words other than 1",
            {},
            {{"DJVELMORA_EDITION", "tester"}, {"DJVELMORA_STORE", "true"}},
            "tester",
            true,
            false,
            true,
            false,
            "DJVelmoraTest"},
        Row{"store with a space",
            {},
            {{"DJVELMORA_EDITION", "tester"}, {"DJVELMORA_STORE", " 1"}},
            "tester",
            true,
            false,
            true,
            false,
            "DJVelmoraTest"},
        Row{"build tester ignores env edition",
            with_edition("tester"),
            {{"DJVELMORA_EDITION", "full"}},
            "tester",
            true,
            false,
            true,
            false,
            "DJVelmoraTest"},
        Row{"build tester, env store counts",
            with_edition("tester"),
            {{"DJVELMORA_STORE", "1"}},
            "tester",
            true,
            true,
            false,
            false,
            "DJVelmoraTest"},
        Row{"build store false beats env",
            with_edition("tester", false),
            {{"DJVELMORA_STORE", "1"}},
            "tester",
            true,
            false,
            true,
            false,
            "DJVelmoraTest"},
        Row{"build store alone, env edition",
            with_store(true),
            {{"DJVELMORA_EDITION", "tester"}},
            "tester",
            true,
            true,
            false,
            false,
            "DJVelmoraTest"},
        Row{"build store on a full copy", with_store(true), {}, "full", false, false, true, true, "Velmora"}),
    [](const ::testing::TestParamInfo<Row> &info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, and names must
        // differ within the suite. "store on full" becomes "store_on_full", so two descriptions
        // that differ only in punctuation would clash.
        std::string name = info.param.what;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The online services' stand-in: only a plain-HTTP address on this computer takes their place, and
// a packaged build never follows the variable.
TEST(ServiceAddress, OnlyALocalStandInTakesTheServicesPlace) {
    const QString deezer = QStringLiteral("https://api.deezer.com");
    const QString mixesdb = QStringLiteral("https://www.mixesdb.com/w/api.php");
    // Used with a loopback address that is accepted in an unpackaged build, so the packaged flag
    // alone makes the difference.
    BuildValues packaged;
    packaged.packaged = true;
    struct Case {
        const char *value; // DJVELMORA_SERVICES; null: not set
        BuildValues build;
        QString shipped;
        const char *want;
    } cases[] = {
        {nullptr, {}, deezer, "https://api.deezer.com"},
        {"http://127.0.0.1:4567", {}, deezer, "http://127.0.0.1:4567/api.deezer.com"},
        {"http://127.0.0.1:4567/", {}, mixesdb, "http://127.0.0.1:4567/www.mixesdb.com/w/api.php"},
        {"http://[::1]:4567", {}, deezer, "http://[::1]:4567/api.deezer.com"},
        {"http://127.0.0.1:4567", packaged, deezer, "https://api.deezer.com"},
        {"http://192.168.1.5:4567", {}, deezer, "https://api.deezer.com"},
        {"http://localhost:4567", {}, deezer, "https://api.deezer.com"},
        {"http://127.0.0.1.evil.example:4567", {}, deezer, "https://api.deezer.com"},
        {"http://user@127.0.0.1:4567", {}, deezer, "https://api.deezer.com"},
        {"https://127.0.0.1:4567", {}, deezer, "https://api.deezer.com"},
        {"file:///tmp/x", {}, deezer, "https://api.deezer.com"},
        {"http://127.0.0.1", {}, deezer, "https://api.deezer.com"},
        {"", {}, deezer, "https://api.deezer.com"},
    };
    for (const Case &c : cases) {
        std::map<std::string, QByteArray> env;
        // A null value leaves the variable out of the map, while "" sets it to nothing; both cases
        // must return the shipped address.
        if (c.value)
            env["DJVELMORA_SERVICES"] = QByteArray(c.value);
        EXPECT_EQ(service_address(c.shipped, c.build, env_of(env)).toStdString(), std::string(c.want))
            << (c.value ? c.value : "(not set)");
    }
}
