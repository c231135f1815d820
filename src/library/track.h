#pragma once
// Track: one song as the whole system passes it around (a file of the DJ's collection, a
// Telegram post, a row of somebody's DJ set or of an online playlist).
//
// A plain record: every field may be changed until the track is handed on. The library
// publishes its tracks as std::shared_ptr<const Track> once finalize() has run, and never
// changes them afterwards, so any thread may read them.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <any>
#include <memory>
#include <optional>
#include <utility>

namespace velmora::library {

// A style tag: (label, name). Labels are "תיקייה" (folder), "פלייליסט" (playlist), "ז'אנר" (genre).
using StyleTag = std::pair<QString, QString>;
// QList is implicitly shared: the sequence is replaced whole, never edited in place.
using StyleTags = QList<StyleTag>;

// Lower-case extensions, dot included, of the files the disk scan takes as audio.
const QSet<QString> &AUDIO_EXT();
// Extensions that count as lossless (".m4a" does not, whatever it holds).
const QSet<QString> &LOSSLESS();
// Bit rate (kbit/s) below which a lossy file is of low quality.
inline constexpr int LOW_KBPS = 192;
// Quality number of a lossless file.
inline constexpr int LOSSLESS_QUALITY = 100000;

// Labels of the style tags.
QString tag_label_folder();
QString tag_label_playlist();
QString tag_label_genre();

// Where a song comes from: a file of the DJ's collection, a Telegram post, a row of somebody's
// DJ set (an idea of a song the DJ lacks), or a row standing for a whole online playlist.
enum class Source { Local, Telegram, World, Playlist };

struct Track {
    // The 25 fields, in their declared order.
    QString path; // local: the file's full path
    QString title;
    QString artist;
    QString album;
    double bpm = 0.0; // 0 = unknown
    QString key;      // musical key name, empty = unknown
    int playcount = 0;
    int bitrate = 0; // kbit/s, 0 = unknown
    bool in_traktor = false;
    bool in_rekordbox = false;
    bool in_serato = false;
    bool in_virtualdj = false;
    Source source = Source::Local;
    qint64 tg_msg = 0;
    qint64 tg_chat = 0;
    QString tg_group;
    qint64 size = 0;     // bytes, 0 = unknown
    bool regular = true; // the name marks no remix, edit, bootleg and the like
    double added = 0.0;  // arrival time, seconds since 1970; 0 = unknown
    QString genre;
    StyleTags tags;
    QString tag_hay; // search text of tags
    int quality = 0; // 100000 for lossless files, else bitrate
    QString hay;     // search text of the song
    QString display; // shown name

    // Attributes set after construction; not fields (no part in equality).
    std::optional<QString> name_key; // set by finalize(): normalised file name as stored
    std::optional<bool> junk_tags;   // set by finalize(): the file name is shown instead of the tags
    std::optional<double> tg_date;   // Telegram rows: message time, 0 when unknown
    std::any sp;                     // Playlist rows: the playlist record they stand for

    Track() = default;
    explicit Track(QString p) : path(std::move(p)) {}

    // Worked out from path and bitrate at every read.
    QString ext() const;      // extension with its dot, lower case; empty when none
    QString filename() const; // last path component without the extension, case kept
    QString fmt() const;      // "MP3 320", "FLAC", ...
    bool low_quality() const; // lossy with 0 < bitrate < LOW_KBPS

    // Derives display, regular, quality, hay, name_key and junk_tags from the raw values.
    void finalize();

    // Equality over the 25 fields in order; the attributes above take no part.
    bool operator==(const Track &o) const;
};

using TrackPtr = std::shared_ptr<const Track>;

// The comparable form of a path: every map from a path to data is keyed by it.
QString path_key(const QString &path);
// The same in UTF-8, as the maps of the DJ programs' songs keep it.
QByteArray path_key_utf8(const QString &path);
// A letter beyond ASCII that a path's key keeps as it is, whatever stands around it: paths of
// these and ASCII have as key their own text with the capitals of ASCII lowered.
bool kept_in_key(char16_t c);

} // namespace velmora::library
