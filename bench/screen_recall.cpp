// Recall of the screen reader over the fixed set of drawn windows of one DJ program: every
// variant is looked at once, and the table of decks found, missed and false, of preparation
// lists found (and, for Rekordbox, of track lists read right) is printed by what was varied, with
// its goals. The windows drawn after real ones of the program (djfixture_measured.h) are looked
// at too, in a table of their own below (the floors are the set's). Each row shows the words the
// looks read against the snippets of text their windows show, and against one plain Tesseract pass
// over the same window (`tesseract PIC - --psm 11`), taken on every window drawn after a real one
// and every --plain N-th variant (10 by default; 0 for none: a plain pass takes seconds). One
// recognition at a time, as in the program.
//   bench_screen_recall [--program traktor|rekordbox|serato|virtualdj] [--count N] [--shard I/N]
//                       [--plain N] [--faults] [benchmark options]
//   bench_screen_recall [--program NAME] --words SEED
// --shard reads every N-th variant from the I-th (for runs side by side); --faults lists what
// went wrong in each window; --words prints the words read in one variant's window, and its faults.
#include "measure.h"

#include "core/djsoft.h"
#include "fixtures/djfixture_measured.h"
#include "fixtures/recall.h"
#include "screen/layout_reader.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace velmora;

namespace {

int set_size = bench::sized(240, 8);
QString program = QStringLiteral("traktor");
int shard = 0, shards = 1;
bool list_faults = false;
int plain_every = 10;
bench::Goals g_goals;

void BM_RecallOverTheSet(benchmark::State &state) {
    screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
    fixture::RecallTable table, after_real;
    std::vector<qint64> times;
    for (auto _ : state) {
        table = {};
        after_real = {};
        times.clear();
        for (const fixture::Variant &v : fixture::variant_set(program, set_size)) {
            if (int(v.seed - 1) % shards != shard)
                continue;
            QElapsedTimer t;
            t.start();
            const fixture::Score s = fixture::look_at(v, reader, plain_every > 0 && int(v.seed - 1) % plain_every == 0);
            times.push_back(t.elapsed());
            table.add(v, s);
            if (list_faults)
                for (const QString &f : s.faults)
                    std::printf("%s\n", qPrintable(f));
        }
        for (const fixture::MeasuredWindow &w : fixture::measured_windows()) {
            if (w.program != program || shard != 0)
                continue;
            const fixture::Score s = fixture::look_at(w, reader, plain_every > 0);
            after_real.add(QStringList{w.name}, s);
            if (list_faults)
                for (const QString &f : s.faults)
                    std::printf("%s\n", qPrintable(f));
        }
    }
    const fixture::Score &all = table.total();
    std::sort(times.begin(), times.end());
    std::printf("\n%s: %d windows\n%s", qPrintable(program), int(times.size()), qPrintable(table.text()));
    // The windows drawn after real ones are shown apart: the floors are the set's.
    const fixture::Score &real = after_real.total();
    if (real.looks)
        std::printf("\n%s: %d windows drawn after real ones\n%s", qPrintable(program), real.looks,
                    qPrintable(after_real.text()));
    const double recall = all.decks ? 100.0 * all.found / all.decks : 100.0;
    const double prep = all.preps ? 100.0 * all.prep_found / all.preps : 100.0;
    // The floors hold over any part of the set, in a quick run too: they count what was read.
    const QByteArray name = program.toUtf8();
    g_goals.check(recall >= 99, false, bench::text("%s deck recall %.1f%% (>= 99%%)", name.data(), recall));
    g_goals.check(all.false_decks == 0, false, bench::text("%s false decks %d (0)", name.data(), all.false_decks));
    g_goals.check(prep >= 99, false, bench::text("%s preparation list %.1f%% (>= 99%%)", name.data(), prep));
    g_goals.check(all.false_preps == 0, false,
                  bench::text("%s false preparation points %d (0)", name.data(), all.false_preps));
    if (!times.empty())
        std::printf("look per window (draw + analysis): median %lld ms, slowest %lld ms, %d windows\n",
                    static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.back()),
                    int(times.size()));
    if (all.looks)
        std::printf("recognition passes per look: %.2f on average, %d at most\n", double(all.passes) / all.looks,
                    all.most_passes);
    for (const auto &[what, s] :
         {std::pair{"drawn variants", &all}, std::pair{"windows drawn after real ones", &real}}) {
        if (s->looks)
            std::printf("%s: words read %d of %d snippets of text shown; %d looks read their window again plainly\n",
                        what, s->words, s->snippets, s->read_plainly);
        if (s->plain_looks)
            std::printf("%s: words read against one plain pass: %d against %d over %d windows\n", what, s->plain_words,
                        s->words_of_plain, s->plain_looks);
    }
    state.counters["recall_%"] = recall;
    state.counters["false"] = all.false_decks;
    state.counters["prep_%"] = prep;
    state.counters["passes"] = all.looks ? double(all.passes) / all.looks : 0.0;
}

BENCHMARK(BM_RecallOverTheSet)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--count" && i + 1 < argc) {
            set_size = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (a == "--shard" && i + 1 < argc) {
            const QList<QByteArray> parts = QByteArray(argv[++i]).split('/');
            if (parts.size() == 2 && parts[1].toInt() > 0) {
                shard = parts[0].toInt();
                shards = parts[1].toInt();
            }
        } else if (a == "--program" && i + 1 < argc) {
            program = QString::fromLatin1(argv[++i]);
        } else if (a == "--plain" && i + 1 < argc) {
            plain_every = std::max(0, QByteArray(argv[++i]).toInt());
        } else if (a == "--faults") {
            list_faults = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--words") {
            const fixture::Variant v = fixture::variant(program, QByteArray(argv[i + 1]).toUInt());
            const fixture::DrawnWindow drawn = fixture::draw_variant(v);
            screen::Analyzer reader(nullptr, [](screen::Point p) { return p; });
            const auto [pic, f] = screen::Analyzer::to_reference(drawn.image, fixture::scale_of(v));
            const QImage text = std::abs(f - 1) > 0.02
                                    ? drawn.image.scaled(pic.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    : pic;
            // As the analysis reads the program's window.
            for (const screen::WordBox &w :
                 screen::layout_reader(fixture::program_of(v)).read_words(reader.ocr(), text))
                std::printf("%-24s %5d %5d %4d %3d\n", qPrintable(w.text), w.x, w.y, w.width, w.height);
            std::printf("%s\n", qPrintable(v.name));
            for (const QString &fault : fixture::look_at(v, reader).faults)
                std::printf("%s\n", qPrintable(fault));
            return 0;
        }
    int n = int(rest.size());
    core::djsoft::set_current(core::djsoft::TRAKTOR);
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_goals.status();
}
