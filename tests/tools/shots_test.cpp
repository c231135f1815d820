// Pictures of the bug report and privacy windows and of the update boxes, written to the build
// folder's shots/tools so they can be looked at; each window is checked first for what it must
// show (no text cut short, every column whole).
#include "look_checks.h"

#include "core/settings.h"
#include "server/requests.h"
#include "server/updater.h"
#include "test_env.h"
#include "tools/bug_dialog.h"
#include "tools/privacy.h"

#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Each window gets fixed sample content and then goes through save(), which shows it, checks its
// look, grabs it and writes a PNG into the folder from shots_dir(). Whatever state a picture is
// meant to show has to be set before that call. The names passed to save() must differ, because
// they all land in one folder.
QString shots_dir() {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/shots/tools");
    QDir().mkpath(dir);
    return dir;
}

// Look faults are only expected against, so the picture of a faulty window is still written and
// can be looked at. A failed grab or write leaves this helper alone; the test goes on to the next
// window.
void save(QWidget &w, const QString &name) {
    w.show();
    // Runs the event loop so that pending layout and paint events are handled before the check and
    // the grab.
    QTest::qWait(50);
    const QStringList faults = test::look_faults(&w);
    EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n" << faults.join(u'\n').toStdString();
    const QImage img = w.grab().toImage();
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(shots_dir() + QLatin1Char('/') + name));
}

} // namespace

TEST(Shots, BugReportPrivacyAndUpdateWindows) {
    test::TempHome home;
    core::settings::Settings store(home.data_home() + QStringLiteral("/s.json"));
    server::Requests requests;
    QPixmap screen(1920, 1080);
    screen.fill(QColor(24, 26, 32));
    {
        // The block ends the painter before the pixmap is handed on to compose().
        QPainter p(&screen);
        p.fillRect(40, 40, 1840, 400, QColor(60, 64, 80));
        p.fillRect(40, 480, 900, 560, QColor(90, 40, 40));
        p.fillRect(980, 480, 900, 560, QColor(40, 70, 110));
    }
    tools::bug_dialog::BugDialog with_shot(store, requests, QStringLiteral("לחצתי Shift+← והשיר לא נטען לדק A."),
                                           tools::bug_dialog::compose({{QRect(0, 0, 1920, 1080), 1, screen}}));
    save(with_shot, QStringLiteral("bug_dialog.png"));
    tools::bug_dialog::BugDialog bare(store, requests, QString(), std::nullopt);
    // The text is empty and there is no screenshot; clicking before save() puts the dialog's
    // answer in the picture.
    QTest::mouseClick(bare.send_button(), Qt::LeftButton);
    save(bare, QStringLiteral("bug_dialog_refused.png"));
    tools::privacy::PrivacyDialog notice;
    save(notice, QStringLiteral("privacy.png"));
    auto offer = server::updater::Updater::make_offer_box(
        QJsonObject{{"version", "0.9.27"}, {"notes", "• חיפוש מהיר יותר\n• תיקון טעינה לדק B"}});
    save(*offer, QStringLiteral("update_offer.png"));
    QProgressDialog progress(QStringLiteral("מוריד את הגרסה החדשה…"), QStringLiteral("ביטול"), 0, 100);
    progress.setLayoutDirection(Qt::RightToLeft);
    // Stays below the maximum of 100, at which a progress dialog resets itself by default.
    progress.setValue(42);
    save(progress, QStringLiteral("update_progress.png"));
    QMessageBox *done = server::updater::show_updated(QStringLiteral("0.9.27"));
    save(*done, QStringLiteral("update_finished.png"));
    done->close();
}
