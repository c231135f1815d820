#pragma once
// What the benchmarks measure besides Google Benchmark's own clock: processor time of the calling
// thread, the heap in use and the resident memory of the process; and the quick run.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>

namespace velmora::bench {

// A quick run (`./dev bench --quick`, which sets VELMORA_BENCH_QUICK): every figure once over small
// sizes, to show that each benchmark still runs to its end; its figures mean nothing.
inline bool quick() {
    static const bool on = [] {
        const char *v = std::getenv("VELMORA_BENCH_QUICK");
        return v && *v && std::string(v) != "0";
    }();
    return on;
}
// n, or a fiftieth of it (at least least) in a quick run.
inline int sized(int n, int least = 100) { return quick() ? std::min(n, std::max(least, n / 50)) : n; }
// Iterations or repetitions: n, or one in a quick run.
inline int times(int n) { return quick() ? 1 : n; }

// Processor time of this thread: on a machine that others share, the wall clock also counts their
// turns, and two ways of doing one thing would be timed under different loads.
inline std::chrono::duration<double> cpu_now() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::duration<double>(double(ts.tv_sec) + double(ts.tv_nsec) / 1e9);
}

// Milliseconds of a span of the steady clock.
inline double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The longest of the steps a thread takes (a stall of the GUI thread), in ms by the wall clock and
// by the thread's processor time (the machine may be busy with other work).
struct LongestStep {
    double wall = 0, cpu = 0;
    template <class Fn> void operator()(Fn &&fn) {
        const auto a = std::chrono::steady_clock::now();
        const auto c = cpu_now();
        fn();
        wall = std::max(wall, ms(std::chrono::steady_clock::now() - a));
        cpu = std::max(cpu, std::chrono::duration<double, std::milli>(cpu_now() - c).count());
    }
};

// Heap in use (every arena), in MB.
inline double heap_mb() {
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
}

// A line of /proc/<pid>/status in MB ("VmRSS", resident memory; "VmHWM", its peak).
inline double status_mb(const std::string &pid, const std::string &field) {
    std::ifstream f("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// Resident memory of the process in MB.
inline double resident_mb() { return status_mb("self", "VmRSS"); }

// The goals a benchmark holds the program to. Each is printed on a line of its own, "goal: <what>
// met" or "goal: <what> MISSED" (`./dev bench` lists the missed ones), and the program ends with
// MISSED_STATUS when one was missed. A quick run judges only the goals that hold on any machine
// and at any size (counts: no false deck, the recall's floors); a time measured once over small
// sizes, in the test build, on a busy machine of two cores means nothing, and its goal is printed
// as not judged.
class Goals {
public:
    static constexpr int MISSED_STATUS = 3;

    // `timed`: the goal is a time (or a rate) of this machine.
    void check(bool met, bool timed, const std::string &what) {
        const bool judged = !timed || !quick();
        std::printf("goal: %s %s\n", what.c_str(), !judged ? "(not judged in a quick run)" : met ? "met" : "MISSED");
        m_missed += judged && !met;
    }
    int missed() const { return m_missed; }
    // The program's exit status: 0, or MISSED_STATUS when a goal was missed.
    int status() const {
        if (m_missed)
            std::printf("goals missed: %d\n", m_missed);
        std::fflush(stdout);
        return m_missed ? MISSED_STATUS : 0;
    }

private:
    int m_missed = 0;
};

// printf into a string, for the goals' texts.
[[gnu::format(printf, 1, 2)]] inline std::string text(const char *format, ...) {
    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(std::size_t(std::max(0, n)) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, again);
    va_end(again);
    out.resize(std::size_t(std::max(0, n)));
    return out;
}

} // namespace velmora::bench
