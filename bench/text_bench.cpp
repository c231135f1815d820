// Figures for the text helpers that run over the whole library: the search form of a name and
// one fuzzy search over 100 000 names.
#include "text/fuzzy.h"
#include "text/textutil.h"

#include <QRandomGenerator>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Built on the first call and kept until exit, so references to the list stay valid. Entries of
// two words, accents, dots and brackets put more than plain lower-case letters through the text
// helpers.
const QStringList &words() {
    static const QStringList w{
        "Love",      "Night",     "Summer",     "Remix",       "Original Mix", "Dance",       "Fire",      "Heart",
        "Tel Aviv",  "Club",      "Deep",       "House",       "Techno",       "Sunrise",     "Ocean",     "Dream",
        "Feat.",     "Vol. 2",    "(Extended)", "DJ",          u"אהבה"_qs,     u"שלום"_qs,    u"לילה"_qs,  u"ים"_qs,
        u"שמש"_qs,   u"חתונה"_qs, u"מלך"_qs,    u"ירושלים"_qs, u"שיר"_qs,      u"חדש"_qs,     u"עומר"_qs,  u"אדם"_qs,
        u"רמיקס"_qs, u"נשמה"_qs,  u"מסיבה"_qs,  u"קיץ"_qs,     u"Café"_qs,     u"Beyoncé"_qs, "Mr. Brown", "[320kbps]",
    };
    return w;
}

// "Artist - Title (Remix)" shapes of about 40 characters, a third of them in Hebrew.
QStringList synthetic_names(int n) {
    // The fixed seed gives the same names on every run, so times from two builds are measured on
    // the same input. Changing the seed, the word list or the order of the draws changes every
    // name.
    QRandomGenerator rng(42);
    QStringList names;
    names.reserve(n);
    const QStringList &w = words();
    for (int i = 0; i < n; ++i) {
        QString s;
        // The length is tested before a word is added, so a name can pass 34: at 33 characters, "
        // - " and "Original Mix" bring it to 48. About one join in six is a dash, so a name may
        // have none or several.
        while (s.size() < 34)
            s += (s.isEmpty() ? "" : (rng.bounded(6) == 0 ? " - " : " ")) + w[int(rng.bounded(w.size()))];
        s += QStringLiteral(" %1").arg(rng.bounded(100));
        names.append(s);
    }
    return names;
}

// The first caller pays for building the names. The benchmarks call this or folded() ahead of
// their timed loop, which keeps that cost out of the figures.
const QStringList &library() {
    static const QStringList raw = synthetic_names(100000);
    return raw;
}

const QStringList &folded() {
    // The lambda runs once, when the static is initialised. It keeps the order of library(), so
    // entry i here is the search form of name i there.
    static const QStringList f = [] {
        QStringList out;
        for (const QString &s : library())
            out.append(text::normalize(s));
        return out;
    }();
    return f;
}

void BM_NormalizeTypical(benchmark::State &state) {
    const QString hebrew = u"עומר אדם - שיר חדש (Original Mix) [320kbps]"_qs;
    const QString latin = "Artist Name - Song Title (Extended Mix) 12";
    // Both sides are const QString lvalues, so this binds to one of the two locals without a copy.
    // Arg(0) picks the Latin name and Arg(1) the Hebrew one.
    const QString &name = state.range(0) ? hebrew : latin;
    text::normalize(name); // tables built before timing
    for (auto _ : state)
        benchmark::DoNotOptimize(text::normalize(name));
    state.SetLabel(state.range(0) ? "hebrew" : "latin");
}
BENCHMARK(BM_NormalizeTypical)->Arg(0)->Arg(1);

void BM_NormalizeLibrary(benchmark::State &state) {
    const QStringList &names = library();
    text::normalize(names.first());
    for (auto _ : state)
        for (const QString &n : names)
            benchmark::DoNotOptimize(text::normalize(n));
    // One iteration handles the whole list, so 10 iterations count as 1,000,000 names and the rate
    // reported is names per second.
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_NormalizeLibrary)->Unit(benchmark::kMillisecond);

// The direction work of a library rebuild: learning from every name, then repairing each.
void BM_LearnVocabLibrary(benchmark::State &state) {
    const QStringList &names = library();
    for (auto _ : state)
        text::learn_vocab(names);
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_LearnVocabLibrary)->Unit(benchmark::kMillisecond);

void BM_FixVisualLibrary(benchmark::State &state) {
    const QStringList &names = library();
    for (auto _ : state)
        for (const QString &n : names)
            benchmark::DoNotOptimize(text::fix_visual(n));
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_FixVisualLibrary)->Unit(benchmark::kMillisecond);

void BM_PartialRatioPair(benchmark::State &state) {
    // The query is normalized like the names in folded(), and outside the loop, so only the
    // comparison is timed.
    const QString q = text::normalize(u"שיר חדש"_qs);
    const QString &hay = folded()[7];
    for (auto _ : state)
        benchmark::DoNotOptimize(text::fuzzy::partial_ratio(q, hay));
}
BENCHMARK(BM_PartialRatioPair);

// Floor for any pass over the names: reading every character once.
void BM_ReadAllNames(benchmark::State &state) {
    const QStringList &hays = folded();
    for (auto _ : state) {
        // The sum may wrap, which is well defined for unsigned. Handing it to DoNotOptimize keeps
        // the compiler from dropping the loop.
        unsigned sum = 0;
        for (const QString &h : hays)
            for (QChar c : h)
                sum += c.unicode();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadAllNames)->Unit(benchmark::kMillisecond);

// The search's fuzzy step: partial ratio, 20 answers, cut-off 82.
void BM_ExtractSearch(benchmark::State &state) {
    const QStringList &hays = folded();
    // These go to extract as they stand, so they are written in lower case by hand. The range
    // argument is the index: a new query also needs a wider DenseRange, whose two ends are both
    // included.
    const QString queries[] = {"sumer nigth", u"שלומ עולמ"_qs, "tel avv clb", "xqzv"};
    const QString &q = queries[state.range(0)];
    // Declared outside the loop because the label needs the count after timing ends. Every
    // iteration repeats the same search, so the last count stands for all.
    size_t found = 0;
    for (auto _ : state) {
        const auto r = text::fuzzy::extract(q, hays, text::fuzzy::Scorer::PartialRatio, 20, 82);
        found = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(q.toStdString() + " (" + std::to_string(found) + " found)");
}
BENCHMARK(BM_ExtractSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Without a cut-off: every choice competes for the best five.
void BM_ExtractNoCutoff(benchmark::State &state) {
    const QStringList &hays = folded();
    const QString q = "deep sunrise remx";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::fuzzy::extract(q, hays, text::fuzzy::Scorer::PartialRatio, 5, 0));
}
BENCHMARK(BM_ExtractNoCutoff)->Unit(benchmark::kMillisecond);

void BM_ExtractRatio(benchmark::State &state) {
    const QStringList &hays = folded();
    // The query is itself one of the choices, so the list holds at least one exact match.
    const QString q = folded()[123];
    for (auto _ : state)
        benchmark::DoNotOptimize(text::fuzzy::extract(q, hays, text::fuzzy::Scorer::Ratio, 5, 0));
}
BENCHMARK(BM_ExtractRatio)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
