#pragma once
// What the benchmarks measure besides Google Benchmark's own clock: processor time of the calling
// thread, the heap in use and the resident memory of the process.
#include <chrono>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>

namespace velmora::bench {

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

// Resident memory of the process in MB.
inline double resident_mb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

} // namespace velmora::bench
