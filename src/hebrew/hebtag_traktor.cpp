// Traktor's collection: the queued names are written into the matching entries while Traktor is
// closed. The file is edited as text: only the TITLE and ARTIST attributes of a matched entry's
// start tag and the TITLE of its first ALBUM tag change; everything else (line ends, a byte-order
// mark, entities, the other entries) stays byte for byte.
#include "hebrew/hebtag_traktor.h"

#include "hebrew/hebtag_files.h"
#include "hebrew/hebtag_p.h"
#include "hebrew/hebtag_registry.h"

#include "core/fileio.h"
#include "library/collections.h"
#include "library/traktor/nml.h"
#include "text/unicode_classes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cstdio>

namespace velmora::hebrew::hebtag {

namespace {

// As a negative lookahead after a tag name it stops "<ENTRY" from matching the start of a longer
// name such as "<ENTRYX"; repeated, it matches attribute names.
const QString WORD = QStringLiteral(VELMORA_RX_WORD);

const QRegularExpression &entry_re() {
    // The lazy match ends at the first closing tag, so each match is one entry, and the option
    // lets it span lines.
    static const QRegularExpression re(QStringLiteral("<ENTRY(?!%1)[^>]*>.*?</ENTRY>").arg(WORD),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}
const QRegularExpression &entry_start_re() {
    static const QRegularExpression re(QStringLiteral("^<ENTRY(?!%1)[^>]*>").arg(WORD));
    return re;
}
const QRegularExpression &loc_re() {
    static const QRegularExpression re(QStringLiteral("<LOCATION(?!%1)[^>]*>").arg(WORD));
    return re;
}
const QRegularExpression &album_re() {
    static const QRegularExpression re(QStringLiteral("<ALBUM(?!%1)[^>]*>").arg(WORD));
    return re;
}
const QRegularExpression &attr_re() {
    // Captures the name and the raw value between double quotes; the value still needs unescape.
    static const QRegularExpression re(QStringLiteral("(%1+)=\"([^\"]*)\"").arg(WORD));
    return re;
}

// XML's five entities and character references; anything else stays as written.
QString unescape(const QString &v) {
    if (!v.contains(QLatin1Char('&')))
        return v;
    // One pass from left to right, with replaced text never scanned again: "&amp;lt;" becomes
    // "&lt;", not "<".
    static const QRegularExpression ref(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|amp|lt|gt|quot|apos);"));
    QString out;
    qsizetype last = 0;
    for (auto it = ref.globalMatch(v); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(v).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // Both number forms give the same character: "&#x5D0;" is read in base 16 and
            // "&#1488;" in base 10, each yielding code point 1488.
            const uint cp = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
                                ? name.mid(2).toUInt(&ok, 16)
                                : name.mid(1).toUInt(&ok, 10);
            // Zero, a number too large for uint and anything above 0x10FFFF are kept exactly as
            // written.
            if (ok && cp > 0 && cp <= 0x10FFFF) {
                const char32_t c = cp;
                out += QString::fromUcs4(&c, 1);
            } else {
                out += m.captured(0);
            }
        } else {
            static const QHash<QString, QString> named = {{QStringLiteral("amp"), QStringLiteral("&")},
                                                          {QStringLiteral("lt"), QStringLiteral("<")},
                                                          {QStringLiteral("gt"), QStringLiteral(">")},
                                                          {QStringLiteral("quot"), QStringLiteral("\"")},
                                                          {QStringLiteral("apos"), QStringLiteral("'")}};
            out += named.value(name);
        }
        last = m.capturedEnd();
    }
    out += QStringView(v).mid(last);
    return out;
}

QString xml_attr(QString v) {
    // The ampersand goes first; replaced later, it would also hit the entities made below and turn
    // "&lt;" into "&amp;lt;".
    v.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    v.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    v.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    v.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return v;
}

QString set_attr(const QString &tag, const QString &name, const QString &value) {
    const QString v = xml_attr(value);
    // The white space before the name is part of the match, so TITLE is not found inside a longer
    // attribute name that ends in it.
    const QRegularExpression re(QStringLiteral("(%1%2=\")[^\"]*(\")").arg(QStringLiteral(VELMORA_RX_WS), name));
    const QRegularExpressionMatch m = re.match(tag);
    // The value is spliced in by position rather than through a regex replacement, where a
    // backslash and digit in a song name would be taken as a group reference.
    if (m.hasMatch())
        return tag.left(m.capturedEnd(1)) + v + tag.mid(m.capturedStart(2));
    // A missing attribute is added just before the tag's end, whichever way it closes: `<ALBUM
    // TRACK="1"/>` becomes `<ALBUM TRACK="1" TITLE="x"/>`.
    static const QRegularExpression close(QStringLiteral("(/?>)$"));
    const QRegularExpressionMatch c = close.match(tag);
    if (!c.hasMatch())
        return tag;
    return tag.left(c.capturedStart(1)) + QLatin1Char(' ') + name + QStringLiteral("=\"") + v + QLatin1Char('"') +
           c.captured(1);
}

// Backups of the collection beyond the newest few are removed.
void prune_backups(const QString &folder) {
    QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("collection *.nml")}, QDir::Files, QDir::Name);
    QList<std::pair<QDateTime, QString>> all;
    for (const QString &n : names)
        all.append({QFileInfo(dir.filePath(n)).lastModified(), n});
    // Newest first by the time in the name (it sorts as text), then by modification time.
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    // With 12 backups, indexes 10 and 11 of the sorted list are removed; with ten or fewer the
    // loop does nothing.
    for (qsizetype i = KEEP_COLLECTION_BACKUPS; i < all.size(); ++i)
        dir.remove(all[i].second);
}

} // namespace

int apply_to_traktor(const QString &nml_arg, const std::function<bool()> &traktor_running) {
    // The whole pass works from this one snapshot, so names queued while it runs are not looked
    // for in the collection.
    const QMap<QString, QueueRecord> queue = detail::queue_snapshot();
    if (queue.isEmpty())
        return 0;
    QString nml = nml_arg;
    if (nml.isEmpty())
        nml = library::find_collection().value_or(QString());
    if (nml.isEmpty())
        return 0;

    QFile f(nml);
    if (!f.open(QIODevice::ReadOnly))
        throw WriteError("cannot read " + nml.toStdString());
    QByteArray raw = f.readAll();
    f.close();
    QByteArray bom;
    // The mark is set aside before decoding and put back in front of the new bytes when the file
    // is written.
    if (raw.startsWith("\xEF\xBB\xBF")) {
        bom = raw.left(3);
        raw.remove(0, 3);
    }
    // Stateless makes a sequence cut off at the end of the data count as an error too. Decoding
    // must be without error because the whole text is encoded again, and replacement characters
    // would alter entries that were never matched.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = dec.decode(raw);
    if (dec.hasError())
        throw WriteError("the collection is not UTF-8: " + nml.toStdString());

    const library::DriveLabels labels;
    QSet<QString> matched;
    QString out;
    out.reserve(text.size() + 1024);
    qsizetype last = 0;
    // `last` is the end of the text already copied: each round adds the gap before an entry, then
    // the entry, and the tail follows after the loop.
    for (auto it = entry_re().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString block = m.captured(0);
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        // Every early return in the lambda below leaves this value, so an entry that cannot be
        // matched is copied as it was.
        QString result = block;
        [&] {
            const QRegularExpressionMatch loc = loc_re().match(block);
            if (!loc.hasMatch())
                return;
            QHash<QString, QString> attrs;
            for (auto a = attr_re().globalMatch(loc.captured(0)); a.hasNext();) {
                const auto am = a.next();
                // Values are unescaped because the path is built from real characters: a file name
                // stored with "&amp;" has a plain "&" on disk.
                attrs.insert(am.captured(1), unescape(am.captured(2)));
            }
            const QString file = attrs.value(QStringLiteral("FILE"));
            if (file.isEmpty())
                return;
            const std::optional<QString> path = library::nml_key_to_path(
                attrs.value(QStringLiteral("VOLUME")) + attrs.value(QStringLiteral("DIR")) + file, labels);
            if (!path)
                return;
            // The queue is looked up by key_of's form of the path, not by the path as the
            // collection spells it.
            const QString key = key_of(*path);
            const auto rec = queue.constFind(key);
            if (rec == queue.cend())
                return;
            // This matches whenever entry_re did, since both begin with the same pattern. Cutting
            // the start tag off keeps the TITLE and ARTIST edits away from attributes of the tags
            // inside the entry.
            const QRegularExpressionMatch start = entry_start_re().match(block);
            QString head = start.captured(0);
            const QString &title = rec->title;
            const QString &artist = rec->artist;
            const QString &album = rec->album;
            // An empty queued name means nothing to carry, so the collection's own value stays.
            if (!title.isEmpty())
                head = set_attr(head, QStringLiteral("TITLE"), title);
            if (!artist.isEmpty())
                head = set_attr(head, QStringLiteral("ARTIST"), artist);
            // The cut uses the length of the original start tag; `head` may have changed length by
            // now.
            QString rest = block.mid(start.capturedLength());
            if (!album.isEmpty()) {
                // An entry without an ALBUM tag gets none; its title and artist are still updated.
                const QRegularExpressionMatch am = album_re().match(rest);
                if (am.hasMatch())
                    rest = rest.left(am.capturedStart()) + set_attr(am.captured(0), QStringLiteral("TITLE"), album) +
                           rest.mid(am.capturedEnd());
            }
            result = head + rest;
            // A set of keys: a song listed in two entries has both edited but counts once.
            matched.insert(key);
        }();
        out += result;
    }
    out += QStringView(text).mid(last);

    // Without a match the collection is not written and no backup is made.
    if (!matched.isEmpty()) {
        const QString folder = data_path(QStringLiteral("collection backups"));
        if (!core::fileio::make_private_dir(folder))
            throw WriteError("cannot create the collection backups folder");
        const QString backup = detail::free_stamped_name(folder, QStringLiteral("collection"), QStringLiteral(".nml"));
        if (!core::fileio::copy_private(nml, backup))
            throw WriteError("cannot back up " + nml.toStdString());
        {
            // The backup takes the collection's modification time; failing to set it does not stop
            // the pass.
            QFile b(backup);
            if (b.open(QIODevice::ReadWrite))
                b.setFileTime(QFileInfo(nml).lastModified(), QFileDevice::FileModificationTime);
        }
        prune_backups(folder);
        // The temporary file lies beside the collection, so the rename stays within one folder and
        // replaces the file in a single step.
        const QString tmp = nml + QStringLiteral(".vlmr.tmp");
        QFile t(tmp);
        if (!t.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw WriteError("cannot write " + tmp.toStdString());
        const QByteArray bytes = bom + out.toUtf8();
        // The bytes must be on disk before the rename; otherwise a power cut could leave the
        // collection's name on a file with missing content.
        if (t.write(bytes) != bytes.size() || !t.flush() || !detail::sync_file(t.handle()))
            throw WriteError("cannot write " + tmp.toStdString());
        t.close();
        // The rename brings the temporary file's mode with it, so the collection's permissions are
        // copied over first.
        QFile::setPermissions(tmp, QFile::permissions(nml));
        // Traktor writes its collection when it quits: a Traktor opened meanwhile would lose our
        // names, so the swap happens only while it is still closed.
        if (traktor_running && traktor_running()) {
            QFile::remove(tmp);
            qCInfo(lcHebtag, "Traktor collection: Traktor opened; hebrew names stay queued");
            return 0;
        }
        // The system call replaces an existing target, which QFile::rename refuses to do.
        if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(nml).constData()) != 0)
            throw WriteError("cannot replace " + nml.toStdString());
    }
    // Only the records that reached the collection leave the queue; songs not found in it stay
    // queued for a later pass (a collection that lists them later, another Traktor).
    QMap<QString, QueueRecord> taken;
    // The records are handed over as the snapshot had them, not only their keys. This comes after
    // the swap, so an error thrown earlier leaves every name queued.
    for (const QString &k : std::as_const(matched))
        taken.insert(k, queue.value(k));
    if (!taken.isEmpty())
        detail::take_from_queue(taken);
    qCInfo(lcHebtag, "Traktor collection: hebrew names updated for %lld of %lld songs", qlonglong(matched.size()),
           qlonglong(queue.size()));
    // Counts songs rather than entries, including songs whose entries already held the queued
    // names.
    return int(matched.size());
}

} // namespace velmora::hebrew::hebtag
