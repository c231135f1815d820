#pragma once
// The libraries of the other DJ programs (Rekordbox, Serato, VirtualDJ) as the music library sees
// them: one ForeignLibrary per program finds the program's files, takes a cheap change stamp of
// them and loads them into a reader triple. Each program's reader lives in its own folder
// (library/rekordbox, library/serato, library/virtualdj); the Library keeps a list of them.
#include "library/ordered_map.h"
#include "library/track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace velmora::settings {
class Settings;
}

namespace velmora::library {

// What a DJ program's library says of one song: the part of a Track its reader fills. Kept
// compact, since the library holds one for each song of each program beside the merged tracks.
struct SongEntry {
    QString path, title, artist, album, key, genre;
    double bpm = 0.0;
    qint64 size = 0;
    int playcount = 0;
    int bitrate = 0;
    bool in_traktor = false, in_rekordbox = false, in_serato = false, in_virtualdj = false;

    SongEntry() = default;
    explicit SongEntry(QString p) : path(std::move(p)) {}
    explicit SongEntry(const Track &t);
    // A track with these values; the rest as a new Track has it.
    Track track() const;
    bool operator==(const SongEntry &) const = default;
};

using TrackMap = OrderedMap<SongEntry, QByteArray>; // path key (UTF-8) -> song
using NameMap = OrderedMap<QStringList>;            // path key -> names of the playlists (crates) holding it

// One history set: its name and the paths played, in play order.
struct HistorySet {
    QString name;
    QStringList paths;
    bool operator==(const HistorySet &) const = default;
};

// What each reader's load gives: tracks, playlist (crate) names, history sets.
struct ReaderTriple {
    TrackMap tracks;
    NameMap playlists;
    QList<HistorySet> history;
};

// One file of a change stamp.
struct FileStamp {
    QString path;
    double mtime = 0.0;
    qint64 size = 0;
    bool operator==(const FileStamp &) const = default;
};
using Stamp = QList<FileStamp>;

// The programs whose libraries join the collection, in the order they are merged after Traktor.
enum class Program { Rekordbox, Serato, VirtualDj };
inline constexpr Program PROGRAMS[] = {Program::Rekordbox, Program::Serato, Program::VirtualDj};
// The program's key in the setting sources_off ("rekordbox", "serato", "virtualdj").
QString program_key(Program p);
// The program's name for log lines.
QString program_name(Program p);

// Where a program's files are: its folders or files in order, and Serato 5's database.
struct Location {
    QStringList places;
    QString database;
    bool empty() const { return places.isEmpty() && database.isEmpty(); }
    bool operator==(const Location &) const = default;
};

// One DJ program's library. Every call only reads the program's files and may run on any
// thread (the library calls them from its worker).
class ForeignLibrary {
public:
    virtual ~ForeignLibrary() = default;
    virtual Program program() const = 0;
    // Where the program's files are here; empty when it has none. Throws on an unexpected failure.
    virtual Location locate(const settings::Settings *settings) = 0;
    // A stamp that changes whenever the program writes what load reads; none when the files went
    // away since locate (nothing is read then, the next reload looks again).
    virtual std::optional<Stamp> stamp(const Location &where) = 0;
    // Reads the files whole. Throws when they cannot be read, so the library keeps what it had.
    virtual ReaderTriple load(const Location &where) = 0;
    // Whether a failed locate counts as nothing found (true) or keeps the data (false).
    virtual bool lookup_failure_clears() const { return false; }
};
using ForeignPtr = std::shared_ptr<ForeignLibrary>;

// The real reader of each program.
ForeignPtr make_reader(Program p);

// ----- helpers shared by the readers

// The entries of folder whose names end in suffix (letter case counting, except on Windows), not
// beginning with "."; folder is taken as a plain path. In listing order, or sorted by path text.
QStringList list_matching(const QString &folder, const QString &suffix, bool sorted = false);
// One (path, modification time, size) per file whose status can be read, links followed.
Stamp stamp_files(const QStringList &paths);
// Rounded to two decimal places, an exact half to the even digit.
double round2(double v);
// The path with repeated separators, "." and ".." parts and a trailing separator folded away,
// without looking at the disk.
QString clean_path(const QString &path);

// A Windows path with "/" as "\\", repeated separators collapsed, "." and ".." parts resolved.
QString clean_windows_path(const QString &path);

// A failure that may come back at every poll, logged only when its text differs from the last
// one logged; a success forgets it, so the next failure is logged again.
class RepeatedFailure {
public:
    // True when text should be logged now.
    bool fresh(const QString &text);
    void clear();

private:
    std::mutex m_lock;
    QString m_last;
};

} // namespace velmora::library
