#include "library/track.h"

#include <QStringView>

#include <algorithm>

namespace velmora::library {

const QSet<QString> &AUDIO_EXT() {
    static const QSet<QString> set{".mp3", ".m4a", ".aac", ".wav", ".flac", ".aif",
                                   ".aiff", ".alac", ".ogg", ".opus", ".wma"};
    return set;
}

const QSet<QString> &LOSSLESS() {
    static const QSet<QString> set{".wav", ".flac", ".aif", ".aiff", ".alac"};
    return set;
}

QString tag_label_folder() { return QStringLiteral("תיקייה"); }
QString tag_label_playlist() { return QStringLiteral("פלייליסט"); }
QString tag_label_genre() { return QStringLiteral("ז'אנר"); }

namespace {

// Last component of a path, after its last "/" or "\".
QStringView last_component(const QString &path) {
    qsizetype cut = path.size() - 1;
    while (cut >= 0 && path[cut] != u'/' && path[cut] != u'\\')
        --cut;
    return QStringView(path).mid(cut + 1);
}

// Position of the extension's dot in name, or -1: the last dot, with something other than a
// dot before it.
qsizetype extension_dot(QStringView name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return -1;
    for (qsizetype i = 0; i < dot; ++i)
        if (name[i] != u'.')
            return dot;
    return -1;
}

} // namespace

QString Track::ext() const {
    const QStringView name = last_component(path);
    const qsizetype dot = extension_dot(name);
    return dot < 0 ? QString() : name.mid(dot).toString().toLower();
}

QString Track::filename() const {
    const QStringView name = last_component(path);
    const qsizetype dot = extension_dot(name);
    return (dot < 0 ? name : name.left(dot)).toString();
}

QString Track::fmt() const {
    const QString e = ext();
    qsizetype start = 0;
    while (start < e.size() && e[start] == u'.')
        ++start;
    const QString upper = e.mid(start).toUpper();
    if (LOSSLESS().contains(e) || bitrate == 0)
        return upper;
    return upper + u' ' + QString::number(bitrate);
}

bool Track::low_quality() const {
    if (LOSSLESS().contains(ext()))
        return false;
    return bitrate > 0 && bitrate < LOW_KBPS;
}

bool Track::operator==(const Track &o) const {
    return path == o.path && title == o.title && artist == o.artist && album == o.album &&
           bpm == o.bpm && key == o.key && playcount == o.playcount && bitrate == o.bitrate &&
           in_traktor == o.in_traktor && in_rekordbox == o.in_rekordbox &&
           in_serato == o.in_serato && in_virtualdj == o.in_virtualdj && source == o.source &&
           tg_msg == o.tg_msg && tg_chat == o.tg_chat && tg_group == o.tg_group &&
           size == o.size && regular == o.regular && added == o.added && genre == o.genre &&
           tags == o.tags && tag_hay == o.tag_hay && quality == o.quality && hay == o.hay &&
           display == o.display;
}

QString path_key(const QString &path) {
    // NFC first, then lower case: a decomposed accent and another letter case give one key.
    // Nothing else: not made absolute, links not resolved, a trailing separator kept.
    // ASCII paths, by far the most, are lowered here in one pass: no copy at all when there is
    // no capital, one allocation otherwise.
    const char16_t *begin = reinterpret_cast<const char16_t *>(path.constData());
    const char16_t *end = begin + path.size();
    const char16_t *p = begin;
    for (; p != end && !(*p >= u'A' && *p <= u'Z'); ++p)
        if (*p >= 0x80)
            return path.normalized(QString::NormalizationForm_C).toLower();
    if (p == end)
        return path;
    QString out(path.size(), Qt::Uninitialized);
    char16_t *o = std::copy(begin, p, reinterpret_cast<char16_t *>(out.data()));
    for (; p != end; ++p) {
        if (*p >= 0x80)
            return path.normalized(QString::NormalizationForm_C).toLower();
        *o++ = (*p >= u'A' && *p <= u'Z') ? char16_t(*p + 32) : *p;
    }
    return out;
}

QByteArray path_key_utf8(const QString &path) {
    // ASCII paths are lowered straight into their bytes.
    const char16_t *p = reinterpret_cast<const char16_t *>(path.constData());
    QByteArray out(path.size(), Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = p[i];
        if (c >= 0x80) {
            out = path_key(path).toUtf8();
            out.squeeze();
            return out;
        }
        o[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    return out;
}

} // namespace velmora::library
