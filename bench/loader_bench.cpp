// The taught-spot store: the look-up every Traktor deck load makes before it drags, and the
// whole-file save every taught spot costs, with spots stored for 60 window sizes.
#include "core/settings.h"
#include "library/library.h"
#include "loader/deckloader.h"
#include "ui/searchpopup.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Members are built in the order declared and destroyed in reverse: the folder exists before the
// settings take a path in it, and the loader goes before the popup it was given as a raw pointer.
struct Store {
    QTemporaryDir dir;
    velmora::core::settings::Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    velmora::library::Library library;
    std::unique_ptr<velmora::ui::SearchPopup> popup;
    std::unique_ptr<velmora::loader::DeckLoader> loader;
    Store() {
        library.settings = &settings;
        popup = std::make_unique<velmora::ui::SearchPopup>(&library, nullptr, &settings);
        loader = std::make_unique<velmora::loader::DeckLoader>(popup.get(), &settings);
        // Even i teaches deck A and odd i deck B, with the third number running from 1000 to 1590,
        // so each rectangle is taught for one deck only.
        for (int i = 0; i < 60; ++i)
            loader->learn(i % 2 ? QStringLiteral("B") : QStringLiteral("A"), QPoint(300 + i, 200),
                          velmora::platform::Rect{0, 0, 1000 + 10 * i, 700});
    }
};

Store *store = nullptr;

void BM_LearnedSpotLookUp(benchmark::State &state) {
    const velmora::platform::Rect window{100, 50, 1590, 750};
    for (auto _ : state)
        benchmark::DoNotOptimize(store->loader->learned(QStringLiteral("B"), window));
}
BENCHMARK(BM_LearnedSpotLookUp);

void BM_LearnSpotSaves(benchmark::State &state) {
    // Kept across iterations so that x runs from 300 to 349 and wraps: successive calls never
    // teach the same point.
    int i = 0;
    for (auto _ : state)
        store->loader->learn(QStringLiteral("A"), QPoint(300 + (i++ % 50), 200),
                             velmora::platform::Rect{0, 0, 1440, 877});
}
BENCHMARK(BM_LearnSpotSaves)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must precede QApplication, which picks its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared after app because it builds a widget, and so also destroyed before it.
    Store s;
    store = &s;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    store = nullptr;
    return 0;
}
