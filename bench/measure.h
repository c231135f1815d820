#pragma once
// What the benchmarks measure besides Google Benchmark's own clock: processor time of the calling
// thread, the heap in use and the resident memory of the process; and the quick run.
#include <algorithm>
#include <chrono>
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

} // namespace velmora::bench
