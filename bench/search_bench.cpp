// Search at every keystroke over 100 000 songs: word queries, the other-layout retry and the fuzzy
// fallback, each as median milliseconds and as a ratio to the floor (one plain QString::contains
// pass over every search text, measured in the same run).
#include "library/track.h"
#include "search/search.h"
#include "text/textutil.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace velmora;

namespace {

constexpr int SONGS = 100000;

const QStringList EN_ARTISTS = {"Avicii", "Daft Punk", "Martin Garrix", "Calvin Harris", "Black Coffee", "Keinemusik",
                                "Adam Beyer", "Charlotte de Witte", "Armin van Buuren", "Vintage Culture",
                                "Fisher", "Chris Lake", "Peggy Gou", "Solomun", "Tale Of Us", "Boris Brejcha"};
const QStringList HE_ARTISTS = {"עומר אדם", "אייל גולן", "נועה קירל", "סטטיק ובן אל", "עדן בן זקן", "משה פרץ",
                                "שרית חדד", "אושר כהן", "הדג נחש", "אביב גפן", "נסרין קדרי", "פאר טסי"};
const QStringList EN_WORDS = {"love", "night", "summer", "dance", "fire", "heart", "dream", "light", "gold", "wild",
                              "feel", "time", "sky", "rain", "city", "moon", "body", "run", "home", "away"};
const QStringList HE_WORDS = {"אהבה", "לילה", "קיץ", "ריקוד", "אש", "לב", "חלום", "אור", "זהב", "פרא",
                              "זמן", "שמיים", "גשם", "עיר", "ירח", "בית", "רחוק", "שמש", "ים", "חופש"};
const QStringList EXTRAS = {"", "", "", " (Original Mix)", " (Extended Mix)", " (Remix)", " (Radio Edit)", " (Live)"};

std::shared_ptr<const library::Snapshot> make_library()
{
    QRandomGenerator rng(20241217);
    auto snap = std::make_shared<library::Snapshot>();
    snap->version = 1;
    snap->tracks.reserve(SONGS);
    for (int i = 0; i < SONGS; ++i) {
        const bool hebrew = rng.bounded(3) == 0;
        const QStringList &artists = hebrew ? HE_ARTISTS : EN_ARTISTS;
        const QStringList &words = hebrew ? HE_WORDS : EN_WORDS;
        QString artist = artists[rng.bounded(artists.size())];
        if (rng.bounded(5) == 0)
            artist += " & " + artists[rng.bounded(artists.size())];
        QString title;
        const int n = 1 + rng.bounded(3);
        for (int w = 0; w < n; ++w)
            title += (w ? " " : "") + words[rng.bounded(words.size())];
        title[0] = title[0].toUpper();
        title += QString(" %1").arg(i % 997) + (hebrew ? QString() : EXTRAS[rng.bounded(EXTRAS.size())]);
        auto t = std::make_shared<library::Track>(QString("/media/dj/Music/%1/%2 - %3.mp3").arg(i % 50).arg(artist, title));
        t->artist = artist;
        t->title = title;
        t->album = rng.bounded(4) == 0 ? QString("Album %1").arg(rng.bounded(400)) : QString();
        t->playcount = int(rng.bounded(30));
        t->bitrate = rng.bounded(4) ? 320 : 192;
        t->bpm = 90 + rng.bounded(60);
        t->finalize();
        snap->tracks.push_back(t);
    }
    return snap;
}

const std::shared_ptr<const library::Snapshot> &library100k()
{
    static const auto snap = make_library();
    return snap;
}

double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One plain pass of QString::contains over every hay.
double floor_of(const QString &word)
{
    const auto &tracks = library100k()->tracks;
    std::vector<double> samples;
    for (int k = 0; k < 15; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        int hits = 0;
        for (const auto &t : tracks)
            hits += t->hay.contains(word);
        benchmark::DoNotOptimize(hits);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return median_of(samples);
}

void run_query(benchmark::State &state, const QString &query, const QString &floor_word)
{
    auto snap = library100k();
    search::Searcher searcher([snap] { return snap; });
    searcher.warm();
    searcher.search_all(query); // builds the indexes this query needs, as the first keystroke does
    std::vector<double> samples;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = searcher.search_all(query);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        found = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    const double median = median_of(samples);
    const double floor = floor_of(floor_word);
    state.counters["median_ms"] = median;
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = floor > 0 ? median / floor : 0;
    state.counters["results"] = double(found);
    state.counters["hits"] = double(searcher.search(query, SONGS).size());
}

void BM_Floor(benchmark::State &state)
{
    const auto &tracks = library100k()->tracks;
    for (auto _ : state) {
        int hits = 0;
        for (const auto &t : tracks)
            hits += t->hay.contains(QStringLiteral("love"));
        benchmark::DoNotOptimize(hits);
    }
}

void BM_OneWord(benchmark::State &state) { run_query(state, "love", "love"); }
void BM_TwoWords(benchmark::State &state) { run_query(state, "love night", "love"); }
void BM_ThreeWords(benchmark::State &state) { run_query(state, "avicii love night", "avicii"); }
void BM_HebrewWord(benchmark::State &state) { run_query(state, "אהבה", "אהבה"); }
// "boris brejcha" typed on the Hebrew layout: no hits, then the retry in English finds them.
void BM_OtherLayout(benchmark::State &state) { run_query(state, textutil::swap_layout("brejcha gold"), "brejcha"); }
// A typo: no hits in either layout, then fuzzy matching.
void BM_Fuzzy(benchmark::State &state) { run_query(state, "brejhca gold", "brejhca"); }

} // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HebrewWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtherLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fuzzy)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
