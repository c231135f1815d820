#pragma once
// What the library needs of the readers of Rekordbox, Serato and VirtualDJ: each finds its
// program's files, takes a cheap change stamp of them and loads them into a reader triple.
//
// The library holds one reader per program (Library::readers). The readers built in here find
// nothing, so a library without the real ones behaves as on a computer without those programs.
#include "library/ordered_map.h"
#include "library/track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmora::settings {
class Settings;
}

namespace velmora::library {

using TrackMap = OrderedMap<TrackPtr>;    // path key -> track
using NameMap = OrderedMap<QStringList>;  // path key -> names of the playlists (crates) holding it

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

class RekordboxReader {
public:
    virtual ~RekordboxReader() = default;
    // The XML export to use, or none.
    virtual std::optional<QString> find_xml(const settings::Settings *settings);
    // Reads the export whole; throws when it cannot be read or parsed.
    virtual ReaderTriple load(const QString &xml_path);
};

class SeratoReader {
public:
    virtual ~SeratoReader() = default;
    // The _Serato_ folders that hold a database.
    virtual QStringList find_dirs(const settings::Settings *settings);
    // The Serato 5 database, or none.
    virtual std::optional<QString> find_sqlite();
    virtual Stamp stamp(const QStringList &dirs);
    virtual Stamp sqlite_stamp(const QString &db_path);
    virtual ReaderTriple load(const QStringList &dirs, const std::optional<QString> &db_path);
};

class VirtualDjReader {
public:
    virtual ~VirtualDjReader() = default;
    // VirtualDJ's home folder, or none.
    virtual std::optional<QString> find_home(const settings::Settings *settings);
    virtual Stamp stamp(const QString &home);
    virtual ReaderTriple load(const QString &home);
};

struct DjReaders {
    std::shared_ptr<RekordboxReader> rekordbox = std::make_shared<RekordboxReader>();
    std::shared_ptr<SeratoReader> serato = std::make_shared<SeratoReader>();
    std::shared_ptr<VirtualDjReader> virtualdj = std::make_shared<VirtualDjReader>();
};

} // namespace velmora::library
