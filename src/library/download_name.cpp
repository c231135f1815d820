/*
 * Turns a posted name into the name a download is saved under, and recognizes such a name again on
 * disk. Cleaning comes first, then the extension check and the cut to length; a clash counter is
 * added to the finished name. The matching rebuilds the saved name with the same functions, so a
 * change to the naming rules also changes which existing files are recognized.
 */
#include "library/download_name.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora::library {

QString clean_download_name(const QString &posted) {
    QString name = posted;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '<' || u == '>' || u == ':' || u == '"' || u == '/' || u == '\\' || u == '|' || u == '?' ||
            u == '*')
            c = QLatin1Char('_');
    }
    // Only the ends are trimmed; inner spaces and dots stay: " a/b?.mp3. " gives "a_b_.mp3". A
    // name of nothing but spaces and dots comes out empty.
    qsizetype b = 0, e = name.size();
    auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (b < e && trimmed(name[b]))
        ++b;
    while (e > b && trimmed(name[e - 1]))
        --e;
    return name.mid(b, e - b);
}

QString download_name(const QString &posted) {
    const QString clean = clean_download_name(posted);
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || !library::AUDIO_EXT().contains(clean.mid(dot).toLower()))
        return {};
    const QString ext = clean.mid(dot);
    QString stem = clean.left(dot);
    // For ".mp3" 196 bytes remain: a stem of 100 three-byte characters is cut to 65 (195 bytes).
    const qsizetype room = DOWNLOAD_NAME_BYTES - ext.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1); // never half a pair
    }
    stem = clean_download_name(stem); // a cut may leave spaces or dots at its end
    return stem.isEmpty() ? QString() : stem + ext;
}

QString numbered_download_name(const QString &name, int n) {
    if (n < 2)
        return name;
    // The last dot decides: "a.b.mp3" with 2 gives "a.b (2).mp3", and "song" without a dot gives
    // "song (2)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    return stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ext;
}

bool _download_matches(const library::Track &track, const QString &path) {
    const QString saved_name = download_name(track.path);
    const QString clean = saved_name.isEmpty() ? clean_download_name(track.path) : saved_name;
    if (clean.isEmpty())
        return false;
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? clean : clean.left(dot);
    const QString ext = dot < 0 ? QString() : clean.mid(dot);
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString saved = path.mid(slash + 1);
    // The length test stops stem and extension from overlapping: for "a.mp3.mp3" the file "a.mp3"
    // starts with the stem "a.mp3" and ends with ".mp3", yet is too short.
    if (!saved.startsWith(stem) || !saved.endsWith(ext) || saved.size() < stem.size() + ext.size())
        return false;
    // Between the stem and the extension: nothing, or a clash counter " (n)".
    const QString middle = saved.mid(stem.size(), saved.size() - stem.size() - ext.size());
    if (middle.isEmpty())
        return true;
    static const QRegularExpression counter(QStringLiteral("^ \\([0-9]+\\)$"));
    return counter.match(middle).hasMatch();
}

} // namespace velmora::library
