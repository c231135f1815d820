#pragma once
// Hebrew names as Traktor shows them, and a song's names.
//
// Traktor shows the characters of a tag in stored order, so Hebrew in normal reading order reads
// backwards there. The Traktor form writes each Hebrew run back to front in place with its
// brackets mirrored; these functions turn text into that form and back, and read a song's names
// from its tags and its file name. Pure functions over text, safe on any thread.
#include <QString>

#include <utility>

namespace velmora::hebrew::hebtag {

// Every Hebrew run written back to front in place with its brackets mirrored; Latin text and
// digits stay where they are. Its own inverse for song names.
QString flip(const QString &text);
// Back from the Traktor form; text without Hebrew comes back unchanged.
QString untraktor(const QString &text);
// Normal Hebrew into the Traktor form, text already in that form unchanged. `ref` is the song's
// file name as `ref_text` gives it (the surest sign of which way a tag is written), or empty.
QString to_traktor(const QString &text, const QString &ref = {});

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

} // namespace velmora::hebrew::hebtag
