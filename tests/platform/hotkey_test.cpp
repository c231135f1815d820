// The global shortcut's states: registering, giving back, changing with rollback, and which
// object a press reaches.
#include "fakelayer.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora::platform;

namespace {

// Drives Hotkey objects against an in-memory layer, so shortcuts can be taken, refused and pressed
// without the real keyboard. Registering a Hotkey adds an entry to fake.grabbed, and
// press_shortcut plays the user's key. A press only queues the callback, so a test must run the
// event loop before it counts calls. Refusals have to be set in fake.refused_shortcuts before the
// registration or change they are meant to hit.
class GlobalShortcut : public ::testing::Test {
protected:
    FakeLayer fake;
    // Must stay below fake: members are built in order and destroyed in reverse, so the layer it
    // refers to outlives it.
    ScopedLayer scoped{fake};

    // Comparing the whole list, not just looking for one spec, also catches a grab that was left
    // behind.
    QStringList grabbed() const {
        QStringList out;
        for (const auto &[h, spec] : fake.grabbed)
            out << spec;
        return out;
    }
};

} // namespace

TEST_F(GlobalShortcut, SpecIsKeptInNormalFormWithTheDefaultForNothing) {
    const std::pair<const char *, const char *> cases[] = {{"", "ctrl+space"},
                                                           {"Shift+Ctrl+F", "ctrl+shift+f"},
                                                           {"Control+Space", "ctrl+space"},
                                                           {"space+ctrl", "ctrl+space"},
                                                           {"tab", "tab"}};
    for (auto [in, want] : cases)
        EXPECT_EQ(Hotkey(nullptr, {}, QString::fromUtf8(in)).spec(), QString::fromUtf8(want)) << in;
    Hotkey plain(nullptr, {});
    EXPECT_EQ(plain.spec(), QStringLiteral("ctrl+space"));
    // The id when none is given; tests with two objects pass different ids, since the id tells
    // their presses apart.
    EXPECT_EQ(plain.hotkey_id(), 1u);
}

TEST_F(GlobalShortcut, RegisterOnceAndUnregisterOnlyWhatIsHeld) {
    Hotkey hk(nullptr, {}, QStringLiteral("ctrl+space"));
    hk.unregister();
    EXPECT_FALSE(hk.registered());
    EXPECT_TRUE(hk.register_());
    // Registering again succeeds without a second grab, so one unregister is enough to let go.
    EXPECT_TRUE(hk.register_());
    EXPECT_EQ(fake.grabbed.size(), 1u);
    // A new spec assigned while registered reaches the system only at the next register.
    hk.set_spec(QStringLiteral("alt+space"));
    EXPECT_EQ(grabbed(), QStringList{QStringLiteral("ctrl+space")});
    // The spec already reads alt+space while ctrl+space is held, so the release must go by what
    // was grabbed, not by the current spec.
    hk.unregister();
    EXPECT_TRUE(fake.grabbed.empty());
    EXPECT_TRUE(hk.register_());
    EXPECT_EQ(grabbed(), QStringList{QStringLiteral("alt+space")});
}

TEST_F(GlobalShortcut, RefusedRegistrationLeavesNothingHeld) {
    fake.refused_shortcuts = {QStringLiteral("ctrl+space")};
    Hotkey hk(nullptr, {});
    EXPECT_FALSE(hk.register_());
    EXPECT_FALSE(hk.registered());
}

TEST_F(GlobalShortcut, ChangeKeepsTheOldShortcutWhenTheNewOneIsRefused) {
    // Refusal applies to the normal form: the "shift+ctrl+f" row is refused by this entry too.
    fake.refused_shortcuts = {QStringLiteral("ctrl+shift+f")};
    struct Case {
        const char *what;
        bool registered_before;
        const char *to;
        bool want;
        const char *spec_after;
        bool registered_after;
    } cases[] = {
        {"accepted, was off", false, "alt+space", true, "alt+space", true},
        {"accepted, was on", true, "alt+space", true, "alt+space", true},
        {"same shortcut again", true, "ctrl+space", true, "ctrl+space", true},
        {"refused, was off", false, "shift+ctrl+f", false, "ctrl+space", false},
        {"refused, was on", true, "ctrl+shift+f", false, "ctrl+space", true},
        {"unreadable means the default", true, "nonsense", true, "ctrl+space", true},
    };
    for (const Case &c : cases) {
        // A new object for each row; its destructor must give the grab back, or the alt+space of
        // the first row would still be listed in the second.
        Hotkey hk(nullptr, {}, QStringLiteral("ctrl+space"));
        if (c.registered_before) {
            ASSERT_TRUE(hk.register_());
        }
        // An accepted change registers even if the shortcut was off. A refused one restores both
        // spec and state: from a held ctrl+space, ctrl+shift+f returns false and ctrl+space is
        // held again.
        EXPECT_EQ(hk.change(QString::fromUtf8(c.to)), c.want) << c.what;
        EXPECT_EQ(hk.spec(), QString::fromUtf8(c.spec_after)) << c.what;
        EXPECT_EQ(hk.registered(), c.registered_after) << c.what;
        EXPECT_EQ(grabbed(), c.registered_after ? QStringList{QString::fromUtf8(c.spec_after)} : QStringList{})
            << c.what;
    }
}

TEST_F(GlobalShortcut, EachPressReachesOnlyItsOwnObject) {
    int search = 0, dj_key = 0;
    Hotkey a(
        nullptr, [&] { ++search; }, QStringLiteral("ctrl+space"), 1);
    Hotkey b(
        nullptr, [&] { ++dj_key; }, QStringLiteral("tab"), 2);
    ASSERT_TRUE(a.register_());
    ASSERT_TRUE(b.register_());

    EXPECT_TRUE(fake.press_shortcut(QStringLiteral("tab")));
    EXPECT_EQ(dj_key, 0); // the callback runs later, from the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(dj_key, 1);
    EXPECT_EQ(search, 0);

    EXPECT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    QCoreApplication::processEvents();
    EXPECT_EQ(search, 1);
    EXPECT_EQ(dj_key, 1);
}

TEST_F(GlobalShortcut, PressesThatAreNotOursOrCannotBeReadArePassedOn) {
    int runs = 0;
    Hotkey a(
        nullptr, [&] { ++runs; }, QStringLiteral("ctrl+space"), 1);
    ASSERT_TRUE(a.register_());
    EXPECT_FALSE(deliver_hotkey_press(std::nullopt, std::nullopt));
    EXPECT_FALSE(deliver_hotkey_press(HOTKEY_SIGNATURE, std::nullopt));
    // Id 1 is registered, so the foreign signature alone turns this press away.
    EXPECT_FALSE(deliver_hotkey_press(fourcc("Othr"), 1));
    EXPECT_FALSE(deliver_hotkey_press(HOTKEY_SIGNATURE, 9));
    // Lets a wrongly queued callback run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    // The first character lands in the highest byte: 'k' is 0x6B, 'b' is 0x62.
    EXPECT_EQ(fourcc("keyb"), 0x6B657962u);
}

TEST_F(GlobalShortcut, AFailingCallbackDoesNotReachTheEventLoop) {
    int runs = 0;
    Hotkey a(
        nullptr,
        [&] {
            ++runs;
            throw std::runtime_error("boom");
        },
        QStringLiteral("ctrl+space"), 1);
    ASSERT_TRUE(a.register_());
    EXPECT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    // A second press shows that the shortcut stays registered and working after its callback
    // threw.
    EXPECT_TRUE(fake.press_shortcut(QStringLiteral("ctrl+space")));
    EXPECT_NO_THROW(QCoreApplication::processEvents());
    EXPECT_EQ(runs, 2);
}
