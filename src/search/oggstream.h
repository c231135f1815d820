#pragma once
// Reads the Vorbis comment headers out of a live Ogg stream: pages are synced and checked, the
// packets of each logical stream are put back together, and only the first two packets of a Vorbis
// stream (identification and comments) are kept; the audio is dropped.
#include "search/vorbiscomment.h"

#include <QByteArrayView>
#include <QList>
#include <memory>

namespace velmora::search::nowplaying {

class OggCommentReader {
public:
    // Largest comment packet put together; a bigger one (or one that never ends) is dropped.
    static constexpr qsizetype MAX_PACKET = 1024 * 1024;
    // Logical streams followed at once (a chained stream has one at a time).
    static constexpr int MAX_STREAMS = 4;

    OggCommentReader();
    ~OggCommentReader();
    OggCommentReader(const OggCommentReader &) = delete;
    OggCommentReader &operator=(const OggCommentReader &) = delete;

    // Takes the next bytes of the stream and returns the comment headers completed by them, in
    // stream order. Any bytes are accepted: what is not a valid page is skipped.
    QList<Comments> feed(QByteArrayView bytes);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace velmora::search::nowplaying
