#pragma once
// A drag of songs onto the DJ program's window goes through the program's own windows. The
// settings window, a connect window or a question box may lie over a deck of the DJ program; a
// window of ours takes no songs, so the deck beneath it must take the drop, as it does beneath a
// notice (which always lets the pointer through).
//
// GUI thread only.
#include <QPointer>
#include <QWidget>

#include <vector>

namespace velmora::kit {

// While it lives, every window of the program that shows lets the pointer through to what lies
// beneath it; afterwards each takes the pointer again.
class PointerThrough {
public:
    PointerThrough();
    ~PointerThrough();
    PointerThrough(const PointerThrough &) = delete;
    PointerThrough &operator=(const PointerThrough &) = delete;

private:
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace velmora::kit
