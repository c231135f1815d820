// The RIFF INFO list of WAV files, written by our own code: the first INFO list takes the new
// names (or a new one goes just before the audio), every other item and chunk is kept byte for
// byte, and the song stays the same file (rewritten in place from a temporary copy).
#include "hebrew/hebtag_riff.h"

#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_p.h"

#include "library/tagreader.h"

#include <QFile>
#include <QtEndian>

namespace velmora::hebrew::hebtag {

namespace {

// RIFF keeps its sizes low byte first, so the result is the same on every host: 300 gives 2C 01 00
// 00.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// A short count, or the -1 of a failed write, throws, so callers need no check of their own.
void put(QFile &out, const QByteArray &bytes) {
    if (out.write(bytes) != bytes.size())
        throw WriteError(detail::cannot("write", out.fileName(), &out));
}

} // namespace

// Builds the complete new file in a temporary copy beside the song, then pours it back. The chunk
// walk and the length check come before the song is opened for writing, so a refusal there leaves
// it untouched.
bool write_riff_info(const QString &path, const Names &names, bool exact) {
    QFile src(path);
    if (!src.open(QIODevice::ReadOnly))
        throw WriteError("cannot open " + path.toStdString());
    const std::optional<QList<library::RiffChunk>> chunks = library::riff_chunks(src);
    if (!chunks)
        return false;

    int info_at = -1;
    QList<library::InfoItem> old_items;
    for (int i = 0; i < chunks->size(); ++i) {
        const library::RiffChunk &c = chunks->at(i);
        if (c.id != "LIST" || c.size < 4 || info_at >= 0)
            continue;
        if (!src.seek(c.offset))
            throw WriteError("cannot read " + path.toStdString());
        const QByteArray data = src.read(c.size);
        if (data.startsWith("INFO")) {
            info_at = i;
            old_items = library::info_items(data.mid(4));
        }
    }

    const std::pair<QByteArray, QString> want[] = {
        {"INAM", names.title}, {"IART", names.artist}, {"IPRD", names.album}};
    QByteArray list = "INFO";
    // The size field leaves out the pad byte: a value of 3 bytes is stored with size 3 and takes
    // 4.
    auto item = [&list](const QByteArray &id, const QByteArray &value) {
        list += id + le32(quint32(value.size())) + value;
        if (value.size() & 1)
            list += '\0';
    };
    // Kept items come first, new names follow. With a new title and an empty artist, INAM is
    // dropped here and IART stays; with `exact` IART goes too and the next loop adds none.
    for (const library::InfoItem &it : std::as_const(old_items)) {
        bool replaced = false;
        for (const auto &[id, text] : want)
            replaced = replaced || (it.id == id && (exact || !text.isEmpty()));
        if (!replaced)
            item(it.id, it.value);
    }
    for (const auto &[id, text] : want)
        if (!text.isEmpty())
            item(id, text.toUtf8() + '\0');
    QByteArray info_chunk = "LIST" + le32(quint32(list.size())) + list;
    if (list.size() & 1)
        info_chunk += '\0';

    // The list to replace, else the chunk the new list goes before. Without "data" it is one past
    // the last index, which the copy loop never meets and the check after it handles.
    int place = info_at;
    const bool replace = info_at >= 0;
    if (!replace) {
        place = int(chunks->size());
        for (int i = 0; i < chunks->size(); ++i)
            if (chunks->at(i).id == "data") {
                place = i;
                break;
            }
    }

    const QString tmp_path = path + QStringLiteral(".vlmr-info.tmp");
    QFile tmp(tmp_path);
    if (!tmp.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw WriteError(detail::cannot("create", tmp_path, &tmp));
    put(tmp, QByteArray("RIFF\0\0\0\0WAVE", 12));
    for (int i = 0; i < chunks->size(); ++i) {
        const library::RiffChunk &c = chunks->at(i);
        if (i == place) {
            put(tmp, info_chunk);
            if (replace)
                continue;
        }
        put(tmp, c.id + le32(c.size));
        if (!src.seek(c.offset))
            throw WriteError("cannot read " + path.toStdString());
        qint64 left = c.size;
        while (left > 0) {
            QByteArray piece = src.read(std::min(left, detail::PIECE));
            // The source ended before the chunk's declared size; zeros fill the rest so that the
            // size already written stays true.
            if (piece.isEmpty()) {
                piece = QByteArray(qsizetype(std::min(left, detail::PIECE)), '\0');
            }
            put(tmp, piece);
            left -= piece.size();
        }
        if (c.size & 1)
            put(tmp, QByteArray(1, '\0'));
    }
    if (place >= chunks->size())
        put(tmp, info_chunk);
    const qint64 total = tmp.pos();
    if (total - 8 > qint64(0xFFFFFFFFu))
        throw WriteError("the file would be too long for RIFF");
    if (!tmp.seek(4))
        throw WriteError(detail::cannot("write", tmp_path, &tmp));
    // The field leaves out "RIFF" and itself: a file of 1000 bytes stores 992.
    put(tmp, le32(quint32(total - 8)));
    // Brings buffered write errors out now, while the song still has its old content.
    if (!tmp.flush())
        throw WriteError(detail::cannot("write", tmp_path, &tmp));
    src.close();

    // The song keeps its identity on disk: opened, emptied and filled again.
    QFile song(path);
    if (!song.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw WriteError("cannot rewrite " + path.toStdString());
    if (!tmp.seek(0))
        throw WriteError("cannot read " + tmp_path.toStdString());
    bool halfway = false;
    while (!tmp.atEnd()) {
        // The first pieces are cut to stop at the middle: of 10 MiB, 4 and then 1, and `mid_write`
        // runs at 5. The lower bound of 1 matters for odd totals: with 101 bytes the first piece
        // ends at 50, still short of half, and one more byte reaches it.
        const qint64 want = halfway ? detail::PIECE : std::clamp<qint64>(total / 2 - song.pos(), 1, detail::PIECE);
        const QByteArray piece = tmp.read(want);
        if (piece.isEmpty())
            throw WriteError("cannot read " + tmp_path.toStdString());
        put(song, piece);
        if (!halfway && song.pos() * 2 >= total) {
            halfway = true;
            song.flush();
            detail::mid_write(path);
        }
    }
    // Qt's buffer must reach the system before the sync, and the sync needs the handle still open.
    song.flush();
    detail::sync_file(song.handle());
    song.close();
    tmp.close();
    if (!QFile::remove(tmp_path))
        throw WriteError("cannot remove " + tmp_path.toStdString());
    return true;
}

} // namespace velmora::hebrew::hebtag
