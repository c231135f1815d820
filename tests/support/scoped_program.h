#pragma once
// Sets the DJ program in use (core::djsoft::current()) for a scope and puts the previous one back.
#include "core/djsoft.h"

namespace velmora::test {

class ScopedProgram {
public:
    explicit ScopedProgram(const core::djsoft::DJApp &app) : m_old(core::djsoft::current()) {
        core::djsoft::set_current(app);
    }
    ~ScopedProgram() { core::djsoft::set_current(m_old); }
    ScopedProgram(const ScopedProgram &) = delete;
    ScopedProgram &operator=(const ScopedProgram &) = delete;

private:
    const core::djsoft::DJApp &m_old;
};

} // namespace velmora::test
