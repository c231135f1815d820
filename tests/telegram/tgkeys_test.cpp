// The choice of the Telegram application key and the maker's switch.
#include "telegram/tgkeys.h"

#include "core/settings.h"
#include "log_capture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using telegram::tgkeys::Key;

namespace {

const QString HASH_A = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString HASH_B = QStringLiteral("fedcba9876543210fedcba9876543210");

struct KeysRig {
    QTemporaryDir dir;
    core::settings::Settings store{dir.filePath(QStringLiteral("settings.json"))};
    core::edition::BuildValues build;
    KeysRig() {
        build.tg_app = std::pair(QStringLiteral("111"), QStringLiteral("mainhash111111111111"));
        build.tg_spare = std::pair(QStringLiteral("222"), QStringLiteral("sparehash22222222222"));
    }
    std::optional<QString> chosen_id() const {
        const std::optional<Key> k = telegram::tgkeys::keys(store, build);
        return k ? std::optional(k->first) : std::nullopt;
    }
};

} // namespace

TEST(TgKeys, OwnKeyRules) {
    struct Case {
        const char *id;
        QString hash;
        bool own;
    } const cases[] = {
        {"12345", HASH_A, true},
        {"  12345 ", QStringLiteral("  ") + HASH_A + QStringLiteral(" "), true}, // trimmed
        {"12a45", HASH_A, false},                                                // id with a letter
        {"", HASH_A, false},
        {"12345", QStringLiteral("0123456789abcdef012"), false},   // 19 characters
        {"12345", QStringLiteral("0123456789abcdef0123"), true},   // exactly 20
        {"12345", QStringLiteral("0123456789abcdef012-3"), false}, // not only letters and digits
    };
    for (const Case &c : cases) {
        KeysRig rig;
        rig.store.set(QStringLiteral("tg_api_id"), QString::fromUtf8(c.id));
        rig.store.set(QStringLiteral("tg_api_hash"), c.hash);
        const std::optional<Key> own = telegram::tgkeys::own(rig.store);
        EXPECT_EQ(own.has_value(), c.own) << c.id << " " << qPrintable(c.hash);
        if (own) {
            EXPECT_EQ(own->first, QString::fromUtf8(c.id).trimmed());
        }
    }
}

TEST(TgKeys, ChoiceOrderSkipsRefusedButNeverTheOwnKey) {
    KeysRig rig;
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("111")); // the copy's main key
    telegram::tgkeys::mark_bad(rig.store, {QStringLiteral("111"), QStringLiteral("mainhash111111111111")});
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("222")); // then its spare key
    telegram::tgkeys::mark_bad(rig.store, {QStringLiteral("222"), QStringLiteral("sparehash22222222222")});
    EXPECT_EQ(rig.chosen_id(), std::nullopt); // the DJ must type a key

    ASSERT_TRUE(telegram::tgkeys::set_remote(rig.store, QStringLiteral("333:remotehash"), rig.build));
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("333")); // the maker's key comes before the copy's

    rig.store.set(QStringLiteral("tg_api_id"), QStringLiteral("444"));
    rig.store.set(QStringLiteral("tg_api_hash"), HASH_A);
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("444")); // the DJ's own key first
    telegram::tgkeys::mark_bad(rig.store, {QStringLiteral("444"), HASH_A});
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("444")); // and never left out

    // The refused list names keys by their ids only: no hash outside the secret settings.
    const core::jsonvalue::Array bad = rig.store.get(QStringLiteral("tg_bad_apps")).to_array();
    EXPECT_EQ(bad, (core::jsonvalue::Array{QStringLiteral("111"), QStringLiteral("222")}));
}

TEST(TgKeys, MakerSwitch) {
    KeysRig rig;
    test::LogCapture log("velmora.telegram");
    // An unreadable value changes nothing.
    EXPECT_FALSE(telegram::tgkeys::set_remote(rig.store, QStringLiteral("nonsense"), rig.build));
    EXPECT_TRUE(
        log.contains(QStringLiteral("tg switch in the channel description is not 'api_id:api_hash' — ignored")));
    // A new key: stored scrambled, chosen, the change told without the hash.
    EXPECT_TRUE(
        telegram::tgkeys::set_remote(rig.store, QStringLiteral(" 555:") + HASH_B + QStringLiteral(" "), rig.build));
    const QString stored = rig.store.get(QStringLiteral("tg_remote_app")).to_string();
    EXPECT_FALSE(stored.contains(HASH_B));
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("555"));
    EXPECT_TRUE(log.contains(QStringLiteral("telegram app key switched by the owner: app 111 → app 555")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(HASH_B));
    // The same key again: no change.
    EXPECT_FALSE(telegram::tgkeys::set_remote(rig.store, QStringLiteral("555:") + HASH_B, rig.build));
    // A refused switched key is taken off the refused list when switched in again.
    telegram::tgkeys::mark_bad(rig.store, {QStringLiteral("555"), HASH_B});
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("111"));
    EXPECT_TRUE(telegram::tgkeys::set_remote(rig.store, QStringLiteral("556:") + HASH_B, rig.build));
    EXPECT_TRUE(telegram::tgkeys::set_remote(rig.store, QStringLiteral("555:") + HASH_B, rig.build));
    EXPECT_EQ(rig.chosen_id(), QStringLiteral("555"));
    // "off", "builtin" and the empty text clear it, letter case ignored.
    for (const char *off : {"OFF", "builtin", "  "}) {
        telegram::tgkeys::set_remote(rig.store, QStringLiteral("557:") + HASH_B, rig.build);
        EXPECT_TRUE(telegram::tgkeys::set_remote(rig.store, QString::fromUtf8(off), rig.build)) << off;
        EXPECT_TRUE(rig.store.get(QStringLiteral("tg_remote_app")).to_string().isEmpty());
        EXPECT_EQ(rig.chosen_id(), QStringLiteral("111"));
    }
    // Under the DJ's own key a switch changes nothing the client uses.
    rig.store.set(QStringLiteral("tg_api_id"), QStringLiteral("9"));
    rig.store.set(QStringLiteral("tg_api_hash"), HASH_A);
    EXPECT_FALSE(telegram::tgkeys::set_remote(rig.store, QStringLiteral("558:") + HASH_B, rig.build));
}

TEST(TgKeys, HasAppKeys) {
    core::edition::BuildValues none;
    EXPECT_FALSE(telegram::tgkeys::has_app_keys(none));
    none.tg_spare = std::pair(QStringLiteral("1"), QStringLiteral("h"));
    EXPECT_TRUE(telegram::tgkeys::has_app_keys(none));
}
