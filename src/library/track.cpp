#include "library/track.h"

#include <QStringView>

#include <algorithm>
#include <vector>

namespace velmora::library {

const QSet<QString> &AUDIO_EXT() {
    static const QSet<QString> set{".mp3",  ".m4a",  ".aac", ".wav",  ".flac", ".aif",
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
    return path == o.path && title == o.title && artist == o.artist && album == o.album && bpm == o.bpm &&
           key == o.key && playcount == o.playcount && bitrate == o.bitrate && in_traktor == o.in_traktor &&
           in_rekordbox == o.in_rekordbox && in_serato == o.in_serato && in_virtualdj == o.in_virtualdj &&
           source == o.source && tg_msg == o.tg_msg && tg_chat == o.tg_chat && tg_group == o.tg_group &&
           size == o.size && regular == o.regular && added == o.added && genre == o.genre && tags == o.tags &&
           tag_hay == o.tag_hay && quality == o.quality && hay == o.hay && display == o.display;
}

// Letters beyond ASCII that lowering leaves as they are, that never change under NFC and never join
// the letter before them. Paths made of these and ASCII need no Unicode tables for their key.
// Hebrew letters, Japanese kana (without the two sound marks that combine) and the common CJK
// ideographs are known at once; any other letter of the first plane is looked up in a table made
// once from Qt's Unicode data: one that is its own lower case, has no canonical decomposition
// (those NFC may change), is no combining mark and no Hangul jamo (the letters NFC may join to the
// one before).
bool kept_in_key(char16_t c) {
    if ((c >= 0x05D0 && c <= 0x05EA) || (c >= 0x3040 && c <= 0x3098) || (c >= 0x309B && c <= 0x30FF) ||
        (c >= 0x4E00 && c <= 0x9FFF))
        return true;
    static const std::vector<bool> STABLE = [] {
        std::vector<bool> stable(0x10000);
        for (char32_t u = 0x80; u < 0x10000; ++u) {
            const QChar::Category cat = QChar::category(u);
            stable[u] = !(u >= 0xD800 && u <= 0xDFFF) && !(u >= 0x1100 && u <= 0x11FF) && QChar::toLower(u) == u &&
                        QChar::combiningClass(u) == 0 && QChar::decompositionTag(u) == QChar::NoDecomposition &&
                        cat != QChar::Mark_NonSpacing && cat != QChar::Mark_SpacingCombining &&
                        cat != QChar::Mark_Enclosing;
        }
        return stable;
    }();
    return STABLE[c];
}

namespace {

// The key's letters of a path made of ASCII and letters kept in the key, each handed to put;
// false (nothing handed on after the first other letter) for any other path.
template <typename Put> bool simple_key(const QString &path, Put &&put) {
    const char16_t *p = reinterpret_cast<const char16_t *>(path.constData());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = p[i];
        if (c < 0x80)
            put(i, char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
        else if (kept_in_key(c))
            put(i, c);
        else
            return false;
    }
    return true;
}

} // namespace

QString path_key(const QString &path) {
    // NFC first, then lower case: a decomposed accent and another letter case give one key.
    // Nothing else: not made absolute, links not resolved, a trailing separator kept.
    // Paths of ASCII and caseless letters, by far the most, are lowered here in one pass: no
    // copy at all when there is no capital, one allocation otherwise.
    const char16_t *p = reinterpret_cast<const char16_t *>(path.constData());
    qsizetype first = 0; // the first capital
    while (first < path.size() && !(p[first] >= u'A' && p[first] <= u'Z')) {
        if (p[first] >= 0x80 && !kept_in_key(p[first]))
            return path.normalized(QString::NormalizationForm_C).toLower();
        ++first;
    }
    if (first == path.size())
        return path;
    QString out(path.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    if (!simple_key(path, [o](qsizetype i, char16_t c) { o[i] = c; }))
        return path.normalized(QString::NormalizationForm_C).toLower();
    return out;
}

QByteArray path_key_utf8(const QString &path) {
    // Measured first, then written into a text of exactly that length.
    qsizetype bytes = 0;
    if (!simple_key(path, [&bytes](qsizetype, char16_t c) { bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3; })) {
        QByteArray out = path_key(path).toUtf8();
        out.squeeze();
        return out;
    }
    QByteArray out(bytes, Qt::Uninitialized);
    char *o = out.data();
    simple_key(path, [&o](qsizetype, char16_t c) {
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    });
    return out;
}

} // namespace velmora::library
