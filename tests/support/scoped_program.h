#pragma once
// Sets the DJ program in use (djsoft::current()) for a scope and puts the previous one back.
#include "core/djsoft.h"

namespace velmora::test {

class ScopedProgram {
public:
    explicit ScopedProgram(const djsoft::DJApp &app) : m_old(djsoft::current()) { djsoft::set_current(app); }
    ~ScopedProgram() { djsoft::set_current(m_old); }
    ScopedProgram(const ScopedProgram &) = delete;
    ScopedProgram &operator=(const ScopedProgram &) = delete;

private:
    const djsoft::DJApp &m_old;
};

} // namespace velmora::test
