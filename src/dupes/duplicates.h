#pragma once
// The duplicate finder's engine: finds exact copies (the same bytes) and suspects (the same song
// name and nearly the same length in different files) among the library's local songs, decides
// which copy of each group stays, moves the marked copies into a dated run folder of the review
// folder on their own drive (with a manifest of where each came from and a Desktop shortcut), lists
// the runs still waiting, puts a run back, or sends it whole to the Trash.
//
// No song may ever be lost:
// - a file is never renamed over an existing one (core::fileio::rename_noreplace);
// - a move across drives copies to a temporary name, syncs, renames into place, then deletes the
//   source; a partial copy never sits at a final name;
// - the manifest is written whole (temporary file, sync, rename) before each file moves and after a
//   failed move, so a crash leaves it readable and listing every file of the run folder;
// - putting back never deletes recursively: only empty folders and the manifest are removed, and
//   anything else left in a run folder stays there and is reported.
//
// find runs on a worker thread; everything else runs on the caller's thread (the GUI thread in
// the program; the duplicates window moves on a worker of its own).
#include "library/foreign.h"
#include "library/track.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora::library {
class Library;
}

namespace velmora::dupes::duplicates {

Q_DECLARE_LOGGING_CATEGORY(lcDuplicates)

inline const QString REVIEW_DIR_NAME = QStringLiteral("כפילויות לבדיקה");
inline const QString MANIFEST = QStringLiteral("רשימת העברות.json");
inline constexpr double LENGTH_TOLERANCE = 1.0;
inline constexpr qint64 QUICK = 262144;

// One file of a duplicate group.
struct Copy {
    QString path;
    qint64 size = 0;
    QString display;
    bool in_dj = false;
    QStringList playlists;
    int playcount = 0;
    int quality = 0;
    QString fmt;
    double mtime = 0.0;
    double length = 0.0;
    bool move = false;
    bool movable() const { return !in_dj; }
};
using CopyPtr = std::shared_ptr<Copy>;

// The copies of one song, the copy that stays first. kind: "exact", "suspect" or "kept".
struct Group {
    QString kind;
    QString title;
    std::vector<CopyPtr> copies;
};

// The stop callback answered true while a file was read.
class Interrupted : public std::exception {
public:
    const char *what() const noexcept override { return "interrupted"; }
};
// A file could not be opened, read or positioned.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Stop = std::function<bool()>;
using Progress = std::function<void(int done, int total, const QString &phase)>;

// ---- records and keep order ----------------------------------------------------------------
QString _quick_sig(const QString &path, qint64 size);     // throws FileError
QString _full_sig(const QString &path, const Stop &stop); // throws Interrupted, FileError
double _length(const QString &path);                      // 0.0 when unknown
QString _name_key(const Copy &c);
QStringList _download_dirs();
QString _chosen_dir(const library::Library *library);
QString _chosen_dir_of(const QString &setting); // the same from the setting's value
bool _has_copy_mark(const QString &text);

using KeepOrder = std::tuple<bool, bool, int, int, bool, bool, double, qint64>;
KeepOrder _keep_order(const Copy &c, const QStringList &downloads, bool prefer_quality, const QString &chosen = {});

// ---- search --------------------------------------------------------------------------------
// What find reads of the library, taken once.
struct Source {
    std::vector<library::TrackPtr> tracks;
    std::shared_ptr<const library::TrackMap> nml;
    std::shared_ptr<const library::NameMap> playlists;
    QString chosen; // _chosen_dir of the library
};
Source source_of(const library::Library &library);

bool _all_one_exact_set(const std::vector<CopyPtr> &cluster, const std::vector<std::vector<CopyPtr>> &exact_sets);
std::vector<Group> find(const Source &source, const Progress &progress, const Stop &stop);
std::vector<Group> find(const library::Library &library, const Progress &progress, const Stop &stop);

// ---- review folders and moving -------------------------------------------------------------
// The system's desktop folder, where the review folders' shortcuts go; empty when it does not exist.
QString desktop_dir();
QString _volume_root(const QString &path);
QString review_root(const QString &path = {});
QStringList review_roots();
// Empty when there is no desktop folder.
QString _shortcut_path(const QString &root);
void make_shortcut(const QString &root);
void _remove_shortcut(const QString &root);
QString _relative(const QString &path);

struct MoveResult {
    QStringList runs;
    QStringList moved;
    std::vector<std::pair<QString, QString>> failed; // (path as passed, error text)
};
using MoveProgress = std::function<void(int done, int total)>;
// Manifest trouble (it cannot be written) ends the call with ManifestError; every other failure
// of a file is listed in `failed`.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
MoveResult move(const QStringList &paths, const MoveProgress &progress = {});

// One manifest record.
struct Record {
    QString from, to, at;
};
QByteArray manifest_text(const std::vector<Record> &records);
// The records of a manifest file; none when it cannot be read or is not a list of records.
std::optional<std::vector<Record>> read_manifest(const QString &file);

// ---- review runs, undo and final deletion --------------------------------------------------
struct RunSummary {
    QString run;
    int files = 0;
    qint64 bytes = 0;
};
std::vector<RunSummary> runs();

struct UndoResult {
    QStringList restored;
    std::vector<std::pair<QString, QString>> failed; // (original path, error text)
    QStringList left; // entries found in the run folder that no record names; left in place
};
// Throws ManifestError when the run's manifest cannot be read; nothing has moved then.
UndoResult undo(const QString &run);
bool delete_run(const QString &run, const std::function<bool(const QString &)> &trash);
void _remove_empty_root(const QString &root);

// ---- seams for tests -----------------------------------------------------------------------
// Called with the name of each step of a move or a put-back that changes the disk ("manifest",
// "copied", "renamed", "source-deleted"); the crash tests end the process there.
void set_step_hook(std::function<void(const char *step)> hook);
// Makes every rename between the given folders fail as across drives, so the copy path runs.
void set_force_copy_for_test(bool on);

} // namespace velmora::dupes::duplicates
