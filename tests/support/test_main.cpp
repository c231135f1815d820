// Entry point of every test program: a private home, the right Qt platform, one QApplication.
// A program that needs a display gets one of its own (private_display.h); the others get none.
#include "private_display.h"
#include "test_env.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

int main(int argc, char **argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;

    const bool needs_x = qEnvironmentVariable("VELMORA_TEST_NEEDS_X") == QLatin1String("1");
    // A display of the developer's choosing (to watch the tests) replaces the private one.
    const QByteArray chosen = qgetenv("VELMORA_TEST_DISPLAY");
    std::unique_ptr<velmora::test::PrivateDisplay> display;
    if (needs_x && !listing) {
        if (chosen.isEmpty()) {
            velmora::test::enter_own_process_space(argc, argv);
            display = std::make_unique<velmora::test::PrivateDisplay>();
            if (!display->ok())
                return 1;
        } else {
            qputenv("DISPLAY", chosen);
        }
    } else if (!needs_x && !listing && qEnvironmentVariable("VELMORA_TEST_OWN_SPACE") == QLatin1String("1")) {
        // Without a display, for tests that mount file systems where nothing else sees them.
        velmora::test::enter_own_process_space(argc, argv);
    }

    QTemporaryDir root;
    velmora::test::point_home_at(root.path());

    if (needs_x) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // Nothing reaches the desktop the tests were started from.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_QPA_PLATFORMTHEME", "");

    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
