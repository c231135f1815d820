// Window capture through an operating-system layer: permission, window, visible part, the
// window-only picture and the screen picture, and the scales that come with them.
#include "platform/layer.h"
#include "screen/capture.h"
#include "screen_helpers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace velmora;
using namespace velmora::traktor_view;
using velmora::test::LogCapture;
using velmora::test::ScopedProgram;

namespace {

class ShotLayer : public sysutil::Layer {
public:
    std::set<std::string, std::less<>> offered{"can_read_screen", "traktor_window", "visible_rect", "grab_window",
                                               "grab_screen", "ui_scale", "GRAB_WINDOW_ALWAYS"};
    bool permission = true;
    std::optional<bool> askedWithPrompt;
    std::optional<sysutil::Rect> window{sysutil::Rect{0, 0, 1000, 700}};
    std::optional<sysutil::Rect> visible{sysutil::Rect{10, 20, 810, 520}};
    std::optional<QImage> windowPicture;
    QImage screenPicture{800, 500, QImage::Format_RGB32};
    bool always = false;
    bool failScreen = false;
    int windowGrabs = 0, screenGrabs = 0;
    std::optional<sysutil::Rect> scaleAskedFor;
    double scale = 1.25;

    bool offers(std::string_view name) const override { return offered.count(name) > 0 || Layer::offers(name); }
    bool can_read_screen(bool prompt) override {
        askedWithPrompt = prompt;
        return permission;
    }
    std::optional<sysutil::Rect> traktor_window() override { return window; }
    std::optional<sysutil::Rect> visible_rect(const sysutil::Rect &) override { return visible; }
    std::optional<QImage> grab_window(const std::optional<sysutil::Rect> &, const sysutil::Rect &) override {
        ++windowGrabs;
        return windowPicture;
    }
    QImage grab_screen(const sysutil::Rect &) override {
        ++screenGrabs;
        if (failScreen)
            throw sysutil::PlatformError("display gone");
        return screenPicture;
    }
    bool GRAB_WINDOW_ALWAYS() const override { return always; }
    double ui_scale(const sysutil::Rect &rect, double) override {
        scaleAskedFor = rect;
        return scale;
    }
};

TEST(Capture, NoShotWithoutPermissionWindowOrPicture) {
    struct C {
        const char *name;
        std::function<void(ShotLayer &)> setUp;
    };
    const C cases[] = {
        {"permission missing", [](ShotLayer &l) { l.permission = false; }},
        {"no window", [](ShotLayer &l) { l.window.reset(); }},
        {"no display shows enough of it", [](ShotLayer &l) { l.visible.reset(); }},
        {"a null screen picture", [](ShotLayer &l) { l.screenPicture = QImage(); }},
        {"a layer that cannot find windows", [](ShotLayer &l) { l.offered.erase("traktor_window"); }},
        {"a layer that cannot grab the screen", [](ShotLayer &l) { l.offered.erase("grab_screen"); }},
    };
    ScopedProgram serato(djsoft::SERATO);
    for (const C &c : cases) {
        ShotLayer layer;
        c.setUp(layer);
        LogCapture log;
        EXPECT_FALSE(capture(layer)) << c.name;
        EXPECT_TRUE(log.lines().isEmpty()) << c.name << ": nothing logged";
        if (layer.askedWithPrompt) {
            EXPECT_FALSE(*layer.askedWithPrompt) << c.name << ": no system prompt";
        }
    }
}

TEST(Capture, ALayerWithoutThePermissionCheckGrantsIt) {
    ShotLayer layer;
    layer.offered.erase("can_read_screen");
    layer.permission = false;
    EXPECT_TRUE(capture(layer));
    EXPECT_FALSE(layer.askedWithPrompt);
}

TEST(Capture, TriesTheWindowAloneWhereItHelps) {
    const QImage windowOnly(400, 250, QImage::Format_RGB32);
    struct C {
        const char *name;
        const djsoft::DJApp *program;
        bool always;
        std::optional<QImage> windowPicture;
        int windowGrabs, screenGrabs;
        QSize size;
        const char *line; // nullptr: no window-only line
    };
    const C cases[] = {
        {"Serato, screen only", &djsoft::SERATO, false, windowOnly, 0, 1, {800, 500}, nullptr},
        {"Traktor, screen only", &djsoft::TRAKTOR, false, windowOnly, 0, 1, {800, 500}, nullptr},
        {"Traktor where the layer always grabs the window", &djsoft::TRAKTOR, true, windowOnly, 1, 0, {400, 250},
         "window-only capture 400x250"},
        {"VirtualDJ, window picture", &djsoft::VIRTUALDJ, false, windowOnly, 1, 0, {400, 250},
         "window-only capture 400x250"},
        {"Rekordbox, null window picture", &djsoft::REKORDBOX, false, QImage(), 1, 1, {800, 500},
         "window-only capture unavailable; using the screen"},
        {"Rekordbox, no window picture", &djsoft::REKORDBOX, false, std::nullopt, 1, 1, {800, 500},
         "window-only capture unavailable; using the screen"},
    };
    for (const C &c : cases) {
        ScopedProgram program(*c.program);
        ShotLayer layer;
        layer.always = c.always;
        layer.windowPicture = c.windowPicture;
        LogCapture log;
        const auto shot = capture(layer);
        ASSERT_TRUE(shot) << c.name;
        EXPECT_EQ(shot->image.size(), c.size) << c.name;
        EXPECT_EQ(layer.windowGrabs, c.windowGrabs) << c.name;
        EXPECT_EQ(layer.screenGrabs, c.screenGrabs) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("window-only capture")), c.line != nullptr) << c.name;
        if (c.line) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << c.name;
        }
    }
}

TEST(Capture, ScalesOfTheShot) {
    ScopedProgram traktor(djsoft::TRAKTOR);
    ShotLayer layer;
    layer.visible = sysutil::Rect{100, 0, 1612, 900};
    layer.screenPicture = QImage(3024, 1800, QImage::Format_RGB32);
    layer.scale = 2.0;
    const auto shot = capture(layer);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->rect, (Rect{100, 0, 1612, 900}));
    EXPECT_DOUBLE_EQ(*shot->px_per_coord, 2.0);
    EXPECT_DOUBLE_EQ(*shot->ui_scale, 2.0);
    EXPECT_EQ(layer.scaleAskedFor, layer.window) << "the interface scale is asked for the whole window";
}

TEST(Capture, AFailingLayerGivesNoShotAndIsLogged) {
    ScopedProgram traktor(djsoft::TRAKTOR);
    ShotLayer layer;
    layer.failScreen = true;
    LogCapture log;
    EXPECT_FALSE(capture(layer));
    EXPECT_TRUE(log.contains(QStringLiteral("traktor capture:")));
    EXPECT_TRUE(log.contains(QStringLiteral("display gone")));
}

} // namespace
