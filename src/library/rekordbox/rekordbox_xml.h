#pragma once
// Rekordbox's collection export (XML): its songs, playlist names and history playlists, and the
// search for the export to read. Plain functions without state; the export is only read.
#include "library/foreign.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace velmora::library::rekordbox_xml {

// An export that cannot be opened, read or parsed.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lower-case names of the folders whose playlists are history sets.
const QStringList &HISTORY_FOLDERS();

// The local path of a collection location (a file URL), or none; windows picks that platform's rules.
std::optional<QString> location_to_path(const QString &loc, bool windows);

// Reads the export whole; throws XmlError. A DOCTYPE and its entities are never expanded.
ReaderTriple load(const QString &path, bool windows);

// Whether the file carries the export's mark in its first 600 bytes.
bool is_rekordbox_xml(const QString &path);
// The export the DJ chose (setting rb_xml), else the newest export in the usual folders; none
// when there is none. Throws when a file found vanishes before its time is read.
std::optional<QString> find_xml(const core::settings::Settings *settings);

class RekordboxLibrary : public ForeignLibrary {
public:
    Program program() const override { return Program::Rekordbox; }
    Location locate(const core::settings::Settings *settings) override;
    std::optional<Stamp> stamp(const Location &where) override;
    ReaderTriple load(const Location &where) override;
    bool lookup_failure_clears() const override { return true; }
};

} // namespace velmora::library::rekordbox_xml
