#pragma once
// VirtualDJ's library: its home folder, its song database "database.xml" and its m3u lists
// (History: one per day; Playlists: one per playlist). Plain functions without state; every
// file is only read.
#include "library/foreign.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::library::virtualdj_db {

// Song-file endings read from the database.
const QStringList &AUDIO();
// Lower-case playlist names that are not read.
const QStringList &SKIP_LISTS();

std::optional<QString> find_home(const settings::Settings *settings);
QStringList databases(const QString &home, bool other_drives = true);
Stamp stamp(const QString &home);

// A tempo as seconds per beat or as beats per minute, in beats per minute; 0 for unknown.
double bpm(const QString &v);
// Reads one database as a stream; throws when it cannot be opened or is not well-formed XML.
// Both generations of element names are read (Song/Tags/Infos/Scan and the older
// Song/Display/Infos/... names are the same elements for this reader).
TrackMap read_database(const QString &path);

QStringList read_m3u(const QString &path);
QList<HistorySet> read_history(const QString &home);
NameMap read_playlists(const QString &home);
// Throws when a database cannot be read, so the library keeps the songs it had.
ReaderTriple load(const QString &home, bool other_drives = true);

class VirtualDjLibrary : public ForeignLibrary {
public:
    Program program() const override { return Program::VirtualDj; }
    Location locate(const settings::Settings *settings) override;
    std::optional<Stamp> stamp(const Location &where) override;
    ReaderTriple load(const Location &where) override;
};

} // namespace velmora::library::virtualdj_db
