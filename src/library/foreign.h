#pragma once
// The libraries of the other DJ programs (Rekordbox, Serato, VirtualDJ) as the music library sees
// them: one ForeignLibrary per program finds the program's files, takes a cheap change stamp of
// them and loads them into a reader triple. Each program's reader lives in its own folder
// (library/rekordbox, library/serato, library/virtualdj); the Library keeps a list of them.
#include "library/filestatus.h"
#include "library/ordered_map.h"
#include "library/track.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::core::settings {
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
    virtual Location locate(const core::settings::Settings *settings) = 0;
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
// Rounded to two decimal places as the exact value the double holds is: 120.025 (a little above,
// as a double) gives 120.03, 70.035 (a little below) 70.03, and only an exact half, such as
// 128.125, goes to the even digit.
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

// One text for each value that many songs of one load share (artists, albums, genres, keys),
// found by the bytes the file holds: a repeat costs neither a conversion nor memory of its own.
// `make` turns the bytes into the text kept.
class SharedTexts {
public:
    explicit SharedTexts(QString (*make)(QByteArrayView)) : m_make(make) {}
    const QString &operator()(QByteArrayView bytes);

private:
    struct Text {
        quint64 hash;
        qsizetype at, size; // its bytes in m_bytes
        QString text;
    };
    QString (*m_make)(QByteArrayView);
    std::vector<Text> m_texts;
    std::vector<quint32> m_slots; // open addressing: the text's place plus one, 0 for none
    QByteArray m_bytes;
    std::size_t m_last = 0; // the text given last, plus one: songs of one album mostly follow each other
};

// Text of the plain form [-]digits[.digits] (or .digits) with at most 15 digits, as the nearest
// double, at once; none for any other text, which the caller reads its own way.
std::optional<double> plain_decimal(std::string_view s);

// The text a parser gives (an XML attribute's value) as bytes.
inline QByteArrayView bytes(std::string_view s) { return {s.data(), qsizetype(s.size())}; }

// Whether two names (of XML elements or attributes) are the same; most differ at once.
inline bool same(const char *a, const char *b) {
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
}

// The key of a path the file holds as UTF-8: a path of ASCII is keyed from its bytes at once.
QByteArray utf8_path_key(QByteArrayView utf8, const QString &path);

// The files that a program's loads found damaged: cut short, not well-formed, unreadable. While
// such a file changes (its size or time moved during the read, or it was written in the last
// seconds), the program writes it: the load fails and the library keeps the songs it has. A
// damaged file met again unchanged is damaged for good, and is read as far as it goes; so is any
// damaged file while the library has nothing of the program to keep.
class DamagedFiles {
public:
    enum class Verdict {
        Keep,       // fail the load: the library keeps what it had and reads again at its next check
        Read,       // take what was read, and say which file is damaged and how much was read
        ReadQuietly // take what was read; said already
    };
    // path was found damaged; before is its status when the read began.
    Verdict met(const QString &path, const std::optional<FileStatus> &before);
    // Whether the library holds what an earlier load of the program gave.
    void set_held(bool held);
    // Seconds since 1970 now; tests give their own clock.
    std::function<double()> now;

private:
    struct Seen {
        double mtime = 0.0;
        qint64 size = 0;
        bool said = false;
    };
    std::mutex m_lock;
    bool m_held = false;
    QHash<QString, Seen> m_seen;
};

// How long after its last change a file may still be being written.
inline constexpr double SETTLE_SECONDS = 10.0;

} // namespace velmora::library
