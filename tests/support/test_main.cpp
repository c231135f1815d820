// Entry point of every test program: a private home, the right Qt platform, one QApplication.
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

    QTemporaryDir root;
    velmora::test::point_home_at(root.path());

    const bool needs_x = qEnvironmentVariable("VELMORA_TEST_NEEDS_X") == QLatin1String("1");
    if (needs_x) {
        const QByteArray display = qgetenv("VELMORA_TEST_DISPLAY");
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_QPA_PLATFORMTHEME", "");

    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!listing) {
        if (needs_x && qEnvironmentVariableIsEmpty("DISPLAY")) {
            fprintf(stderr, "no X display: run the X11 tests through ./dev test\n");
            return 1;
        }
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
