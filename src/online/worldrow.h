#pragma once
// One neighbour of a song in DJ sets: what the world look-up hands the search window.
#include "library/track.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace velmora::online::world {

struct Row {
    QString name;            // the neighbour as its tracklist writes it, "Artist - Title (Mix)"
    int count = 0;           // after + before
    int after = 0;           // plays right after the song (weighted on Israeli rows)
    int before = 0;          // plays right before it
    QStringList sets;        // up to three set titles
    QStringList djs;         // Israeli rows: the DJs who played the pair, first seen first
    QString src;             // "il" once the world look-up marked an Israeli row
    library::TrackPtr track; // marked Israeli rows: the DJ's or the Telegram copy, if any
};
using Rows = QList<Row>;

} // namespace velmora::online::world

Q_DECLARE_METATYPE(velmora::online::world::Rows)
