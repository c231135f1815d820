#pragma once
// Reader of a Vorbis comment header (packet type 3) out of raw bytes.
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <optional>

namespace velmora::search::nowplaying {

// Comment names (upper-cased) to values, as a header carries them.
using Comments = QMap<QString, QString>;

// Longest comment entry that is decoded. A longer entry whose bytes are all present (cover art in
// METADATA_BLOCK_PICTURE, for instance) is stepped over, so the names after it are still read.
inline constexpr quint32 MAX_ENTRY = 65536;
// Entries read from one header; later ones are ignored.
inline constexpr quint32 MAX_ENTRIES = 64;

// Reads the comment header that begins at offset i of buf (at its 7 marker bytes "\x03vorbis").
// Returns nullopt while the header is incomplete: a length field or an entry runs past the end of
// buf. The packet type, the word "vorbis" and the framing bit are not checked. Never fails.
std::optional<Comments> parse_vorbis_comments(QByteArrayView buf, qsizetype i = 0);

} // namespace velmora::search::nowplaying
