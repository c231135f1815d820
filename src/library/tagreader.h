#pragma once
// The audio-tag reader: title, artist, album, tempo, key and bit rate of one file, and the
// time the file arrived on this computer.
#include "library/filestatus.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace velmora::library {

// What read_tags found; an absent value was not found (callers default to empty, 0).
struct TagMap {
    std::optional<int> bitrate;
    std::optional<QString> title, artist, album, key;
    std::optional<double> bpm;
    bool empty() const { return !bitrate && !title && !artist && !album && !key && !bpm; }
    bool operator==(const TagMap &) const = default;
};

// Never fails: a file that cannot be read or is not audio gives an empty map. Holds the song's
// lock while it reads, so a write of its tags under way is never read half done.
TagMap read_tags(const QString &path);

// One song held by one thread at a time: its tags' writer (the Hebrew tags' safety net, for the
// whole of a write and its registry entry) and every reader of them (the scan, the song menu's
// state), so that no read sees a song its write has rewritten only in part. A thread may take a
// song it holds again. Held for one song at a time by readers, who take no other lock meanwhile.
class SongLock {
public:
    explicit SongLock(const QString &path);
    ~SongLock();
    SongLock(const SongLock &) = delete;
    SongLock &operator=(const SongLock &) = delete;

    // Called (tests: to go on once a reader waits behind a held write) each time a thread finds
    // the song held by another and waits; empty puts nothing in its place.
    static void set_wait_hook_for_test(std::function<void(const QString &path)> hook);

private:
    QString m_key;
};

// The version of what read_tags gives, kept with each row of the tag cache: raised with every
// change in what it reads from a file (1: a constant-rate MP3's bit rate from its frames, "320"
// and no longer "321"), so that the next scan reads again the rows an older reader wrote, and only
// those (a row of a cache from before the versions were kept has none).
inline constexpr int TAG_READER_VERSION = 1;

// ---- RIFF LIST/INFO of WAV files --------------------------------------------------------------
// A WAV song may carry its names in the INFO list ("INAM", "IART", "IPRD") besides, or instead
// of, an ID3 chunk; Traktor shows the INFO names. The walk below is shared with the INFO writer.

struct RiffChunk {
    QByteArray id;       // four bytes as found
    qint64 offset = 0;   // position of the data (header + 8)
    quint32 size = 0;    // data size, cut at the end of the file
    bool padded = false; // the byte after odd-sized data is taken as a pad byte
};
struct InfoItem {
    QByteArray id;
    QByteArray value;
};

// The chunks of a RIFF/WAVE file in file order; none when the file is not one. The walk follows
// the real file length, not the RIFF size field, and finds the chunk after an odd-sized one with
// or without its pad byte. Read errors of the device reach the caller as an empty list.
std::optional<QList<RiffChunk>> riff_chunks(QIODevice &f);
// The items of an INFO list's data after its four bytes "INFO".
QList<InfoItem> info_items(const QByteArray &body);
// An item's value as text: up to the first NUL, UTF-8, else Windows-1255, else Latin-1; trimmed.
QString info_text(const QByteArray &raw);
// "title", "artist", "album" from every INFO list of the file, later items winning; only keys
// with a non-empty text. Never fails: a file that cannot be read gives what was gathered.
QMap<QString, QString> read_riff_info(const QString &path);

// Birth time when the status carries one and it is not 0, else the modification time.
double added_time(const FileStatus &st);

} // namespace velmora::library
