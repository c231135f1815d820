// Rekordbox's tag list filled by real keys: the loader's script against a small Rekordbox that
// runs as its own program. Its widget list is read from the state it writes; its drawn window is
// read from the screen, by capture and text recognition, as Rekordbox's is. The keys, the
// clipboard paste and the clicks are real.
#include "core/djsoft.h"
#include "core/settings.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "platform/sysutil.h"
#include "screen/finder.h"
#include "ui/searchpopup.h"
#include "peer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The peer's window: a list widget whose state stands in for the screen reading, or the drawn
// Rekordbox window that the real screen reading reads.
enum class Window { Widgets, Drawn };

class RekordboxPeer {
public:
    RekordboxPeer(const QString &state, bool deaf, const QStringList &songs, Window window = Window::Widgets)
        : m_state(state), m_program([&] {
              QStringList args{
                  window == Window::Drawn ? QStringLiteral("drawn-rekordbox") : QStringLiteral("rekordbox"), state};
              if (deaf)
                  args.append(QStringLiteral("--deaf"));
              return args + songs;
          }()) {}
    bool ready() const { return m_program.ready(); }
    QJsonObject state() const {
        QFile f(m_state);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    QStringList tag() const {
        QStringList out;
        for (const QJsonValue &v : state().value(QStringLiteral("tag")).toArray())
            out.append(v.toString());
        return out;
    }

private:
    QString m_state;
    loadertest::PeerProgram m_program;
};

class TagListOnDisplay : public ::testing::Test {
protected:
    TagListOnDisplay() : settings(dir.filePath(QStringLiteral("settings.json"))) {
        library.settings = &settings;
        settings.set(QStringLiteral("rb_tag_ready"), true);
        for (const auto &[title, artist] : {std::pair{"Sunrise", "Kayo"}, std::pair{"Moonwalk", "Dana"}}) {
            QFile file(dir.filePath(QStringLiteral("%1 - %2.mp3").arg(artist, title)));
            file.open(QIODevice::WriteOnly);
            auto t = std::make_shared<library::Track>(file.fileName());
            t->title = QString::fromLatin1(title);
            t->artist = QString::fromLatin1(artist);
            t->display = t->artist + QStringLiteral(" - ") + t->title;
            songs.append(t);
        }
    }
    ~TagListOnDisplay() override {
        if (loader)
            (void)QTest::qWaitFor([this] { return !loader->busy; }, 32000);
        loader.reset();
        popup.reset();
        core::djsoft::set_current(core::djsoft::TRAKTOR);
    }
    // The loader reads the drawn window as it reads Rekordbox's: capture and text recognition.
    void start_on_screen() {
        core::djsoft::set_current(core::djsoft::REKORDBOX);
        popup = std::make_unique<ui::SearchPopup>(&library, nullptr, &settings);
        loader = loadertest::patient_loader(popup.get(), &settings);
        show_popup();
        // The look the opening started has read the window, as when the DJ picks a song first.
        ASSERT_TRUE(QTest::qWaitFor([this] { return loader->look()->result().has_value(); }, 30000));
    }
    void show_popup() {
        QObject::connect(loader.get(), &loader::DeckLoader::message, [this](const QString &t) { messages.append(t); });
        popup->show_popup();
        popup->move(1320, 120);
        popup->fill(songs);
        popup->select_row(0);
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup.get(), 20000));
    }
    void start(RekordboxPeer &peer) {
        core::djsoft::set_current(core::djsoft::REKORDBOX);
        popup = std::make_unique<ui::SearchPopup>(&library, nullptr, &settings);
        loader::LoaderServices s;
        s.capture = [] {
            return std::optional<screen::ScreenShot>(
                screen::ScreenShot{QImage(4, 4, QImage::Format_RGB32), {}, {}, {}});
        };
        s.analyze = [&peer](const screen::ScreenShot &, bool) {
            const QJsonObject o = peer.state();
            screen::LookResult r;
            screen::BrowserInfo b;
            if (o.contains(QStringLiteral("count")))
                b.count = o.value(QStringLiteral("count")).toInt();
            if (o.contains(QStringLiteral("row_x")))
                b.row =
                    screen::Point{o.value(QStringLiteral("row_x")).toInt(), o.value(QStringLiteral("row_y")).toInt()};
            if (o.contains(QStringLiteral("selected")))
                b.selected = o.value(QStringLiteral("selected")).toBool();
            r.browser = b;
            return std::optional<screen::LookResult>(r);
        };
        loader = loadertest::patient_loader(popup.get(), &settings, s);
        show_popup();
        // The widget list reads no Rekordbox browser yet: the loader's own reading of the peer serves.
        loader->look()->set_valid(false);
    }

    QTemporaryDir dir;
    core::settings::Settings settings;
    library::Library library;
    ui::TrackList songs;
    std::unique_ptr<ui::SearchPopup> popup;
    std::unique_ptr<loader::DeckLoader> loader;
    QStringList messages;
};

const QStringList K_COLLECTION{QStringLiteral("Sunrise Kayo"), QStringLiteral("Moonwalk Dana"),
                               QStringLiteral("Rain Omer")};

TEST_F(TagListOnDisplay, AMissedSearchKeySendsNoBackspaceToTheList) {
    RekordboxPeer peer(dir.filePath(QStringLiteral("rb.json")), true, K_COLLECTION);
    ASSERT_TRUE(peer.ready());
    start(peer);
    loader->load(ui::PREP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 48000));
    EXPECT_EQ(messages.first(), QStringLiteral("החיפוש של Rekordbox לא הגיב, אז לא הוספתי."))
        << messages.first().toStdString();
    EXPECT_TRUE(peer.tag().isEmpty());
    EXPECT_EQ(peer.state().value(QStringLiteral("removed")).toInt(), 0) << "no song left the collection";
    EXPECT_EQ(peer.state().value(QStringLiteral("count")).toInt(), 3);
}

// The whole script, against the widget list read from its state, and against the drawn Rekordbox
// window read from the screen: there the count row is read after each search ("(1 Tracks)" among
// them), the first row clicked and seen selected, the tag-list key sent, the search box emptied
// and the full list back.
class TagListSent : public TagListOnDisplay, public ::testing::WithParamInterface<Window> {};

TEST_P(TagListSent, TheSongIsFoundSelectedAndSent) {
    RekordboxPeer peer(dir.filePath(QStringLiteral("rb.json")), false, K_COLLECTION, GetParam());
    ASSERT_TRUE(peer.ready());
    if (GetParam() == Window::Drawn)
        start_on_screen();
    else
        start(peer);
    loader->load(ui::PREP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000));
    EXPECT_EQ(messages.first(), QStringLiteral("שיר אחד נשלח ל-Tag List")) << messages.first().toStdString();
    EXPECT_EQ(peer.tag(), QStringList{QStringLiteral("Sunrise Kayo")});
    const QJsonObject st = peer.state();
    EXPECT_EQ(st.value(QStringLiteral("query")).toString(), QString()) << "the search box is emptied";
    EXPECT_EQ(st.value(QStringLiteral("count")).toInt(), 3);
    EXPECT_EQ(st.value(QStringLiteral("removed")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, TagListSent, ::testing::Values(Window::Widgets, Window::Drawn), [](const auto &info) {
    return info.param == Window::Drawn ? "DrawnReadFromTheScreen" : "WidgetList";
});

} // namespace
