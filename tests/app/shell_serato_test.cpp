// The Serato poll end to end: Serato writes its live session file as it plays, and the
// now-playing line follows the song on air; the deck loader's check reads the same record.
#include "app/shell.h"
#include "app/shell_life.h"
#include "app/shell_serato.h"

#include "../library/serato/serato_fixture.h"
#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/services.h"
#include "log_capture.h"
#include "fakelayer.h"
#include "search/nowplaying.h"
#include "test_env.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using app::Shell;
using namespace velmora::library::testing;

namespace {

class SeratoPoll : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<core::settings::Settings>(home.data_home() + QStringLiteral("/settings.json"));
        store->set(QStringLiteral("broadcast_port"), 0);
        write_bytes(serato + "/database V2", {});
    }
    void TearDown() override {
        shell.reset();
        core::djsoft::set_current(core::djsoft::TRAKTOR);
    }
    // The shell, with Serato running and active.
    Shell &serato_active() {
        shell = std::make_unique<Shell>(*qApp, *store, Shell::Options{});
        fake.apps.push_back({7001, QStringLiteral("serato"), 7001});
        fake.proc_names[7001] = QStringLiteral("serato");
        shell->life->watch();
        EXPECT_EQ(&core::djsoft::current(), &core::djsoft::SERATO);
        return *shell;
    }
    // A tick of the poll, and the now-playing receiver's path once the tick's reading is back.
    QString tick() {
        shell->serato->tick();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !shell->serato->reading(); }, 5000));
        return shell->nowplaying->path();
    }

    test::TempHome home;
    platform::FakeLayer fake;
    platform::ScopedLayer layer{fake};
    std::unique_ptr<core::settings::Settings> store;
    std::unique_ptr<Shell> shell;
    QString serato = QDir::homePath() + "/Music/_Serato_";
    QString live = serato + "/History/Sessions/7.session";
    QString a = QDir::homePath() + "/Music/Ayla - Sun.mp3", b = QDir::homePath() + "/Music/Dana - Moon.mp3";
};

TEST_F(SeratoPoll, NowPlayingFollowsTheLiveSession) {
    Shell &s = serato_active();

    // Deck A plays a, deck B holds b loaded later: a is on air.
    const QByteArray loads =
        entry({{2, utf16(a)}, {28, be32(100)}, {31, be32(1)}}) + entry({{2, utf16(b)}, {28, be32(200)}, {31, be32(2)}});
    write_bytes(live, loads);
    EXPECT_EQ(tick(), a);
    EXPECT_EQ(s.nowplaying->title(), "Ayla - Sun") << "a song the library lacks shows its file name";

    // The DJ takes a off deck A: b is on air from the next tick.
    write_bytes(live, loads + entry({{2, utf16(a)}, {28, be32(100)}, {29, be32(400)}, {31, be32(1)}}));
    EXPECT_EQ(tick(), b);

    // The deck loader's check after a drop reads the same record.
    loader::LoaderServices services;
    app::SeratoPoll::fill(services);
    EXPECT_EQ(services.serato_find_dirs(store.get()), QStringList({serato}));
    EXPECT_EQ(services.serato_loaded_now({serato}), (loader::SeratoDecks{{2, {200.0, b}}}));
    EXPECT_EQ(services.serato_live_session({serato}), live);

    // With another DJ program in use the poll reads nothing.
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    write_bytes(live, loads);
    EXPECT_EQ(tick(), b);
}

// A Serato 5 database that cannot be read fails every tick the same way: one log line, and the
// live session file answers meanwhile.
TEST_F(SeratoPoll, RepeatedFailureLoggedOnce) {
    const QString db = QDir::homePath() + "/Library/Application Support/Serato/Library/master.sqlite";
    write_bytes(db, QByteArray(4096, 'x'));
    write_bytes(live, entry({{2, utf16(a)}, {28, be32(100)}, {31, be32(1)}}));
    test::LogCapture log("velmora.serato_db");
    serato_active();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tick(), a);
    EXPECT_EQ(log.lines().filter("serato 5 loaded songs").size(), 1) << log.lines().join('\n').toStdString();
}

} // namespace
