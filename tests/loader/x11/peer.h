#pragma once
// The DJ program of the display tests (djpeer), run as its own process for one test.
#include "child_process.h"
#include "loader/deckloader.h"
#include "screen/finder.h"
#include "ui/searchpopup.h"

#include <QStringList>
#include <QTest>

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

private:
    test::ChildProcess m_process;
    bool m_ready = false;
};

} // namespace velmora::loadertest
