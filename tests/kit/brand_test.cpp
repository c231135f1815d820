// The application's pictures: SVG drawing at device pixel ratios, the edition tag and the
// icons of both editions, and opening the guide.
#include "kit/brand.h"

#include "kit/editionflags.h"
#include "log_capture.h"
#include "ui_support.h"

#include "test_env.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

int opaque_pixels(const QImage &img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

} // namespace

TEST(Render, SizeFollowsDevicePixelRatio) {
    struct Case {
        double w, h, dpr;
        int dev_w, dev_h;
    };
    const Case cases[] = {
        {20, 0, 2.0, 40, 40},  // square when h is absent
        {25, 0, 1.5, 37, 37},  // 37.5 truncated
        {30, 10, 1.0, 30, 10}, // stretched to w x h
        {16, 16, 1.0, 16, 16},
    };
    for (const Case &c : cases) {
        const QPixmap pm = kit::render(QStringLiteral("logo.svg"), c.w, c.h, c.dpr);
        EXPECT_EQ(pm.width(), c.dev_w) << c.w << "@" << c.dpr;
        EXPECT_EQ(pm.height(), c.dev_h) << c.w << "@" << c.dpr;
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), c.dpr);
    }
    const QPixmap pm = kit::render(QStringLiteral("logo.svg"), 20, 0, 2.0);
    EXPECT_NEAR(pm.deviceIndependentSize().width(), 20.0, 1e-9);
}

TEST(Render, DrawsEveryAssetAndLeavesMissingOnesTransparent) {
    const QStringList files = {"logo.svg",    "tray.svg",   "l_base.svg", "l_mark.svg",    "l_band.svg",
                               "l_heart.svg", "l_wave.svg", "l_cups.svg", "l_armbase.svg", "l_arm.svg",
                               "l_top.svg",   "l_star.svg", "l_note.svg"};
    for (const QString &f : files)
        EXPECT_GT(opaque_pixels(kit::render(f, 64).toImage()), 0) << qPrintable(f);
    const QPixmap missing = kit::render(QStringLiteral("no-such.svg"), 24, 12);
    EXPECT_EQ(missing.size(), QSize(24, 12));
    EXPECT_EQ(opaque_pixels(missing.toImage()), 0);
}

TEST(Render, TrayArtworkIsTheRecordAlone) {
    // Square, transparent outside the record's disc, gold in its middle.
    const QImage img = kit::render(QStringLiteral("tray.svg"), 64).toImage();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    const QColor mid = img.pixelColor(32, 32);
    EXPECT_GT(mid.red(), 180);
    EXPECT_GT(mid.green(), 120);
    EXPECT_LT(mid.blue(), 120);
}

TEST(ProBadge, SitsInTheBottomRightCornerAtEveryScale) {
    // 100 x 100: the tag spans (38, 68) to (100, 100).
    QPixmap pm(100, 100);
    pm.fill(Qt::transparent);
    kit::pro_badge(pm);
    const QImage img = pm.toImage();
    EXPECT_EQ(qAlpha(img.pixel(30, 90)), 0);   // left of the tag
    EXPECT_EQ(qAlpha(img.pixel(90, 60)), 0);   // above it
    EXPECT_GT(qAlpha(img.pixel(45, 73)), 200); // inside, near its top-left
    EXPECT_GT(img.pixelColor(45, 73).red(), 200);

    // A 64-pixel pixmap at ratio 2 is a 32-point icon: the tag covers the lower-right 0.62 x 0.32
    // of it in device pixels too.
    QPixmap hi(64, 64);
    hi.fill(Qt::transparent);
    hi.setDevicePixelRatio(2.0);
    kit::pro_badge(hi);
    const QImage himg = hi.toImage();
    EXPECT_EQ(qAlpha(himg.pixel(20, 60)), 0);
    EXPECT_GT(qAlpha(himg.pixel(40, 56)), 200);
}

TEST(Icons, HoldTenSizesWithTheTagOnlyInTheFullEdition) {
    for (const bool tester : {false, true}) {
        kit::ScopedEdition edition(tester);
        for (const QIcon &icon : {kit::app_icon(), kit::tray_icon()}) {
            const QList<QSize> sizes = icon.availableSizes();
            ASSERT_EQ(sizes.size(), 10);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(sizes[i], QSize(kit::ICON_SIZES[i], kit::ICON_SIZES[i]));
            // The tray artwork is transparent in its corners; the tag fills the bottom-right one.
            const QImage small = icon.pixmap(QSize(16, 16)).toImage();
            EXPECT_EQ(qAlpha(small.pixel(15, 15)) > 0, !tester);
            const QImage big = icon.pixmap(QSize(256, 256)).toImage();
            EXPECT_EQ(qAlpha(big.pixel(250, 250)) > 0, !tester);
        }
    }
}

TEST(Assets, PathIsJoinedWithoutLookingAtTheDisk) {
    EXPECT_EQ(kit::asset(QStringLiteral("x.svg")), kit::ASSETS() + QStringLiteral("/x.svg"));
    EXPECT_EQ(kit::asset(QStringLiteral("nope/y")), kit::ASSETS() + QStringLiteral("/nope/y"));
}

class GuideTest : public ::testing::Test {
protected:
    void SetUp() override { QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open"); }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        kit::set_assets_dir({});
    }
    uitest::UrlSink sink;
};

TEST_F(GuideTest, OpensTheGuideForAButtonsCheckedFlag) {
    EXPECT_TRUE(kit::open_guide(false));
    ASSERT_EQ(sink.opened.size(), 1);
    const QString local = sink.opened[0].toLocalFile();
    EXPECT_TRUE(local.endsWith(QStringLiteral("guide_tg_own_key.html")));
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("dir=\"rtl\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("api_hash")));
}

TEST_F(GuideTest, MissingGuideIsLoggedAndNothingOpens) {
    QTemporaryDir dir;
    kit::set_assets_dir(dir.path());
    test::LogCapture capture("velmora.brand", test::LogCapture::Levels::WarningsUp);
    EXPECT_FALSE(kit::open_guide(QStringLiteral("guide_tg_own_key.html")));
    EXPECT_TRUE(sink.opened.isEmpty());
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines()[0],
              QStringLiteral("guide missing: ") + dir.path() + QStringLiteral("/guide_tg_own_key.html"));
}

// The windows' emoji draw in colour (🟢 green, 🟣 purple, 🎛 the colour glyph), not in the text's
// colour as a symbol font draws them, in the windows' named family and in the application's own
// font.
TEST(Fonts, EmojiDrawInColour) {
    kit::install_font_fallbacks();
    for (const QString &family : {QStringLiteral("Segoe UI"), QApplication::font().family()})
        for (const char *emoji : {"🟢", "🟣", "🎛"}) {
            QLabel label(QString::fromUtf8(emoji));
            QFont font(family);
            font.setPixelSize(40);
            label.setFont(font);
            // Blue text on white: a glyph drawn in the text's colour only has pixels between the
            // two, (x, x, 255); a colour glyph has others.
            label.setStyleSheet(QStringLiteral("background: white; color: #0000ff"));
            label.resize(80, 80);
            const QImage img = label.grab().toImage();
            int own_colour = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor p = img.pixelColor(x, y);
                    own_colour += std::abs(p.red() - p.green()) > 40 || p.blue() < 200;
                }
            EXPECT_GT(own_colour, 50) << family.toStdString() << " " << emoji;
            // The emoji font does not stand in for the text's: a space keeps a text font's width.
            const QFontMetrics m(font);
            EXPECT_LT(m.horizontalAdvance(u' '), m.horizontalAdvance(QStringLiteral("נ"))) << family.toStdString();
        }
}
