// Search at every keystroke over 100 000 songs: word queries, the other-layout retry and the fuzzy
// fallback, each as median milliseconds and as a ratio to the floor (one plain QString::contains
// pass over every search text, measured in the same run). Then the word search against its peers
// per kind of query, with a check that they find the same songs: SQLite's full-text MATCH over a
// trigram index of the same texts, and a plain walk through the songs in song order that stops at
// the 100th song holding every word (the list shows 100).
#include "measure.h"

#include "library/track.h"
#include "search/search.h"
#include "search/wordindex.h"
#include "text/textutil.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

using namespace velmora;

namespace {

const int SONGS = bench::sized(100000, 2000);

const QStringList EN_ARTISTS = {"Avicii",           "Daft Punk",       "Martin Garrix", "Calvin Harris",
                                "Black Coffee",     "Keinemusik",      "Adam Beyer",    "Charlotte de Witte",
                                "Armin van Buuren", "Vintage Culture", "Fisher",        "Chris Lake",
                                "Peggy Gou",        "Solomun",         "Tale Of Us",    "Boris Brejcha"};
const QStringList HE_ARTISTS = {"עומר אדם", "אייל גולן", "נועה קירל", "סטטיק ובן אל", "עדן בן זקן", "משה פרץ",
                                "שרית חדד", "אושר כהן",  "הדג נחש",   "אביב גפן",     "נסרין קדרי", "פאר טסי"};
const QStringList EN_WORDS = {"love",  "night", "summer", "dance", "fire", "heart", "dream",
                              "light", "gold",  "wild",   "feel",  "time", "sky",   "rain",
                              "city",  "moon",  "body",   "run",   "home", "away",  "tomorrow"};
const QStringList HE_WORDS = {"אהבה", "לילה",  "קיץ", "ריקוד", "אש",  "לב",  "חלום", "אור", "זהב", "פרא",
                              "זמן",  "שמיים", "גשם", "עיר",   "ירח", "בית", "רחוק", "שמש", "ים",  "חופש"};
const QStringList EXTRAS = {"", "", "", " (Original Mix)", " (Extended Mix)", " (Remix)", " (Radio Edit)", " (Live)"};

std::shared_ptr<const library::Snapshot> make_library() {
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
        auto t =
            std::make_shared<library::Track>(QString("/media/dj/Music/%1/%2 - %3.mp3").arg(i % 50).arg(artist, title));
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

const std::shared_ptr<const library::Snapshot> &library100k() {
    static const auto snap = make_library();
    return snap;
}

// 50 000 Telegram posts beside the library: every other one a song the DJ has (same artist and
// title), the rest new; newest post first, as the Telegram source lists them.
std::shared_ptr<const search::TrackList> make_telegram() {
    const int POSTS = bench::sized(50000, 1000);
    QRandomGenerator rng(20261217);
    const auto &local = library100k()->tracks;
    auto list = std::make_shared<search::TrackList>();
    list->reserve(POSTS);
    for (int i = 0; i < POSTS; ++i) {
        QString artist, title;
        if (i % 2 == 0) {
            const auto &have = local[rng.bounded(int(local.size()))];
            artist = have->artist;
            title = have->title;
        } else {
            const bool hebrew = rng.bounded(3) == 0;
            const QStringList &artists = hebrew ? HE_ARTISTS : EN_ARTISTS;
            const QStringList &words = hebrew ? HE_WORDS : EN_WORDS;
            artist = artists[rng.bounded(artists.size())];
            title = words[rng.bounded(words.size())] + " " + words[rng.bounded(words.size())] + QString(" tg%1").arg(i);
        }
        auto t = std::make_shared<library::Track>(artist + " - " + title + ".mp3");
        t->artist = artist;
        t->title = title;
        t->source = library::Source::Telegram;
        t->tg_chat = -1001000000000 - i % 3;
        t->tg_msg = POSTS - i;
        t->tg_date = 1.8e9 - i * 600.0;
        t->finalize();
        list->push_back(t);
    }
    return list;
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One plain pass of QString::contains over every hay.
double floor_of(const QString &word) {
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

void run_query(benchmark::State &state, const QString &query, const QString &floor_word, bool telegram = false) {
    auto snap = library100k();
    static const std::shared_ptr<const search::TrackList> tg = make_telegram();
    search::Searcher searcher([snap] { return snap; },
                              telegram ? search::TelegramList([] { return tg; }) : search::TelegramList());
    searcher.warm();
    searcher.wait_for_warming();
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

void BM_Floor(benchmark::State &state) {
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
void BM_OtherLayout(benchmark::State &state) { run_query(state, text::swap_layout("brejcha gold"), "brejcha"); }
// A typo: no hits in either layout, then fuzzy matching.
void BM_Fuzzy(benchmark::State &state) { run_query(state, "brejhca gold", "brejhca"); }
// The same with 50 000 Telegram songs listed after the DJ's own (the ones the DJ has left out).
void BM_Telegram_OneWord(benchmark::State &state) { run_query(state, "love", "love", true); }
void BM_Telegram_TwoWords(benchmark::State &state) { run_query(state, "love night", "love", true); }
void BM_Telegram_HebrewWord(benchmark::State &state) { run_query(state, "אהבה", "אהבה", true); }
void BM_Telegram_Fuzzy(benchmark::State &state) { run_query(state, "brejhca gold", "brejhca", true); }

// The index of a new snapshot, built once per version; its trigram lists and the whole index in MB.
void BM_IndexBuild(benchmark::State &state) {
    std::size_t postings = 0;
    double heap = 0;
    const auto snap = library100k();
    for (auto _ : state) {
        const double before = bench::heap_mb();
        const search::WordIndex index(snap);
        heap = bench::heap_mb() - before;
        postings = index.trigrams.size();
    }
    state.counters["trigram_MB"] = double(postings) * sizeof(quint32) / 1048576.0;
    state.counters["index_MB"] = heap;
}

// ----- the peer: SQLite FTS5 with the trigram tokenizer over every hay, in memory

class Peer {
public:
    Peer() {
        sqlite3_open(":memory:", &m_db);
        exec("CREATE VIRTUAL TABLE songs USING fts5(hay, tokenize = 'trigram')");
        exec("BEGIN");
        sqlite3_stmt *ins = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO songs (rowid, hay) VALUES (?, ?)", -1, &ins, nullptr);
        const auto &tracks = library100k()->tracks;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const QByteArray hay = tracks[i]->hay.toUtf8();
            sqlite3_bind_int64(ins, 1, sqlite3_int64(i));
            sqlite3_bind_text(ins, 2, hay.constData(), int(hay.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec("COMMIT");
        exec("INSERT INTO songs (songs) VALUES ('optimize')");
        sqlite3_prepare_v2(m_db, "SELECT rowid FROM songs WHERE songs MATCH ?", -1, &m_match, nullptr);
    }
    ~Peer() {
        sqlite3_finalize(m_match);
        sqlite3_close(m_db);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    // The rows holding every word: each word one quoted phrase, all of them required.
    std::vector<int> match(const QStringList &words) {
        QStringList phrases;
        for (QString w : words)
            phrases << u'"' + w.replace(u'"', QStringLiteral("\"\"")) + u'"';
        const QByteArray q = phrases.join(u' ').toUtf8();
        std::vector<int> rows;
        sqlite3_bind_text(m_match, 1, q.constData(), int(q.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(m_match) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int(m_match, 0));
        sqlite3_reset(m_match);
        return rows;
    }

private:
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_match = nullptr;
};

Peer &peer() {
    static Peer p;
    return p;
}

struct Versus {
    const char *kind;
    const char *query;
    double ours = 0, theirs = 0, walk = 0;
    std::size_t hits = 0, peer_hits = 0;
    bool fuzzy = false, same = false;
};

Versus versus[] = {
    {"one word", "love"},
    {"one word, Hebrew", "אהבה"},
    {"very selective", "527"},
    {"two words", "love night"},
    {"three words", "avicii love night"},
    {"two letters", "ni"},
    {"one letter", "n"},
    {"misspelled", "tomorow"},
    {"two misspelled", "sumer nigth"},
};

// Processor time of the whole process (every thread: the fuzzy pass runs on several).
std::chrono::duration<double> process_cpu_now() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::duration<double>(double(ts.tv_sec) + double(ts.tv_nsec) / 1e9);
}

// The library's positions in song order.
const std::vector<int> &song_order() {
    static const std::vector<int> order = [] {
        const auto &tracks = library100k()->tracks;
        std::vector<int> o(tracks.size());
        for (std::size_t i = 0; i < o.size(); ++i)
            o[i] = int(i);
        std::stable_sort(o.begin(), o.end(),
                         [&](int a, int b) { return search::sorts_before(*tracks[a], *tracks[b]); });
        return o;
    }();
    return order;
}

// The plain walk: the songs in song order, each hay tested for every word, until 100 hold them all;
// the list of those songs.
search::TrackList walk(const QStringList &words) {
    const auto &tracks = library100k()->tracks;
    search::TrackList out;
    for (int i : song_order()) {
        const QString &hay = tracks[std::size_t(i)]->hay;
        if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return hay.contains(w); })) {
            out.push_back(tracks[std::size_t(i)]);
            if (out.size() == 100)
                break;
        }
    }
    return out;
}

// Our whole word search (hits, song order, the first 100; the fuzzy pass where the query takes
// it) against the peer's MATCH and the plain walk, median processor time of many runs each, taken
// in turns. The hits are compared with the peer's as sets where it can answer (words of three
// letters or more), else our first 100 with the walk's; misspelled queries are compared on their
// exact hits (none) and list what the fuzzy pass adds.
void BM_VersusPeer(benchmark::State &state, Versus *v) {
    auto snap = library100k();
    search::Searcher searcher([snap] { return snap; });
    searcher.warm();
    searcher.wait_for_warming();
    Peer &fts = peer();
    const QString query = QString::fromUtf8(v->query);
    const QStringList words = text::normalize(query).split(u' ', Qt::SkipEmptyParts);
    std::vector<double> ours, theirs, walks;
    std::vector<int> peer_rows;
    search::TrackList found, walk_rows;
    for (auto _ : state) {
        auto t0 = process_cpu_now();
        found = searcher.search(query);
        ours.push_back(std::chrono::duration<double, std::milli>(process_cpu_now() - t0).count());
        t0 = process_cpu_now();
        peer_rows = fts.match(words);
        theirs.push_back(std::chrono::duration<double, std::milli>(process_cpu_now() - t0).count());
        t0 = process_cpu_now();
        walk_rows = walk(words);
        walks.push_back(std::chrono::duration<double, std::milli>(process_cpu_now() - t0).count());
    }
    const search::WordIndex index(snap);
    std::vector<int> hits = index.find(words);
    const bool short_words = std::all_of(words.begin(), words.end(), [](const QString &w) { return w.size() < 3; });
    std::sort(peer_rows.begin(), peer_rows.end());
    v->ours = median_of(ours);
    v->theirs = median_of(theirs);
    v->walk = median_of(walks);
    v->hits = hits.size();
    v->peer_hits = peer_rows.size();
    v->fuzzy = hits.size() < 3;
    if (short_words) {
        v->same = found == walk_rows;
    } else {
        v->same = hits == peer_rows;
    }
    state.counters["ours_ms"] = v->ours;
    state.counters["fts5_ms"] = v->theirs;
    state.counters["walk_ms"] = v->walk;
    state.counters["x_fts5"] = v->theirs > 0 ? v->ours / v->theirs : 0;
    state.counters["x_walk"] = v->walk > 0 ? v->ours / v->walk : 0;
    state.counters["hits"] = double(hits.size());
    state.counters["listed"] = double(found.size());
    state.counters["same_hits"] = v->same;
}

} // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HebrewWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtherLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fuzzy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Telegram_OneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Telegram_TwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Telegram_HebrewWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Telegram_Fuzzy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(bench::times(3));

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (Versus &v : versus)
        benchmark::RegisterBenchmark((QByteArray("vs_fts5/") + v.kind).constData(), BM_VersusPeer, &v)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(bench::times(
                v.kind == std::string_view("misspelled") || v.kind == std::string_view("two misspelled") ? 30 : 200));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-18s %10s %10s %10s %8s %8s  %s\n", "word search", "ours ms", "FTS5 ms", "walk ms", "hits",
                "listed", "same hits");
    for (const Versus &v : versus)
        if (v.ours > 0)
            std::printf("%-18s %10.3f %10.3f %10.3f %8zu %8s  %s\n", v.kind, v.ours, v.theirs, v.walk, v.hits,
                        v.fuzzy ? "fuzzy" : "", v.same ? "yes" : "NO");
    return 0;
}
