#include "program_rig.h"

#include "core/jsonvalue.h"
#include "fixtures/djfixture_measured.h"
#include "test_env.h"
#include "x_input.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace velmora::programtest {

namespace {

// Waits are generous: the machine may be busy with other work.
constexpr int START_MS = 60000;

// A port nobody listens on now (the now-playing receiver's, so that programs beside this one
// never share it).
quint16 free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool run_tool(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::printf("%s failed: %s\n", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

// The failures the running test has had so far.
int failures_so_far() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    int n = 0;
    for (int i = 0; test && i < test->result()->total_part_count(); ++i)
        n += test->result()->GetTestPartResult(i).failed();
    return n;
}

const char *sigabbrev(int signal) {
    const char *name = sigabbrev_np(signal);
    return name ? name : "?";
}

} // namespace

bool make_tone(const QString &path, int hz, const QString &artist, const QString &title, const QStringList &more) {
    QStringList args{QStringLiteral("-nostdin"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=%1:duration=4").arg(hz),
                     QStringLiteral("-metadata"),
                     QStringLiteral("artist=") + artist,
                     QStringLiteral("-metadata"),
                     QStringLiteral("title=") + title};
    args << more << QStringLiteral("-y") << path;
    return run_tool(QStringLiteral("ffmpeg"), args);
}

const QList<Song> &songs() {
    static const QList<Song> list{
        {QStringLiteral("Kayo - Sunrise.mp3"), QStringLiteral("Kayo"), QStringLiteral("Sunrise"), 124,
         QStringLiteral("8A"), 440},
        {QStringLiteral("Dana - Moonwalk.mp3"), QStringLiteral("Dana"), QStringLiteral("Moonwalk"), 125,
         QStringLiteral("9A"), 550},
        {QStringLiteral("עומר אדם - תגידו.mp3"), QStringLiteral("עומר אדם"), QStringLiteral("תגידו"), 100,
         QStringLiteral("5A"), 660},
        {QStringLiteral("נועה קירל - יוניקורן.flac"), QStringLiteral("נועה קירל"), QStringLiteral("יוניקורן"), 128,
         QStringLiteral("8B"), 770},
        {QStringLiteral("Kayo - Sunrise (copy).mp3"), QStringLiteral("Kayo"), QStringLiteral("Sunrise"), 124,
         QStringLiteral("8A"), 440},
    };
    return list;
}

QList<LoggedLook> logged_looks(const QString &log) {
    static const QRegularExpression LOOK(
        QStringLiteral("traktor view: decks=(\\{[^}]*\\}) prep=(None|\\([^)]*\\)) \\((\\d+) ms OCR, (\\d+) words, "
                       ".* (\\d+) recognition passes\\)"));
    QList<LoggedLook> out;
    for (auto it = LOOK.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({m.captured(1), m.captured(2), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt()});
    }
    return out;
}

Rig::Rig(Options options) : m_options(options) {
    if (!test::on_x_display()) {
        std::printf("needs the test display\n");
        return;
    }
    QDir root(m_root.path());
    for (const char *sub : {"home/Music", "home/Documents", "home/Downloads", "home/Desktop", "home/.local/share",
                            "home/.config", "home/.cache", "run"})
        root.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // What the desktop opens for the program (folders, web pages) is only written down; without
    // the opener nothing opens them.
    root.mkpath(QStringLiteral("bin"));
    QFile opener(root.filePath(QStringLiteral("bin/xdg-open")));
    if (m_options.opener && opener.open(QIODevice::WriteOnly)) {
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" +
                     QFile::encodeName(root.filePath(QStringLiteral("opened"))) + "\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    m_http = std::make_unique<test::HttpServer>();
    make_music();
    make_telegram();
    make_collection();
    make_settings();
    make_services();
    // Hebrew is typed as a DJ types it: on a Hebrew keyboard layout beside the English one.
    m_layouts = std::make_unique<test::KeyboardLayouts>(QStringLiteral("us,il"));
    if (!m_layouts->ok) {
        std::printf("setxkbmap could not set the keyboard layouts\n");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    m_bus = std::make_unique<test::SessionBus>(env);
    if (!m_bus->ok()) {
        std::printf("no D-Bus session could be started\n");
        return;
    }
    // A tray host at the top right of the screen, as a desktop's panel.
    if (!m_tray.start(QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                       QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                       QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false"),
                       QStringLiteral("--tint"), QStringLiteral("0x303030")})) {
        std::printf("trayer did not start\n");
        return;
    }
    m_ready = true;
}

Rig::~Rig() {
    m_app.stop();
    m_dj.stop();
    m_reader.reset();
    m_tray.stop();
}

QString Rig::home() const { return m_root.filePath(QStringLiteral("home")); }
QString Rig::music() const { return home() + QStringLiteral("/Music"); }
QString Rig::data_name() const {
    return m_options.tester ? QStringLiteral("DJVelmoraTest") : QStringLiteral("Velmora");
}
QString Rig::data() const { return home() + QStringLiteral("/.local/share/") + data_name(); }
QString Rig::song_path(int i) const { return music() + QLatin1Char('/') + songs().at(i).file; }

// ---- the home

void Rig::make_music() {
    // Real songs: a few seconds of a tone each, with their tags written by ffmpeg.
    for (int i = 0; i < songs().size(); ++i) {
        const Song &s = songs()[i];
        if (i > 0 && s.hz == songs().front().hz) {
            QFile::copy(song_path(0), song_path(i));
            continue;
        }
        QStringList tags;
        if (s.file.endsWith(QLatin1String(".mp3")))
            tags << QStringLiteral("-id3v2_version") << QStringLiteral("3") << QStringLiteral("-metadata")
                 << QStringLiteral("TBPM=%1").arg(s.bpm) << QStringLiteral("-metadata")
                 << QStringLiteral("TKEY=") + s.key << QStringLiteral("-b:a") << QStringLiteral("128k");
        else
            tags << QStringLiteral("-metadata") << QStringLiteral("BPM=%1").arg(s.bpm) << QStringLiteral("-metadata")
                 << QStringLiteral("INITIALKEY=") + s.key;
        EXPECT_TRUE(make_tone(song_path(i), s.hz, s.artist, s.title, tags)) << s.file.toStdString();
    }
}

void Rig::make_telegram() {
    const QString content = m_root.filePath(QStringLiteral("telegram-song.mp3"));
    EXPECT_TRUE(make_tone(content, 880, TG_ARTIST, TG_TITLE));
    QJsonObject script{{"signed_in", m_options.telegram},
                       {"files", m_root.filePath(QStringLiteral("telegram-files"))},
                       {"content", content}};
    QDir().mkpath(m_root.filePath(QStringLiteral("telegram-files")));
    if (m_options.telegram) {
        script.insert("chats",
                      QJsonArray{QJsonObject{{"id", TG_CHAT}, {"title", TG_GROUP}, {"type", "chatTypeSupergroup"}}});
        script.insert("posts", QJsonObject{{QString::number(TG_CHAT),
                                            QJsonArray{QJsonObject{{"id", 3 << 20},
                                                                   {"date", QDateTime::currentSecsSinceEpoch() - 86400},
                                                                   {"file_name", TG_ARTIST + QStringLiteral(" - ") +
                                                                                     TG_TITLE + QStringLiteral(".mp3")},
                                                                   {"title", TG_TITLE},
                                                                   {"performer", TG_ARTIST},
                                                                   {"size", QFileInfo(content).size()}}}}});
    }
    QFile f(m_root.filePath(QStringLiteral("telegram.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(script).toJson());
}

void Rig::make_collection() {
    // Traktor's collection where the program looks for it: Documents/Native Instruments/Traktor x.
    // Traktor names the songs of a disk by the disk's name; this one is the computer's own music
    // folder, which the folder scan reads as well.
    const QString dir = home() + QStringLiteral("/Documents/Native Instruments/Traktor 3.11.1");
    QDir().mkpath(dir);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                     "<NML VERSION=\"19\"><HEAD COMPANY=\"www.native-instruments.com\" PROGRAM=\"Traktor\"></HEAD>\n"
                     "<COLLECTION ENTRIES=\"3\">";
    for (int i = 0; i < 3; ++i) {
        const Song &s = songs()[i];
        QString folder = music() + QLatin1Char('/');
        folder.replace(QLatin1Char('/'), QStringLiteral("/:"));
        auto esc = [](const QString &t) { return t.toHtmlEscaped().toUtf8(); };
        xml += "\n<ENTRY TITLE=\"" + esc(s.title) + "\" ARTIST=\"" + esc(s.artist) + "\"><LOCATION DIR=\"" +
               esc(folder) + "\" FILE=\"" + esc(s.file) + "\" VOLUME=\"Music\"></LOCATION><INFO PLAYCOUNT=\"" +
               QByteArray::number(3 - i) + "\" BITRATE=\"128000\"></INFO><TEMPO BPM=\"" + QByteArray::number(s.bpm) +
               "\"></TEMPO><MUSICAL_KEY VALUE=\"" + QByteArray::number(i + 8) + "\"></MUSICAL_KEY></ENTRY>";
    }
    xml += "\n</COLLECTION><PLAYLISTS></PLAYLISTS></NML>\n";
    QFile f(dir + QStringLiteral("/collection.nml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
}

void Rig::make_settings() {
    core::jsonvalue::Object s;
    s.insert(QStringLiteral("splash"), false);
    s.insert(QStringLiteral("auto_start"), false);
    s.insert(QStringLiteral("broadcast_port"), qint64(free_port()));
    s.insert(QStringLiteral("yt_api_key"), QStringLiteral("stand-in-key"));
    s.insert(QStringLiteral("sp_client_id"), QStringLiteral("5ca1ab1e0123456789abcdef5ca1ab1e"));
    s.insert(QStringLiteral("sp_refresh_token"), QStringLiteral("stand-in-refresh"));
    s.insert(QStringLiteral("heb_invert"), QStringLiteral("never"));
    if (m_options.telegram) {
        // The DJ's own application key and one group, signed in before.
        s.insert(QStringLiteral("tg_api_id"), QStringLiteral("12345"));
        s.insert(QStringLiteral("tg_api_hash"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        s.insert(QStringLiteral("tg_chats"), core::jsonvalue::Array{core::jsonvalue::Array{qint64(TG_CHAT), TG_GROUP}});
        s.insert(QStringLiteral("tg_login"), QStringLiteral("own"));
    }
    QDir().mkpath(data());
    QFile f(data() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(core::jsonvalue::write(core::jsonvalue::Value(s)));
}

// ---- the online services

namespace {

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The songs of every playlist the stand-ins offer: one the DJ has, one a Telegram group has, one
// missing.
const QList<std::pair<QString, QString>> &playlist_songs() {
    static const QList<std::pair<QString, QString>> list{{QStringLiteral("Kayo"), QStringLiteral("Sunrise")},
                                                         {TG_ARTIST, TG_TITLE},
                                                         {QStringLiteral("Nobody"), QStringLiteral("Missing Song")}};
    return list;
}

} // namespace

void Rig::make_services() {
    test::HttpServer &h = *m_http;
    // Deezer.
    const QString dz = QStringLiteral("/api.deezer.com");
    QJsonArray dz_lists;
    for (int id : {101, 102})
        dz_lists.append(QJsonObject{{"id", id},
                                    {"title", QStringLiteral("Deezer House %1").arg(id)},
                                    {"user", QJsonObject{{"name", "DZ Curator"}}},
                                    {"nb_tracks", 3},
                                    {"link", QStringLiteral("https://www.deezer.com/playlist/%1").arg(id)}});
    h.route("GET", dz + QStringLiteral("/search/playlist"), test::HttpReply::json(json({{"data", dz_lists}})));
    // A search when the service cannot be reached: the connection closes without an answer.
    test::HttpReply gone;
    gone.drop = true;
    h.route("GET", dz + QStringLiteral("/search/playlist"), gone, {{QStringLiteral("q"), QStringLiteral("offline")}});
    QJsonArray dz_tracks;
    for (const auto &[artist, title] : playlist_songs())
        dz_tracks.append(QJsonObject{{"title", title}, {"artist", QJsonObject{{"name", artist}}}});
    for (int id : {101, 102}) {
        h.route("GET", dz + QStringLiteral("/playlist/%1").arg(id),
                test::HttpReply::json(json({{"id", id},
                                            {"title", QStringLiteral("Deezer House %1").arg(id)},
                                            {"creator", QJsonObject{{"name", "DZ Curator"}}},
                                            {"nb_tracks", 3},
                                            {"fans", 1000 - id}})));
        h.route("GET", dz + QStringLiteral("/playlist/%1/tracks").arg(id),
                test::HttpReply::json(json({{"data", dz_tracks}})));
    }
    // YouTube's Data API (the playlists and the Israeli sets ask it).
    const QString yt = QStringLiteral("/www.googleapis.com/youtube/v3");
    QJsonArray yt_found;
    for (const char *id : {"PLyt1", "PLyt2"})
        yt_found.append(
            QJsonObject{{"id", QJsonObject{{"kind", "youtube#playlist"}, {"playlistId", id}}},
                        {"snippet", QJsonObject{{"title", QStringLiteral("YouTube Mix %1").arg(QLatin1String(id))},
                                                {"channelTitle", "YT Channel"}}}});
    h.route("GET", yt + QStringLiteral("/search"), test::HttpReply::json(json({{"items", yt_found}})));
    // A search after the day's quota ran out.
    h.route("GET", yt + QStringLiteral("/search"),
            test::HttpReply::json(R"({"error":{"errors":[{"reason":"quotaExceeded"}]}})", 403),
            {{QStringLiteral("q"), QStringLiteral("quota")}});
    h.route("GET", yt + QStringLiteral("/playlists"), [](const test::HttpRequest &r) {
        QJsonArray items;
        for (const QString &id : r.query(QStringLiteral("id")).split(QLatin1Char(',')))
            items.append(QJsonObject{{"id", id},
                                     {"snippet", QJsonObject{{"title", QStringLiteral("YouTube Mix ") + id},
                                                             {"channelTitle", "YT Channel"}}},
                                     {"contentDetails", QJsonObject{{"itemCount", 3}}}});
        return test::HttpReply::json(json({{"items", items}}));
    });
    QJsonArray yt_items;
    for (const auto &[artist, title] : playlist_songs())
        yt_items.append(QJsonObject{
            {"snippet", QJsonObject{{"title", artist + QStringLiteral(" - ") + title + QStringLiteral(" (Official)")},
                                    {"videoOwnerChannelTitle", artist}}}});
    h.route("GET", yt + QStringLiteral("/playlistItems"), test::HttpReply::json(json({{"items", yt_items}})));
    // Spotify: the accounts service refreshes the token, the Web API lists the DJ's own playlists.
    h.route("POST", QStringLiteral("/accounts.spotify.com/api/token"),
            test::HttpReply::json(json({{"access_token", "stand-in-access"}, {"expires_in", 3600}})));
    const QString sp = QStringLiteral("/api.spotify.com/v1");
    h.route("GET", sp + QStringLiteral("/me"), test::HttpReply::json(json({{"id", "dj"}})));
    h.route("GET", sp + QStringLiteral("/me/playlists"),
            test::HttpReply::json(
                json({{"items", QJsonArray{QJsonObject{{"id", "sp1"},
                                                       {"name", "Spotify Warmup"},
                                                       {"owner", QJsonObject{{"id", "dj"}, {"display_name", "DJ"}}},
                                                       {"tracks", QJsonObject{{"total", 3}}}}}},
                      {"next", QJsonValue::Null}})));
    h.route("GET", sp + QStringLiteral("/playlists/sp1"),
            test::HttpReply::json(json({{"id", "sp1"},
                                        {"name", "Spotify Warmup"},
                                        {"owner", QJsonObject{{"id", "dj"}, {"display_name", "DJ"}}},
                                        {"tracks", QJsonObject{{"total", 3}}}})));
    QJsonArray sp_items;
    for (const auto &[artist, title] : playlist_songs())
        sp_items.append(QJsonObject{
            {"track", QJsonObject{{"name", title}, {"artists", QJsonArray{QJsonObject{{"name", artist}}}}}}});
    h.route("GET", sp + QStringLiteral("/playlists/sp1/items"),
            test::HttpReply::json(json({{"items", sp_items}, {"next", QJsonValue::Null}})));
    // MixesDB: one set where the first song is followed by the second.
    h.route("GET", QStringLiteral("/www.mixesdb.com/w/api.php"), [](const test::HttpRequest &r) {
        if (r.query(QStringLiteral("list")) == QLatin1String("search"))
            return test::HttpReply::json(
                json({{"query", QJsonObject{{"search", QJsonArray{QJsonObject{{"pageid", 7}, {"title", "Set"}}}}}}}));
        const QString text = QStringLiteral("== Tracklist ==\n# Kayo - Sunrise\n# Dana - Moonwalk\n# Other - After\n");
        return test::HttpReply::json(json(
            {{"query",
              QJsonObject{
                  {"pages",
                   QJsonArray{QJsonObject{
                       {"title", "2024-01-01 - A DJ @ A Club"},
                       {"revisions", QJsonArray{QJsonObject{
                                         {"slots", QJsonObject{{"main", QJsonObject{{"content", text}}}}}}}}}}}}}}));
    });
    // The maker's server: no newer version, no switches, bug reports and session reports taken.
    h.route("POST", QStringLiteral("/v1/check"), test::HttpReply::json(R"({"latest": null})"));
    h.route("GET", QStringLiteral("/v1/switches"), test::HttpReply::json(R"({"description": ""})"));
    h.route("POST", QStringLiteral("/v1/bug"), test::HttpReply::json(R"({"ok": true})"));
    h.route("POST", QStringLiteral("/v1/report"), test::HttpReply::json(R"({"ok": true})"));
}

// ---- the program

QString Rig::dj_name() const {
    const QString first = m_options.dj.value(0);
    // A window drawn after a real one poses as the program its entry names.
    const fixture::MeasuredWindow *measured =
        first == QLatin1String("drawn") && m_options.dj.value(1) == QLatin1String("measured")
            ? fixture::measured_window(m_options.dj.value(2))
            : nullptr;
    const QString key =
        measured                          ? measured->program
        : first == QLatin1String("drawn") ? m_options.dj.value(1)
        : first == QLatin1String("window")
            ? m_options.dj.value(m_options.dj.indexOf(QStringLiteral("--program")) + 1, QStringLiteral("traktor"))
            : first;
    for (const auto &[k, name] : {std::pair{"traktor", "Traktor"}, std::pair{"rekordbox", "Rekordbox"},
                                  std::pair{"serato", "Serato"}, std::pair{"virtualdj", "VirtualDJ"}})
        if (key == QLatin1String(k))
            return QString::fromLatin1(name);
    return key;
}

bool Rig::wake_step() {
    return step(QStringLiteral("the program wakes for ") + dj_name(),
                [&] { EXPECT_TRUE(wait_whole_log(QStringLiteral("activated (%1 running)").arg(dj_name()), 60000)); });
}

bool Rig::start() {
    if (!m_ready)
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    env.remove(QStringLiteral("XDG_DOWNLOAD_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("VELMORA_TEST_NEEDS_X"));
    env.insert(QStringLiteral("PATH"),
               m_root.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // A look at a control that went away meanwhile is answered empty; Qt's bridge need not log it.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.accessibility.atspi.warning=false"));
    env.insert(QStringLiteral("DJVELMORA_EDITION"),
               m_options.tester ? QStringLiteral("tester") : QStringLiteral("full"));
    env.insert(QStringLiteral("DJVELMORA_SERVER"), m_http->url().toString());
    env.insert(QStringLiteral("DJVELMORA_SERVICES"), m_http->url().toString());
    // Telegram through the scripted client library, never the real one.
    env.insert(QStringLiteral("VELMORA_TDJSON"), QStringLiteral(FAKE_TDJSON));
    env.insert(QStringLiteral("VELMORA_FAKE_TD"), m_root.filePath(QStringLiteral("telegram.json")));
    // The DJ program, as the drawn window that takes drops on its decks, runs before the program:
    // the program then wakes for it (a program posing as another DJ program elsewhere on this
    // computer does not count: only windows on this display do).
    m_dj.forward_output(/*errors_only=*/true);
    if (!m_dj.start(QStringLiteral(DJPEER_EXE), m_options.dj) || !m_dj.wait_line(QStringLiteral("ready"), START_MS)) {
        ADD_FAILURE() << "the window posing as " << dj_name().toStdString() << " did not come up";
        return false;
    }
    m_app.set_environment(env);
    m_app.forward_output();
    if (!m_app.start(QStringLiteral(DJVELMORA_EXE)))
        return false;
    m_reader = std::make_unique<test::ScreenReader>(m_bus->address());
    if (!QTest::qWaitFor([&] { return log().contains(QStringLiteral("started by hand (pid ")) || !running(); },
                         START_MS)) {
        ADD_FAILURE() << "the program did not start\n" << last_log_lines(30).toStdString();
        return false;
    }
    return true;
}

bool Rig::hold_sign_in_port() {
    // The port the program's Spotify sign-in listens on (the address the DJ registers with Spotify).
    constexpr quint16 SIGN_IN_PORT = 8888;
    if (!m_sign_in_port)
        m_sign_in_port = std::make_unique<test::HeldPort>(SIGN_IN_PORT);
    const bool held = m_sign_in_port->wait();
    EXPECT_TRUE(held) << "the Spotify sign-in's port stays held by another test's program";
    return held;
}

QStringList Rig::opened() const {
    QFile f(m_root.filePath(QStringLiteral("opened")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << (line.startsWith(QLatin1String("file:")) ? QUrl(line).toLocalFile() : line);
    return out;
}

bool Rig::shoot(const QString &name, QRect area) {
    QTest::qWait(400); // the last paint reaches the display
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    area = area.adjusted(-6, -6, 6, 6).intersected(screen.rect());
    return !screen.isNull() && !area.isEmpty() && screen.copy(area).save(dir + u'/' + name);
}

std::optional<QStringList> Rig::next_drop(int ms) {
    if (const auto line = m_dj.wait_line(QStringLiteral("drop "), ms))
        return line->split(QLatin1Char(' '));
    return std::nullopt;
}

bool Rig::switch_dj_layout() {
    return m_dj.running() && ::kill(pid_t(m_dj.pid()), SIGUSR1) == 0 &&
           m_dj.wait_line(QStringLiteral("layout changed"), WAIT_MS);
}

// ---- steps

std::string Rig::end_text() const {
    // QProcess gives a killed program's signal as its exit code.
    if (m_app.exit_status() == QProcess::CrashExit)
        return "killed by signal " + std::to_string(m_app.exit_code()) + " (SIG" + sigabbrev(m_app.exit_code()) + ")";
    return "exit code " + std::to_string(m_app.exit_code());
}

bool Rig::step(const QString &name, const std::function<void()> &body, bool ends) {
    std::printf("[ step     ] %s\n", qPrintable(name));
    std::fflush(stdout);
    QElapsedTimer took;
    took.start();
    m_step_from = log().toUtf8().size();
    // A step fails by failures of its own: one of an earlier step does not make every later one
    // fail (nor one failed now pass).
    const int failed_before = failures_so_far();
    {
        SCOPED_TRACE(name.toStdString());
        if (running())
            body();
        if (!running() && !ends)
            ADD_FAILURE() << "the program ended: " << end_text();
        const QString logged = step_log();
        for (const char *mark : {"Uncaught", " CRITICAL ", "terminate called"})
            EXPECT_FALSE(logged.contains(QLatin1String(mark))) << "the log holds \"" << mark << '"';
    }
    const bool failed = failures_so_far() > failed_before;
    const double seconds = double(took.elapsed()) / 1000;
    if (!failed)
        std::printf("[       ok ] step: %s (%.1f s)\n", qPrintable(name), seconds);
    if (failed) {
        std::printf("[  failed  ] step: %s (%.1f s)\n--- the last lines of the program's log:\n%s\n", qPrintable(name),
                    seconds, qPrintable(last_log_lines(25)));
        if (running())
            std::printf("--- what it shows:\n%s\n", qPrintable(windows_text()));
        // The screen as it was, to be looked at after the run.
        const QString shots = QStringLiteral(VELMORA_BINARY_DIR "/shots/program");
        QDir().mkpath(shots);
        const QString shot = shots + QStringLiteral("/failed-step-%1.png").arg(++m_failed_shots);
        if (QGuiApplication::primaryScreen()->grabWindow(0).save(shot))
            std::printf("--- the screen: %s\n", qPrintable(shot));
        std::fflush(stdout);
    }
    return !failed && (ends || running());
}

QJsonValue Rig::setting(const QString &key) const {
    QFile f(data() + QStringLiteral("/settings.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(key);
}

QString Rig::log() const {
    QFile f(data() + QStringLiteral("/log.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Rig::step_log() const {
    QFile f(data() + QStringLiteral("/log.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll().mid(m_step_from));
}

bool Rig::wait_log(const QString &text, int ms) const {
    return QTest::qWaitFor([&] { return step_log().contains(text) || !running(); }, ms) && step_log().contains(text);
}

bool Rig::wait_looks(int ms) const {
    const auto running_looks = [this] {
        const QString l = log();
        return l.count(QLatin1String("window-only capture")) - l.count(QLatin1String(" recognition passes)")) -
               l.count(QLatin1String("no text reading)"));
    };
    return QTest::qWaitFor([&] { return running_looks() <= 0 || !running(); }, ms) && running_looks() <= 0;
}

bool Rig::wait_whole_log(const QString &text, int ms) const {
    return QTest::qWaitFor([&] { return log().contains(text) || !running(); }, ms) && log().contains(text);
}

std::optional<Seen> Rig::wait_for(const Find &what, int ms) {
    std::optional<Seen> found;
    (void)QTest::qWaitFor(
        [&] {
            found = find(what);
            return found || !running();
        },
        ms);
    return found;
}

bool Rig::wait_gone(const Find &what, int ms) {
    return QTest::qWaitFor([&] { return !find(what) || !running(); }, ms) && running();
}

QString Rig::last_log_lines(int n) const {
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(std::max<qsizetype>(0, lines.size() - n)).join(QLatin1Char('\n'));
}

// ---- hands

std::optional<Seen> Rig::reach(const Find &what, int ms) {
    std::optional<Seen> seen;
    QRect window;
    // The control must show, take presses, and stay where it is between two looks: a window
    // that has just opened may still be placed by the window manager. Where it stands is what the
    // program believes; the display must show one of the program's windows in front there too (a
    // busy window manager places a new window later than the program says where it is, and a
    // press there would reach the window beneath).
    const bool found = QTest::qWaitFor(
        [&] {
            const std::optional<Seen> before = seen;
            const QRect window_before = window;
            seen.reset();
            const std::vector<Seen> all = snapshot();
            for (const Seen &s : all)
                if (what.matches(s, all) && s.enabled()) {
                    seen = s;
                    window = s.window >= 0 ? all[size_t(s.window)].rect : QRect();
                    break;
                }
            if (!seen)
                return !running();
            // (A control scrolled out of its window's sight is scrolled to below.)
            const bool in_sight = !window.isValid() || window.contains(seen->center());
            if (before && before->rect == seen->rect && window_before == window &&
                (!in_sight || test::xinput::top_window_pid_at(seen->center()) == pid()))
                return true;
            QTest::qWait(150);
            return false;
        },
        ms);
    if (!found || !seen) {
        ADD_FAILURE() << "nothing enabled shows " << what.describe().toStdString();
        return std::nullopt;
    }
    // A control below the visible part of its page is scrolled to with the wheel, as by hand.
    for (int turn = 0; turn < 40 && window.isValid() && !window.contains(seen->center()); ++turn) {
        const bool below = seen->center().y() > window.bottom();
        test::xinput::wheel(QPoint(seen->center().x(), window.center().y()), below ? 3 : -3);
        QTest::qWait(100);
        const std::optional<Seen> again = find(what);
        if (!again)
            break;
        seen = again;
    }
    return seen;
}

std::optional<Seen> Rig::click(const Find &what, int button, int ms) {
    const std::optional<Seen> seen = reach(what, ms);
    if (seen) {
        // A menu still closing (its entry opened this window) would take the click for its own end.
        (void)QTest::qWaitFor([] { return test::xinput::popups_shown() == 0; }, WAIT_MS);
        test::xinput::click(seen->center(), button);
    }
    return seen;
}

std::vector<Seen> Rig::open_menu(QPoint at, int button, int attempts) {
    for (int attempt = 0; attempt < attempts && running(); ++attempt) {
        m_reader->forget_focus();
        // A menu still closing (Escape was pressed on it) would take the click for its own end.
        (void)QTest::qWaitFor([] { return test::xinput::popups_shown() == 0; }, WAIT_MS);
        const int before = test::xinput::popups_shown();
        test::xinput::click(at, button);
        if (QTest::qWaitFor([&] { return test::xinput::popups_shown() > before || !running(); }, WAIT_MS / attempts))
            return menu_opened(before);
    }
    ADD_FAILURE() << "no menu opened";
    return {};
}

std::vector<Seen> Rig::menu_opened(int before) {
    // Keys reach the menu once it shows; until then they would reach the window beneath it.
    if (!QTest::qWaitFor([&] { return test::xinput::popups_shown() > before || !running(); }, WAIT_MS) || !running()) {
        ADD_FAILURE() << "no menu opened";
        return {};
    }
    // A menu shows no item with the focus until a key moves into it; a key pressed while the menu
    // was still taking the keyboard is pressed again.
    std::vector<Seen> items;
    for (int i = 0; i < 5 && items.empty() && running(); ++i) {
        test::xinput::press(QStringLiteral("down"));
        items = m_reader->wait_for_menu(pid(), 3000);
    }
    if (items.empty()) {
        ADD_FAILURE() << "a menu opened, but none of its items took the focus";
        return items;
    }
    // A menu just shown may still be moved to fit the screen: a click where an item was would
    // land outside and close it. Its items are read again until two looks agree.
    const auto places = [](const std::vector<Seen> &menu) {
        std::vector<QRect> out;
        for (const Seen &s : menu)
            out.push_back(s.rect);
        return out;
    };
    (void)QTest::qWaitFor(
        [&] {
            QTest::qWait(100);
            const std::vector<Seen> again = m_reader->menu(pid());
            if (again.empty() || places(again) == places(items))
                return true;
            items = again;
            return !running();
        },
        5000);
    return items;
}

std::optional<Seen> Rig::menu_entry(const std::vector<Seen> &menu, const QString &entry) {
    for (const Seen &s : menu)
        if (s.depth > 1 && s.name.contains(entry))
            return s;
    QStringList names;
    for (const Seen &s : menu)
        if (s.depth > 1)
            names << s.name;
    ADD_FAILURE() << "the menu has no entry '" << entry.toStdString() << "'; it has:\n"
                  << names.join(QLatin1Char('\n')).toStdString();
    return std::nullopt;
}

bool Rig::choose(const std::vector<Seen> &menu, const QStringList &path) {
    std::vector<Seen> items = menu;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const std::optional<Seen> entry = menu_entry(items, path[i]);
        if (!entry)
            return false;
        if (i + 1 == path.size()) {
            test::xinput::click(entry->center());
            return true;
        }
        m_reader->forget_focus();
        const int before = test::xinput::popups_shown();
        // A click the menu took while still busy with the pointer's way in is given again while the
        // menu stands.
        bool opened = false;
        for (int attempt = 0; attempt < 4 && !opened && test::xinput::popups_shown() >= before; ++attempt) {
            test::xinput::click(entry->center());
            opened = QTest::qWaitFor([&] { return test::xinput::popups_shown() > before || !running(); }, 8000);
        }
        if (!opened) {
            ADD_FAILURE() << "the entry '" << path[i].toStdString() << "' at " << entry->center().x() << ','
                          << entry->center().y() << " opened no submenu; " << test::xinput::popups_shown()
                          << " pop-ups show, " << before << " did before";
            return false;
        }
        items = menu_opened(before);
        if (items.empty())
            return false;
    }
    return false;
}

std::vector<Seen> Rig::open_tray_menu() {
    std::optional<QRect> icon;
    if (!QTest::qWaitFor(
            [&] { return (icon = test::xinput::window_of_class(QStringLiteral("trayer"))) && icon->width() > 4; },
            START_MS)) {
        ADD_FAILURE() << "no tray icon";
        return {};
    }
    // A notice shown beside the icon may lie over it: the click closes the notice, and the next
    // one reaches the icon.
    return open_menu(icon->center(), 3, 4);
}

bool Rig::tray_entry(const QStringList &path) {
    const std::vector<Seen> menu = open_tray_menu();
    return !menu.empty() && choose(menu, path);
}

namespace {

// The search window's box: the text field of the program's window that is no dialog (another
// window of the program, a connect window, may show a text field of its own).
std::optional<Seen> search_field(const std::vector<Seen> &all) {
    for (const Seen &s : all)
        if (s.showing() && s.role == QLatin1String("text") && s.window >= 0 && std::size_t(s.window) < all.size() &&
            all[std::size_t(s.window)].role != QLatin1String("dialog"))
            return s;
    return std::nullopt;
}

} // namespace

std::optional<Seen> Rig::search_box(int ms) {
    // Keys pressed before the window has the keyboard would go to the window beneath it.
    std::optional<Seen> box;
    (void)QTest::qWaitFor(
        [&] {
            box = search_field(snapshot());
            return (box && box->focused()) || !running();
        },
        ms);
    return box && box->focused() ? box : std::nullopt;
}

bool Rig::search(const QString &text) {
    auto box = search_field(snapshot());
    if (!box) {
        // A hand's pause after the window closed: a window reopened within 150 ms of losing the
        // focus is closed again by the check that the loss started.
        QTest::qWait(400);
        test::xinput::press(QStringLiteral("ctrl+space"));
        box = search_box();
        if (!box) {
            ADD_FAILURE() << "the search shortcut opened no search window";
            return false;
        }
    }
    // The box keeps the keyboard (its buttons never take it); it is emptied key by key from the
    // end where typing left the cursor: the window gives Ctrl+A to the list and Delete to the
    // song chosen.
    for (qsizetype n = text_of(*box).size(); n > 0; --n)
        test::xinput::press(QStringLiteral("backspace"));
    if (!test::xinput::type_text(text)) {
        ADD_FAILURE() << "no key types " << text.toStdString();
        return false;
    }
    if (!QTest::qWaitFor([&] { return text_of(*box) == text; }, WAIT_MS)) {
        ADD_FAILURE() << "the search box holds '" << text_of(*box).toStdString() << "', not '" << text.toStdString()
                      << "'";
        return false;
    }
    return true;
}

bool Rig::close_window(const QString &title) {
    const auto open = [&] {
        for (const Seen &s : snapshot())
            if (s.depth == 1 && s.name.contains(title))
                return true;
        return false;
    };
    for (int i = 0; i < 3 && open(); ++i) {
        // The keyboard goes to the window a click gave it to: a click on one of its labels.
        if (const auto inert = find(Find::of_role(QStringLiteral("label")).within(title)))
            test::xinput::click(inert->center());
        test::xinput::press(QStringLiteral("escape"));
        if (QTest::qWaitFor([&] { return !open(); }, 5000))
            return true;
    }
    if (!open())
        return true;
    ADD_FAILURE() << "the window '" << title.toStdString() << "' did not close";
    return false;
}

bool Rig::quit_step() {
    return step(
        QStringLiteral("the tray's quit entry ends the program"),
        [&] {
            if (!tray_entry({QStringLiteral("יציאה")}))
                return;
            EXPECT_TRUE(QTest::qWaitFor([&] { return !running(); }, START_MS)) << "the program did not end";
            if (!running() && (m_app.exit_status() != QProcess::NormalExit || m_app.exit_code() != 0))
                ADD_FAILURE() << "the program ended: " << end_text();
            EXPECT_TRUE(log().trimmed().endsWith(QStringLiteral("quit by the user")));
        },
        true);
}

} // namespace velmora::programtest
