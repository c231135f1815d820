// Figures of the duplicate finder on a big library. Run: build/bench/bench_dupes
#include "measure.h"

#include "library/track.h"
#include "dupes/duplicates.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace velmora;

namespace {

// VELMORA_BENCH_SONGS makes a smaller library for a quick look.
const int K_SONGS = qEnvironmentVariableIntValue("VELMORA_BENCH_SONGS") > 0
                        ? qEnvironmentVariableIntValue("VELMORA_BENCH_SONGS")
                        : bench::sized(100000, 2000);
// Integer division: 100000 songs give 5000 copies, and a library of fewer than 20 songs gets none.
const int K_COPIES = K_SONGS / 20; // 5%: extra copies of songs already in the library

// Sparse WAV files: a RIFF header, an id that makes each song's bytes its own, then a hole up to
// its size. Every song has a size of its own; each copy shares its song's size and bytes.
dupes::duplicates::Source *make_library(const QString &root) {
    // Writes each file to disk and adds a track for it to src; the tracks hold paths, so root must
    // outlive the returned source, which the caller owns.
    auto *src = new dupes::duplicates::Source;
    const auto write = [](const QString &path, int id, qint64 size) {
        QFile f(path);
        // A failed open ends the program, so the figures cannot stand for a library with files
        // missing.
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        // Low byte first whatever the machine's own order: 44100 is 0xAC44 and becomes 44 AC 00
        // 00.
        const auto le32 = [](quint32 v) {
            const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            return QByteArray(b, 4);
        };
        const auto le16 = [](quint16 v) {
            const char b[2] = {char(v), char(v >> 8)};
            return QByteArray(b, 2);
        };
        // The RIFF length leaves out its own first 8 bytes, and the data length the 44 bytes of
        // header before it.
        QByteArray head = "RIFF" + le32(quint32(size - 8)) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(44100) +
                          le32(44100 * 4) + le16(4) + le16(16) + "data" + le32(quint32(size - 44));
        // Header and padded id take 76 bytes. The smallest size asked for is 4096, so the resize
        // below always lengthens the file and never cuts the id.
        f.write(head + QByteArray::number(id).leftJustified(32, ' '));
        f.resize(size);
    };
    for (int i = 0; i < K_SONGS; ++i) {
        const QString dir = QStringLiteral("%1/Music/%2").arg(root).arg(i / 1000);
        // Songs come in order, so the folder is made at the first of its thousand, before any file
        // goes into it.
        if (i % 1000 == 0)
            QDir().mkpath(dir);
        const QString p = QStringLiteral("%1/song %2.wav").arg(dir).arg(i);
        // Steps of 7 bytes keep sizes apart: song 0 has 4096 bytes, song 3 has 4117.
        write(p, i, 4096 + qint64(i) * 7);
        auto t = std::make_shared<library::Track>(p);
        t->display = QStringLiteral("Artist %1 - Song %1").arg(i);
        src->tracks.push_back(t);
    }
    QDir().mkpath(root + QStringLiteral("/Copies"));
    for (int k = 0; k < K_COPIES; ++k) {
        // k * 19 stays below K_SONGS, since k is under a twentieth of it, so no song is picked
        // twice and no copy overwrites another: k = 2 copies song 38.
        const int i = k * 19 % K_SONGS;
        const QString p = QStringLiteral("%1/Copies/song %2 (1).wav").arg(root).arg(i);
        write(p, i, 4096 + qint64(i) * 7);
        auto t = std::make_shared<library::Track>(p);
        // The same display name as the original's, so a copy matches its song by name as well as
        // by bytes.
        t->display = QStringLiteral("Artist %1 - Song %1").arg(i);
        src->tracks.push_back(t);
    }
    // Empty maps, not null pointers.
    src->nml = std::make_shared<const library::TrackMap>();
    src->playlists = std::make_shared<const library::NameMap>();
    return src;
}

QTemporaryDir *g_root = nullptr;
dupes::duplicates::Source *g_source = nullptr;

void BM_FindGroups(benchmark::State &state) {
    // Built before the timed loop and kept in the globals, so a repeated run measures the same
    // files without writing them again.
    if (!g_source) {
        g_root = new QTemporaryDir;
        g_source = make_library(g_root->path());
    }
    int compared = 0, measured = 0;
    std::size_t groups = 0;
    for (auto _ : state) {
        // Cleared for each run, so the counters tell of the last run alone, and a phase that is
        // not reported shows 0.
        compared = measured = 0;
        const auto found = dupes::duplicates::find(*g_source,
                                                   [&](int, int total, const QString &phase) {
                                                       // The total of the phase is kept, not the progress
                                                       // within it; other phases are ignored.
                                                       if (phase == QLatin1String("compare"))
                                                           compared = total;
                                                       else if (phase == QLatin1String("length"))
                                                           measured = total;
                                                   },
                                                   {});
        groups = found.size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["songs"] = double(g_source->tracks.size());
    state.counters["groups"] = double(groups);
    state.counters["files_hashed"] = compared;
    state.counters["names_shared"] = measured;
}
BENCHMARK(BM_FindGroups)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3));

} // namespace

BENCHMARK_MAIN();
