// Pictures of every settings page in both editions, written to the build folder's
// shots/tools/settings (<edition>_<n>.png) to be looked at for clipped Hebrew, direction and
// contrast. Each window is made as tall as its page so that every card is in the picture, and
// each page is checked first for what it must show (no text cut short, every column whole).
#include "settings_fixture.h"

#include "look_checks.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::tools::settings_dialog;

TEST(SettingsShots, EveryPageInBothEditions) {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/shots/tools/settings");
    QDir().mkpath(dir);
    const std::pair<const char *, Edition> editions[] = {{"full", {false, true, false}},
                                                         {"tester", {true, true, false}}};
    for (const auto &[name, edition] : editions) {
        test::TempHome home;
        core::settings::Settings store(home.data_home() + QStringLiteral("/settings.json"));
        store.set(QStringLiteral("now_source"), QStringLiteral("broadcast"));
        settingstest::Fake fake;
        fake.no_sources = edition.tester;
        fake.terms = edition.tester;
        fake.undo = QStringLiteral("↶ בטל: התאמה ל-Traktor של כל הספרייה");
        fake.review_files = 3;
        fake.review_bytes = 1234567890;
        fake.now = NowPlayingState{true, QStringLiteral("Omer Adam - Tel Aviv")};
        fake.rb = RbStatus{QStringLiteral("/home/dj/Music/rekordbox.xml"), 950, 12};
        fake.folders = {{QStringLiteral("Traktor 4.0.1"), 12040}, {QStringLiteral("Traktor 3.11.1"), std::nullopt}};
        fake.collection = QStringLiteral("/home/dj/Documents/Native Instruments/Traktor 4.0.1/collection.nml");
        fake.chats = {{1, QStringLiteral("House Israel 🇮🇱")}, {2, QStringLiteral("מוזיקה מזרחית")}};
        fake.coverage = {{1, {12345, QDateTime(QDate(2024, 3, 3), QTime(12, 0)).toSecsSinceEpoch()}}};
        fake.auto_dir = home.path() + QStringLiteral("/Downloads/Velmora - טלגרם");
        SettingsDialog w(store, fake.hooks(), 0, edition);
        w.show();
        for (int i = 0; i < w.nav->count(); ++i) {
            w.nav->setCurrentRow(i);
            settingstest::settle();
            auto *page = static_cast<Page *>(w.stack->currentWidget());
            const int tall = page->widget()->sizeHint().height();
            w.resize(860, std::max(620, tall + 4));
            settingstest::settle();
            const QStringList faults = test::look_faults(&w);
            EXPECT_TRUE(faults.isEmpty()) << name << " page " << i + 1 << ":\n" << faults.join(u'\n').toStdString();
            const QImage img = w.grab().toImage();
            ASSERT_FALSE(img.isNull());
            const QString file = dir + QStringLiteral("/%1_%2.png").arg(QLatin1String(name)).arg(i + 1);
            ASSERT_TRUE(img.save(file)) << file.toStdString();
        }
    }
}
