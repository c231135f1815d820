#pragma once
// Song names made comparable: the readable artist and title of a song, a title without its
// bracketed parts, the first artist of a credit and the significant words of a text. The search
// window, the DJ-set sources, the shopping list and the playlist sources compare names made by
// these same functions, so every pattern and step here is part of their contract.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velmora::text::songname {

// The fields of a song that split_song reads.
struct SongFields {
    QString artist;
    QString title;
    QString display;
    bool junk_tags = false; // the file name is shown instead of the tags
    QString filename;       // last path component without its extension
};

// The readable (artist, title) of a song, each trimmed; either may be empty. Hebrew stored
// backwards comes out in reading order; a name hidden in the title, the display or the file name
// is split at its first " - ".
std::pair<QString, QString> split_song(const SongFields &song);

// The same for any song record with artist, title, display, junk_tags and filename() (a Track).
template <typename T> std::pair<QString, QString> split_song(const T &track) {
    std::optional<bool> junk = track.junk_tags;
    return split_song(SongFields{track.artist, track.title, track.display, junk.value_or(false), track.filename()});
}

// The title without its bracketed parts, white space folded, spaces and hyphens trimmed.
QString core_title(const QString &title);
// The first credited artist: the credit cut at its first "&", ",", a whole-word "x" or "and", or
// a word starting "feat", "ft" or "vs" (any case), trimmed.
QString main_artist(const QString &credit);
// The words of two or more characters of the text in search form, in order, repeats kept.
QStringList words(const QString &text);
// The text without the white-space characters at both ends.
QString trim_space(const QString &text);

} // namespace velmora::text::songname
