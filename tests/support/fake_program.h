#pragma once
// Another DJ program's library as a test sets it up: where its files are (none found when
// empty), its stamp (by default the status of those files) and what a load gives. Header only:
// the tests that use it link the library area.
#include "library/foreign.h"

namespace velmora::test {

struct FakeProgram : library::ForeignLibrary {
    explicit FakeProgram(library::Program p) : which(p) {}
    library::Program which;
    QStringList places;
    std::optional<library::Stamp> current;
    library::ReaderTriple triple;
    int loads = 0;
    library::Program program() const override { return which; }
    library::Location locate(const core::settings::Settings *) override { return {places, {}}; }
    std::optional<library::Stamp> stamp(const library::Location &where) override {
        return current ? *current : library::stamp_files(where.places);
    }
    library::ReaderTriple load(const library::Location &) override {
        ++loads;
        return triple;
    }
};

} // namespace velmora::test
