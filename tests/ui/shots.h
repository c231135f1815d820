/*
 * Brings a window to a chosen state by direct calls, lets events run for 50 ms and grabs it to a
 * PNG. make_shots drives everything: a window picture goes through look_faults, on_desk and save,
 * while splash frames and icon sheets are painted straight into images and skip the check. The
 * first three pictures share one window, each state building on the one before; the small windows
 * get a new rig per edition. A ScopedEdition is made ahead of what it applies to, so it outlives
 * the rig or splash in its block.
 */
#pragma once
// Pictures of the window, the splash and the icons, written to the build folder's shots/ui so
// they can be looked at; made by the Shots tests under offscreen Qt and on the X display. Each
// picture of the window is checked first for what it must show: no text cut short, every column
// whole (look_checks.h).
#include "window_rig.h"

#include "look_checks.h"

#include "kit/brand.h"
#include "kit/editionflags.h"
#include "kit/splash.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace velmora::uitest {

inline QString shots_dir(const QString &platform) {
    // The macro has to be a string literal, as it is joined to the next one at compile time. The
    // platform folder keeps the pictures of different runs apart.
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/shots/ui/") + platform;
    QDir().mkpath(dir);
    return dir;
}

// The window over a dark desktop, so the translucent corners read as on a screen.
inline QImage on_desk(QWidget &w) {
    const QPixmap pm = w.grab();
    // The pixmap's size is in device pixels, so this adds a border of 20 device pixels on each
    // side.
    QImage out(pm.size() + QSize(40, 40), QImage::Format_RGB32);
    out.setDevicePixelRatio(pm.devicePixelRatio());
    out.fill(QColor(40, 44, 52));
    QPainter p(&out);
    // With the ratio set on the image, the painter works in logical units: at a ratio of 2, an
    // offset of 10 lands on device pixel 20.
    p.drawPixmap(QPointF(20 / pm.devicePixelRatio(), 20 / pm.devicePixelRatio()), pm);
    return out;
}

// The order matters to make_shots: the first song is the one it broadcasts, and t[1] becomes the
// last loaded. The last has no tempo or key, so empty cells are pictured too.
inline const std::vector<Song> &showcase_songs() {
    static const std::vector<Song> songs = {
        {QStringLiteral("עומר אדם"), QStringLiteral("תל אביב"), 128, QStringLiteral("Am")},
        {QStringLiteral("Avicii"), QStringLiteral("Levels (Original Mix)"), 126, QStringLiteral("C#m")},
        {QStringLiteral("נועה קירל"), QStringLiteral("מדברת (רמיקס)"), 124, QStringLiteral("C")},
        {QStringLiteral("Static & Ben El"), QStringLiteral("Further Up (Na, Na, Na, Na, Na)"), 125,
         QStringLiteral("Em")},
        {QStringLiteral("אייל גולן"), QStringLiteral("יא מאמא"), 100, QStringLiteral("Dm")},
        {QStringLiteral("Dua Lipa"), QStringLiteral("Don't Start Now"), 124, QStringLiteral("Bm")},
        {QStringLiteral("סטטיק ובן אל תבורי"), QStringLiteral("טיסה 5"), 0, QString()},
    };
    return songs;
}

// Makes every picture of one platform; returns the files written.
inline QStringList make_shots(const QString &platform) {
    // Fifteen paths in the end: 5 windows, 6 splash frames (2 editions by 3 times) and 4 icon
    // sheets (2 editions by 2 icons). Shots.Offscreen checks this sum, so a new picture changes it
    // there too.
    QStringList files;
    const QString dir = shots_dir(platform);
    auto save = [&](const QImage &img, const QString &name) {
        const QString f = dir + QLatin1Char('/') + name;
        img.save(f);
        files << f;
    };
    auto shoot = [&](ui::SearchPopup &w, const QString &name) {
        const QStringList faults = test::look_faults(&w);
        // EXPECT rather than ASSERT, so a picture with faults is still written and can be looked
        // at.
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n" << faults.join(u'\n').toStdString();
        save(on_desk(w), name);
    };
    {
        kit::ScopedEdition edition(false);
        WindowRig rig;
        const auto t = rig.songs(showcase_songs());
        ui::SearchPopup &w = rig.window();
        w.update_status();
        w.update_now_line();
        w.show();
        QTest::qWait(50);
        shoot(w, QStringLiteral("window-empty.png"));

        // The receiver reads its time from this field, so going from 500 here to 900 below ages
        // the announcement without any waiting.
        rig.clock = 500;
        rig.announce(QStringLiteral("עומר אדם"), QStringLiteral("תל אביב"));
        parts(w).edit->setText(QStringLiteral("ת"));
        // The rig's window has no searcher, so the rows are put in by hand; the typed letter is
        // only there to be seen.
        w.fill(ui::TrackList(t.begin(), t.end()));
        w.update_status();
        w.update_now_line();
        QTest::qWait(50);
        shoot(w, QStringLiteral("window-results.png"));

        parts(w).pin->setChecked(true);
        w.select_row(3);
        w.set_mode(ui::Mode::Star);
        // Waits until the receiver notices the closed stream, so the now-playing line below is
        // drawn for a lost connection.
        rig.disconnect_broadcast();
        rig.clock = 900;
        w.set_last_loaded(t[1]);
        w.update_now_line();
        QTest::qWait(50);
        shoot(w, QStringLiteral("window-pinned.png"));
    }
    // The smallest window of each edition.
    for (const bool tester : {false, true}) {
        kit::ScopedEdition edition(tester);
        WindowRig rig;
        rig.songs(showcase_songs());
        ui::SearchPopup &w = rig.window();
        w.resize(620, 300);
        w.update_status();
        w.update_now_line();
        w.show();
        QTest::qWait(50);
        shoot(w, tester ? QStringLiteral("window-tester-small.png") : QStringLiteral("window-full-small.png"));
    }
    for (const bool tester : {false, true}) {
        kit::ScopedEdition edition(tester);
        const QString ed = tester ? QStringLiteral("tester") : QStringLiteral("full");
        kit::Splash sp;
        for (const double t : {0.35, 1.2, 4.0}) {
            QImage img(sp.size_, sp.size_, QImage::Format_RGB32);
            // A new QImage holds undefined pixels, so it needs a background before the frame is
            // painted.
            img.fill(QColor(30, 32, 38));
            QPainter p(&img);
            sp.paint_frame(p, t);
            p.end();
            // Two decimals keep the names regular: 1.2 in the full edition gives
            // splash-full-1.20.png.
            save(img, QStringLiteral("splash-%1-%2.png").arg(ed).arg(t, 0, 'f', 2));
        }
        for (const auto &[name, icon] :
             {std::pair{QStringLiteral("app"), kit::app_icon()}, std::pair{QStringLiteral("tray"), kit::tray_icon()}}) {
            // The icons start at x = 10, 36 and 78, and the last ends at 334; four gaps of 10 make
            // the width 344. The height is 256 plus 10 above and below.
            QImage sheet(16 + 32 + 256 + 40, 276, QImage::Format_RGB32);
            sheet.fill(QColor(236, 236, 236));
            QPainter p(&sheet);
            int x = 10;
            for (const int s : {16, 32, 256}) {
                p.drawPixmap(x, 10, icon.pixmap(QSize(s, s)));
                x += s + 10;
            }
            p.end();
            save(sheet, QStringLiteral("icon-%1-%2.png").arg(name, ed));
        }
    }
    return files;
}

} // namespace velmora::uitest
