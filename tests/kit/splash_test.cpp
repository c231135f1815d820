// The splash: its time functions, the frames they make, and its life from shown to deleted.
#include "kit/splash.h"

#include "kit/editionflags.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using namespace velmora::kit;

TEST(SplashTime, EasingAndClamp) {
    struct Case {
        double x, out, in_out;
    };
    const Case cases[] = {{0, 0, 0}, {0.25, 0.578125, 0.0625}, {0.5, 0.875, 0.5}, {0.75, 0.984375, 0.9375}, {1, 1, 1}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(_ease_out(c.x), c.out) << c.x;
        EXPECT_DOUBLE_EQ(_ease_in_out(c.x), c.in_out) << c.x;
    }
    EXPECT_EQ(_clamp(-0.2), 0.0);
    EXPECT_EQ(_clamp(1.7), 1.0);
    EXPECT_EQ(_clamp(0.37), 0.37);
}

TEST(SplashTime, Keyframes) {
    const Keyframes heart = {{0, 1}, {0.12, 1.13}, {0.24, 1}, {0.36, 1.08}, {0.5, 1}, {1, 1}};
    struct Case {
        double x, want;
    };
    const Case cases[] = {{-1, 1}, {0, 1}, {0.06, 1.065}, {0.12, 1.13}, {0.18, 1.065}, {0.36, 1.08}, {0.75, 1}, {2, 1}};
    for (const Case &c : cases)
        EXPECT_NEAR(_keys(c.x, heart), c.want, 1e-12) << c.x;
    const Keyframes star = {{0, 0}, {0.4, 1.3}, {1, 0.8}};
    EXPECT_NEAR(_keys(0.2, star), 0.65, 1e-12);
    EXPECT_NEAR(_keys(0.7, star), 1.05, 1e-12);
    EXPECT_EQ(_keys(5, star), 0.8);
    EXPECT_EQ(_keys(-5, star), 0.0);
    EXPECT_EQ(_keys(3, {{1, 7}}), 7);
}

namespace {

QImage frame(Splash &sp, double t) {
    QImage img(sp.size_, sp.size_, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    sp.paint_frame(p, t);
    return img;
}

int differing(const QImage &a, const QImage &b, const QRect &r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QRect canvas(double k, double l, double t, double r, double b) {
    return QRect(QPoint(int(l * k), int(t * k)), QPoint(int(r * k), int(b * k)));
}

} // namespace

TEST(SplashFrames, MoveOnlyWhileTheirTimeRuns) {
    ScopedEdition edition(false);
    Splash sp;
    const double k = sp.size_ / 512.0;
    // The label's last turn and the last note end at 3.7 s; from then on nothing moves.
    const QImage still = frame(sp, 3.71), later = frame(sp, 4.2);
    EXPECT_EQ(differing(still, later, still.rect()), 0);
    EXPECT_GT(differing(frame(sp, 3.6), later, still.rect()), 0);

    // The arm swings in: at t = 0 it stands away from its rest, right of the record.
    const QImage start = frame(sp, 0), arm_done = frame(sp, 0.7);
    EXPECT_GT(differing(start, arm_done, canvas(k, 420, 200, 500, 360)), 50);

    // The pulse line is absent until 0.7 s and whole from 1.3 s.
    const QRect pulse = canvas(k, 140, 262, 176, 280);
    EXPECT_EQ(differing(frame(sp, 0.7), frame(sp, 0.69), pulse), 0);
    EXPECT_GT(differing(frame(sp, 0.7), frame(sp, 1.3), pulse), 10);

    // A sparkle is not drawn at its own start, and is drawn after it.
    const QRect spark = canvas(k, 160, 214, 176, 230);
    EXPECT_EQ(differing(frame(sp, 0.99), frame(sp, 1.0), spark), 0);
    EXPECT_GT(differing(frame(sp, 1.0), frame(sp, 1.5), spark), 0);

    // The first note rises above the record from 1.3 s and is gone 1.8 s later.
    const QRect note_area = canvas(k, 250, 96, 300, 150);
    EXPECT_GT(differing(frame(sp, 2.2), frame(sp, 3.11), note_area), 10);
}

TEST(SplashFrames, EditionDecidesRunLengthAndName) {
    {
        ScopedEdition edition(false);
        Splash sp;
        EXPECT_DOUBLE_EQ(sp.total, 4.3);
        EXPECT_FALSE(sp.name.has_value());
    }
    ScopedEdition edition(true);
    Splash sp;
    EXPECT_DOUBLE_EQ(sp.total, 5.0);
    ASSERT_TRUE(sp.name.has_value());
    // The name lies on the record's lower arc, centred below its centre (136.8, 170).
    const QRectF r = sp.name->boundingRect();
    EXPECT_NEAR(r.center().x(), 136.796875, 6);
    EXPECT_GT(r.top(), 170 + 60);
    EXPECT_LT(r.bottom(), 170 + 111 + 4);
    // The name fades in from 2.4 s: absent before, present after 3.3 s.
    const QRect area = r.toAlignedRect();
    EXPECT_EQ(differing(frame(sp, 2.3), frame(sp, 2.4), area), 0);
    EXPECT_GT(differing(frame(sp, 2.3), frame(sp, 3.9), area), 30);
}

TEST(SplashFrames, PixmapsFollowTheScreensRatio) {
    Splash sp;
    const double dpr = sp.layers.value("base").devicePixelRatio();
    EXPECT_EQ(sp.layers.size(), 9);
    for (const QString &name : LAYERS)
        EXPECT_EQ(sp.layers.value(name).width(), int(340 * dpr)) << qPrintable(name);
    EXPECT_EQ(sp.star.width(), int(20 * 0.6640625 * dpr));
    EXPECT_EQ(sp.note.height(), int(36 * 0.6640625 * dpr));
}

TEST(SplashLife, UpOnlyWhileShownAndGoneAfterAClick) {
    EXPECT_FALSE(splash_up(nullptr));
    QPointer<Splash> built = new Splash;
    EXPECT_FALSE(splash_up(built));
    delete built;
    EXPECT_FALSE(splash_up(built));

    QPointer<Splash> sp = show_splash();
    ASSERT_TRUE(sp);
    EXPECT_TRUE(splash_up(sp));
    QTest::mouseClick(sp, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash_up(sp));
    EXPECT_TRUE(sp.isNull());
}

TEST(SplashLife, FadesOutAndClosesItselfWhenItsTimeIsUp) {
    ScopedEdition edition(false);
    QPointer<Splash> sp = show_splash();
    ASSERT_TRUE(sp);
    QTest::qWait(50);
    ASSERT_TRUE(sp);
    EXPECT_TRUE(sp->timer->isActive());
    EXPECT_DOUBLE_EQ(sp->windowOpacity(), 1.0);
    // Jump the clock near the end: the fade is half way at total - FADE / 2.
    sp->total = sp->elapsed() + 0.3;
    QTest::qWait(100);
    ASSERT_TRUE(sp);
    EXPECT_LT(sp->windowOpacity(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sp.isNull(); }, 2000));
}

TEST(SplashLife, ClosesWhenAModalWindowIsActive) {
    QPointer<Splash> sp = show_splash();
    ASSERT_TRUE(sp);
    QDialog dlg;
    QTimer::singleShot(0, &dlg, [&] {
        // Within a tick or two of the modal window the splash is gone.
        (void)QTest::qWaitFor([&] { return sp.isNull(); }, 1000);
        dlg.reject();
    });
    dlg.exec();
    EXPECT_TRUE(sp.isNull());
}
