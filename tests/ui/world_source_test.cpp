// 🌍 end to end: the window asks the real DJ-set source, which answers from a stored Israeli set and
// from a local server that speaks MixesDB's API; the neighbours are shown with their counts and
// linked to the DJ's files.
#include "results_rig.h"

#include "core/paths.h"
#include "http_server.h"
#include "library/db.h"
#include "online/djsets.h"
#include "ui/worldbridge.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::uitest;

namespace {

QByteArray json(const QJsonValue &v) { return QJsonDocument(v.toObject()).toJson(); }

TEST(WorldSourceInWindow, NeighboursShownAndLinkedToFiles) {
    ResultsRig rig;
    const auto songs = rig.songs(fixed_songs());
    test::HttpServer http;
    http.route("GET", "/w/api.php",
               test::HttpReply::json(
                   json(QJsonObject{{"query", QJsonObject{{"search", QJsonArray{QJsonObject{{"pageid", 7}}}}}}})),
               {{"list", "search"}});
    const QString page = "== Tracklist ==\n# [00] Eden Ben Zaken - Savta [Label]\n# Omer Adam - Tel Aviv\n"
                         "# Unknown Artist - Missing Song\n";
    http.route(
        "GET", "/w/api.php",
        test::HttpReply::json(json(QJsonObject{
            {"query",
             QJsonObject{{"pages", QJsonArray{QJsonObject{
                                       {"title", "Club Night"},
                                       {"revisions",
                                        QJsonArray{QJsonObject{
                                            {"slots", QJsonObject{{"main", QJsonObject{{"content", page}}}}}}}}}}}}}})),
        {{"prop", "revisions"}});

    online::djsets::set_bundle_for_test(rig.dir.filePath("no-pairs.json"));
    WorldBridge bridge(&rig.settings);
    bridge.source().set_api(http.url("/w/api.php"));
    {
        // An Israeli set: Levels was played right after the song, in Hebrew letters for the artist.
        library::Db db(bridge.source().il()->db_path());
        library::Statement(db.handle(), "INSERT INTO videos VALUES ('v','c','Dj Tal','Friday Set','2024',3600,?,"
                                        "'description',0)")
            .bind(1, QString::fromUtf8(R"(["Omer Adam - Tel Aviv", "Avicii - Levels"])"))
            .run();
    }
    bridge.source().tracks_provider = [&] {
        const auto snap = rig.library.snapshot();
        return online::djsets::TrackLists{online::djsets::TrackList(snap, &snap->tracks)};
    };
    SearchPopup &w = rig.win();
    bridge.deliver = [&](const library::TrackPtr &ref, const online::world::Rows &rows, const QString &error,
                         bool final) { w.on_world_done(ref, rows, error, final); };
    w.set_world_link(&bridge);
    w.show();
    w.fill({songs[0]});
    w.show_world();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bridge.source().busy() && w.results().size() == 3; }, 10000));
    // The Israeli row first (linked to the DJ's file), then MixesDB's rows: the DJ's file and an idea.
    EXPECT_EQ(w.results()[0], songs[8]);
    EXPECT_EQ(w.reasons().at(w.results()[0]), u"🇮🇱 בסט אחד · אחרי · מתאים בקצב"_qs);
    EXPECT_EQ(w.results()[1], songs[3]);
    EXPECT_EQ(w.reasons().at(w.results()[1]), u"🌍 בסט אחד · לפני · מתאים בסולם ובקצב"_qs);
    EXPECT_EQ(w.results()[2]->source, library::Source::World);
    EXPECT_EQ(w.results()[2]->display, "Unknown Artist - Missing Song");
    EXPECT_TRUE(parts(w).status->text().contains(u"🇮🇱 1 מדיג'יים ישראלים"_qs)) << parts(w).status->text().toStdString();
    online::djsets::set_bundle_for_test({});
}

} // namespace
