#include "core/djsoft.h"

namespace velmora::core::djsoft {

namespace {
std::atomic<const DJApp *> g_current{&TRAKTOR};
}

const DJApp &current() { return *g_current.load(); }

void set_current(const DJApp &app) {
    // Keep to the shared rows so that comparing by address and by value agree.
    for (const DJApp *row : APPS) {
        if (*row == app) {
            g_current = row;
            return;
        }
    }
}

const DJApp *detect(const ProcessRunning &process_running) {
    for (const DJApp *row : APPS)
        if (process_running(QString(row->process)))
            return row;
    return nullptr;
}

QString deck_name(int i) {
    const DJApp &app = current();
    return QString(i ? app.decks[1] : app.decks[0]);
}

} // namespace velmora::core::djsoft
