// Figures for the settings store: an assignment writes and syncs the whole file before it returns,
// often on the GUI thread, so its time is the pause the DJ may feel.
#include "core/jsonvalue.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// The defaults plus what a DJ accumulates: chosen groups, learned spots, per-group depths.
core::jsonvalue::Object lived_in_map() {
    core::jsonvalue::Object map = core::settings::DEFAULTS();
    core::jsonvalue::Array chats;
    core::jsonvalue::Object depths, spots;
    for (int i = 0; i < 30; ++i) {
        chats.push_back(core::jsonvalue::Array{-1001000000 - i, QStringLiteral("קבוצת מוזיקה %1 🎧").arg(i)});
        depths.insert(QString::number(-1001000000 - i), 365);
        spots.insert(
            QStringLiteral("%1x%2").arg(1280 + i).arg(800),
            core::jsonvalue::Object{{"A", core::jsonvalue::Array{100, 200}}, {"B", core::jsonvalue::Array{900, 200}}});
    }
    map.insert("tg_chats", chats);
    map.insert("tg_days_back_chat", depths);
    map.insert("learned_spots", spots);
    return map;
}

void BM_SettingsAssign(benchmark::State &state) {
    QTemporaryDir dir;
    core::settings::Settings store(dir.filePath("settings.json"));
    for (const auto &[key, value] : lived_in_map())
        store.set(key, value);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.set("popup_pos", core::jsonvalue::Array{i++, 100}));
}
BENCHMARK(BM_SettingsAssign)->Unit(benchmark::kMillisecond);

void BM_WriteSettingsJson(benchmark::State &state) {
    const core::jsonvalue::Value map(lived_in_map());
    for (auto _ : state)
        benchmark::DoNotOptimize(core::jsonvalue::write(map));
}
BENCHMARK(BM_WriteSettingsJson)->Unit(benchmark::kMicrosecond);

void BM_ParseSettingsJson(benchmark::State &state) {
    const QByteArray text = core::jsonvalue::write(core::jsonvalue::Value(lived_in_map()));
    for (auto _ : state)
        benchmark::DoNotOptimize(core::jsonvalue::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_ParseSettingsJson)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
