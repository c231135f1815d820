#pragma once
// Hebrew names in song files and in Traktor's collection.
//
// Traktor shows the characters of a tag in stored order, so Hebrew in normal reading order reads
// backwards there. This module writes a song's title, artist and album in the Traktor form (each
// Hebrew run back to front in place, its brackets mirrored) and back to normal Hebrew, for one
// song or the whole library, and carries the names into Traktor's collection while Traktor is
// closed.
//
// Every tag write goes through one safety net (`write_song`): a byte copy of the song and a
// journal are flushed to the data folder first, the sound-only fingerprint must be the same after
// the write, else the copy is put back; `recover` repairs writes cut by a crash at the next start.
// One song is never written by two threads at once, and no write starts while the repair runs.
//
// Threads: every operation may run on any thread unless noted. The registry of reversed songs is
// an immutable object replaced whole on each change and published to the library
// (`library::set_reversed_registry`); its file and the Traktor queue change under one short lock
// that no caller holds across a song's write.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QJsonValue>

namespace velmora::hebtag {

// ---- Reversal ------------------------------------------------------------------------------------

// Every Hebrew run written back to front in place with its brackets mirrored; Latin text and
// digits stay where they are. Its own inverse for song names.
QString flip(const QString &text);
// Back from the Traktor form; text without Hebrew comes back unchanged.
QString untraktor(const QString &text);
// Normal Hebrew into the Traktor form, text already in that form unchanged. `ref` is the song's
// file name as `ref_text` gives it (the surest sign of which way a tag is written), or empty.
QString to_traktor(const QString &text, const QString &ref = {});

// ---- A song's names ----------------------------------------------------------------------------

struct Names {
    QString title, artist, album;
    bool operator==(const Names &) const = default;
    bool any_hebrew() const;
};

// The song's names from its tags; for WAV songs the INFO list fills what the tags lack. `ext`
// (".wav", lower case with dot) names the kind when the path is a temporary download.
Names read_names(const QString &path, const QString &ext = {});
// (artist, title) from a file name "Artist - Title.ext", after a leading track number or
// bracket tag; backwards Hebrew put into reading order.
std::pair<QString, QString> from_filename(const QString &path);
// The file name as a reference text: stem without a leading track number, in reading order.
QString ref_text(const QString &path);
// The file name or the tags hold Hebrew: the Hebrew question is worth asking.
bool needs_question(const QString &path);
// Lower-case extension with its dot ("" when none; dots at the start of the name do not count).
QString kind_of(const QString &path);

// ---- Data files ----------------------------------------------------------------------------------

QString data_path(const QString &name);
// The JSON value of a file; none when missing, unreadable or not JSON.
std::optional<QJsonValue> load_json(const QString &path);
// JSON text with indent 0 and non-ASCII as it is; members of an object in the order "path",
// "title", "artist", "album", "ext", "size", "sig", "direction", "files", then by name.
QByteArray json_text(const QJsonValue &data);
// Written whole (temporary file, flushed and synced, atomic rename). Throws WriteError.
void save_json(const QString &path, const QJsonValue &data);

// ---- Registry of reversed songs and the Traktor queue ---------------------------------------------

// Key of a path in both files: the library's path_key.
QString key_of(const QString &path);

// One registry entry: the three texts written (title, artist, album), or none when the song is
// known to be reversed but the texts were not recorded.
using Entry = std::optional<QStringList>;

bool was_reversed(const QString &path);
// The tag in normal reading order when the system wrote it; none otherwise.
std::optional<QString> display_tag(const QString &path, const QString &text);
// The song's entry; none when the song is not registered.
std::optional<Entry> registry_entry(const QString &path);
// Sets (or with none removes) one song's entry and saves the registry. Throws on a failed save
// (the change stays in memory and reaches the disk with the next save).
void set_registry(const QString &path, const std::optional<QStringList> &written);
// Changes many entries at once and saves once: each pair (path, entry or none to remove). With
// `save` false the change is published at once and reaches the disk with the next save.
void set_registry_many(const QList<std::pair<QString, std::optional<Entry>>> &changes, bool save = true);
// Publishes the registry to the library (loads it on first use).
void install_registry();
// Forgets the registry held in memory (tests: a fresh data folder).
void reset_registry_for_test();

struct QueueRecord {
    QString path, title, artist, album;
};
// Queues one song's names for Traktor's collection, replacing an earlier record of the song.
void queue_for_traktor(const QString &path, const Names &names);
// Queues many records in one read-change-save.
void queue_many(const QList<QueueRecord> &records);
int pending_count();

// ---- RIFF INFO writer ----------------------------------------------------------------------------

// Puts the names into the first INFO list of a WAV file (created before "data" when missing),
// keeping every other item and chunk; empty names leave their items (with `exact`, they remove
// them: an undo puts back exactly what was there). False when the file is not
// RIFF/WAVE. Throws on file-system errors; the song may then be partly rewritten (the safety net
// around every write puts it back).
bool write_riff_info(const QString &path, const Names &names, bool exact = false);

// ---- Safe tag writing ----------------------------------------------------------------------------

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a write puts into the tags: a non-empty value replaces the tag; an empty one leaves it,
// unless `exact`, when it removes it (an undo puts back exactly what was there).
struct TagChange {
    Names names;
    bool exact = false;
};

// Sound-only fingerprint of a file of the given kind; none when its audio was not found. Throws
// when the file cannot be read.
std::optional<QByteArray> audio_sig(const QString &path, const QString &kind);
bool same_audio(const QString &a, const QString &b, const QString &kind);

// The one entry for tag writes: safety copy and journal flushed first, tags written, sound
// proven unchanged, else the song is put back (so is a WAV song whose failed write changed one
// of its two tag blocks). Throws WriteError (or the tag writer's error) on every failure; a
// return means the tags are written and the sound is the same.
void write_song(const QString &path, const TagChange &change, const QString &ext = {});

// Repairs songs whose write was cut and sweeps leftovers: a song whose sound changed is put
// back; a WAV song whose tag blocks were left half written gets the journal's names in both
// (or is put back when that fails). The number of songs repaired. Writes that start meanwhile
// wait until it has finished.
int recover();
// Marks the repair as under way before its thread starts, so that no write slips in first.
void repair_starting();

// Steps of a write, for crash-injection tests.
enum class WriteStep { CopyMade, JournalWritten, MidWrite, TagsWritten };
using StepHook = std::function<void(WriteStep, const QString &path)>;
void set_step_hook_for_test(StepHook hook);
// Replaces the tag writer (tests: a writer that damages the audio). Empty puts the real one back.
using TagWriter = std::function<void(const QString &path, const TagChange &change, const QString &kind)>;
void set_tag_writer_for_test(TagWriter writer);
// The real tag writer (TagLib, and the INFO list for WAV).
void write_tags(const QString &path, const TagChange &change, const QString &kind);

// ---- One song --------------------------------------------------------------------------------------

struct Change {
    Names old_names, new_names;
};
// "reversed", "normal", or empty when the song has no Hebrew.
QString state(const QString &path);
// Writes the song's Hebrew in the Traktor form and registers it; with `traktor` the names are
// queued for Traktor's collection. `name` is the final path while `path` is a download's
// temporary file. (title, artist) as written, none when nothing was written.
std::optional<std::pair<QString, QString>> invert_file(const QString &path, bool traktor = false,
                                                       const QString &name = {});
bool restore_file(const QString &path, bool traktor = false);
std::optional<Change> reversed_change(const QString &path);
std::optional<Change> restored_change(const QString &path);

// ---- Traktor's collection ---------------------------------------------------------------------------

// Carries the queued names into the collection (found by the library when `nml_path` is empty):
// a timestamped backup first, then a temporary file swapped in. `traktor_running` is asked again
// right before the swap. Returns the number of queued songs found. Throws on file errors; songs
// not found in the collection stay queued.
int apply_to_traktor(const QString &nml_path = {}, const std::function<bool()> &traktor_running = {});
// Collection backups kept; older ones are removed.
inline constexpr int KEEP_COLLECTION_BACKUPS = 10;

// ---- The whole library ------------------------------------------------------------------------------

struct PlanItem {
    QString path;
    Names old_names, new_names;
};
using Progress = std::function<void(int done, int total)>;
using Stop = std::function<bool()>;

QString backup_dir();
QList<PlanItem> plan_library(const QStringList &paths, const QString &direction, const Progress &progress = {},
                             const Stop &stop = {});
struct Applied {
    QStringList written;
    QString backup;
};
// Backs up the old tags, then writes song by song; `stop` ends the loop between songs.
Applied apply_library(const QList<PlanItem> &plan, const QString &direction, const Progress &progress = {},
                      const Stop &stop = {});
struct Backup {
    QString path, direction;
};
std::optional<Backup> last_backup();
// Puts back the tags of a backup and marks it used. Throws when the backup cannot be read (it
// stays on offer).
QStringList undo_library(const QString &backup, const Progress &progress = {});

} // namespace velmora::hebtag
