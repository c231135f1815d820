#pragma once
// The DJ program of the display tests (djpeer), run as its own process for one test, and the
// DJ's songs the tests load into it.
#include "child_process.h"
#include "core/settings.h"
#include "fake_program.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "screen/finder.h"
#include "search/search.h"
#include "ui/searchpopup.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora::loadertest {

// The deck loader of the display tests, looking as the window opens. Its look at the DJ program
// waits as long as the screen reading takes on a busy machine; how long the DJ waits is the
// Finder's own tests' matter.
inline std::unique_ptr<loader::DeckLoader> patient_loader(ui::SearchPopup *popup, core::settings::Settings *settings,
                                                          loader::LoaderServices services = {}) {
    auto made = std::make_unique<loader::DeckLoader>(
        popup, settings, std::move(services),
        std::make_unique<screen::Finder>(nullptr, nullptr, std::chrono::minutes(1)));
    QObject::connect(popup, &ui::SearchPopup::lookRequested, made.get(), &loader::DeckLoader::look_now);
    return made;
}

// The DJ's collection as the library reads it (through its VirtualDJ reader): a song file on the
// disk for each artist and title, "<artist> - <title>.mp3", in the order given.
struct Collection {
    explicit Collection(const std::vector<std::pair<const char *, const char *>> &list)
        : settings(dir.filePath(QStringLiteral("settings.json"))) {
        library.settings = &settings;
        QDir().mkpath(dir.filePath(QStringLiteral("music")));
        auto reader = std::make_shared<test::FakeProgram>(library::Program::VirtualDj);
        reader->places = {dir.filePath(QStringLiteral("vdj"))};
        QStringList paths;
        for (const auto &[artist, title] : list) {
            QFile f(dir.filePath(
                QStringLiteral("music/%1 - %2.mp3").arg(QString::fromUtf8(artist), QString::fromUtf8(title))));
            f.open(QIODevice::WriteOnly);
            f.write("ID3");
            auto t = std::make_shared<library::Track>(f.fileName());
            t->artist = QString::fromUtf8(artist);
            t->title = QString::fromUtf8(title);
            t->size = 8'000'000;
            t->bitrate = 320;
            reader->triple.tracks.insert_or_assign(library::path_key(t->path), library::SongEntry(*t));
            paths.append(t->path);
        }
        library.set_reader(library::Program::VirtualDj, reader);
        library.reload(library::Program::VirtualDj);
        library.rebuild();
        for (const QString &p : paths)
            songs.append(library.by_path(p));
        searcher = std::make_unique<search::Searcher>(library);
    }

    QTemporaryDir dir;
    core::settings::Settings settings;
    library::Library library;
    ui::TrackList songs;
    std::unique_ptr<search::Searcher> searcher;
};

class PeerProgram {
public:
    explicit PeerProgram(const QStringList &args) {
        m_ready = m_process.start(QStringLiteral(VELMORA_BINARY_DIR "/tests/loader/djpeer"), args) &&
                  m_process.wait_line(QStringLiteral("ready"), 32000);
        QTest::qWait(300);
    }

    bool ready() const { return m_ready; }
    // The next drop line, split: "drop", area, x, y, epoch ms, urls.
    std::optional<QStringList> next_drop(int ms = 60000) {
        if (const auto line = m_process.wait_line(QStringLiteral("drop "), ms))
            return line->split(QLatin1Char(' '));
        return std::nullopt;
    }
    // The next line the program prints that starts so (lines before it are passed over, drops too).
    std::optional<QString> wait_line(const QString &prefix, int ms) { return m_process.wait_line(prefix, ms); }
    qint64 pid() const { return m_process.pid(); }
    bool running() const { return m_process.running(); }
    // Ends the program at once, its window with it.
    void kill() { m_process.kill(); }

private:
    test::ChildProcess m_process;
    bool m_ready = false;
};

} // namespace velmora::loadertest
