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

std::optional<QString> find_home(const core::settings::Settings *settings);
QStringList databases(const QString &home, bool other_drives = true);
Stamp stamp(const QString &home);

// A tempo as seconds per beat or as beats per minute, in beats per minute; 0 for unknown.
double bpm(const QString &v);
// Reads one database as a stream; throws when it cannot be opened or is not well-formed XML.
// Both generations of element names are read: the tags in Tags, or Display in the older
// databases; the tempo in Tags and Scan as seconds per beat or beats per minute, or in the older
// BPM element as samples per beat at 44.1 kHz; the key in Tags and Scan, or in the older Infos
// KeyTag and FAME elements.
TrackMap read_database(const QString &path);

// read_database with the file read in groups of about group_bytes from files of groups_from bytes
// on; the fuzzer reads its small inputs in many groups and whole, to compare.
TrackMap read_database(const QString &path, qint64 groups_from, qsizetype group_bytes);

QStringList read_m3u(const QString &path);
QList<HistorySet> read_history(const QString &home);
NameMap read_playlists(const QString &home);
// A database that cannot be read adds no songs and is logged; with damaged given, one that
// DamagedFiles says to keep makes the load throw instead, so the library keeps the songs it had.
ReaderTriple load(const QString &home, bool other_drives = true, DamagedFiles *damaged = nullptr);

class VirtualDjLibrary : public ForeignLibrary {
public:
    Program program() const override { return Program::VirtualDj; }
    Location locate(const core::settings::Settings *settings) override;
    std::optional<Stamp> stamp(const Location &where) override;
    ReaderTriple load(const Location &where) override;
    DamagedFiles damaged;
};

} // namespace velmora::library::virtualdj_db
