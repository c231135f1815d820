// Track::finalize: the shown name, the remix mark, the quality number and the search texts.
#include "library/reversed.h"
#include "library/track.h"
#include "text/textutil.h"

#include <QRegularExpression>

namespace velmora::library {

namespace tu = velmora::textutil;

namespace {

// Three or more ASCII words glued together by single underscores.
const QRegularExpression &glued() {
    static const QRegularExpression re(QStringLiteral("[A-Za-z0-9]+(?:_[A-Za-z0-9&']+){2,}"));
    return re;
}

QString squash(const QString &s) {
    QString n = tu::normalize(s);
    n.remove(u' ');
    return n;
}

// The part of s before its first "(".
QString beforeParen(const QString &s) {
    const qsizetype i = s.indexOf(u'(');
    return i < 0 ? s : s.left(i);
}

// Whether the tags as shown should give way to the repaired file name. normTitle and normArtist
// are the search forms of title and artist.
bool tagsAreJunk(const QString &title, const QString &artist, const QString &fname, const QString &normTitle,
                 const QString &normArtist) {
    if (title.isEmpty())
        return false;

    // The whole song name sits in the artist field.
    auto squashed = [](QString n) { return n.remove(u' '); };
    const QString a = squashed(normArtist);
    const QString t = squashed(normTitle);
    if (!a.isEmpty() && t.size() >= 3 && a.contains(t.left(t.size() - 1)) && a.size() > t.size() + 3) {
        QString f = fname;
        f.replace(u'_', u' ');
        f = squash(f);
        const QStringList words = normArtist.split(u' ', Qt::SkipEmptyParts);
        for (const QString &w : words)
            if (!f.contains(w))
                return false;
        return true;
    }

    // A glued copy of the file name (the pattern needs two underscores at least).
    if (title.count(u'_') + artist.count(u'_') >= 2) {
        const QString both = title + u' ' + artist;
        const QRegularExpressionMatch m = glued().match(both);
        if (m.hasMatch() && fname.contains(m.captured(0)))
            return true;
    }

    if (!artist.isEmpty() || !title.contains(QLatin1String(" - ")) || !fname.contains(QLatin1String(" - ")))
        return false;

    // Title and file name hold the same two parts, swapped.
    const qsizetype ti = title.indexOf(QLatin1String(" - "));
    const qsizetype fi = fname.indexOf(QLatin1String(" - "));
    const QString tFirst = title.left(ti), tSecond = title.mid(ti + 3);
    const QString fFirst = fname.left(fi), fSecond = fname.mid(fi + 3);
    const QString tf = squash(tFirst);
    return tf == squash(beforeParen(fSecond)) && squash(beforeParen(tSecond)) == squash(fFirst) &&
           tf != squash(tSecond);
}

// A name written with underscores, in spaced form; a single underscore stays.
QString underscores_to_spaces(const QString &s) {
    if (s.count(u'_') < 2)
        return s;
    QString out;
    out.reserve(s.size());
    bool pendingSpace = false;
    for (QChar c : s) {
        const QChar ch = c == u'_' ? QChar(u' ') : c;
        if (tu::is_space(ch.unicode())) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += ch;
    }
    return out;
}

} // namespace

void Track::finalize() {
    const QString fname = filename();
    const QString fixedName = tu::fix_visual(fname);

    std::shared_ptr<const ReversedRegistry> registry;
    const bool reversed = source == Source::Local &&
                          (registry = reversed_registry()) && registry->was_reversed(path);

    auto shown = [&](const QString &tag) -> QString {
        if (tag.isEmpty())
            return QString();
        if (reversed) {
            const std::optional<QString> back = registry->display_tag(path, tag);
            if (back && !back->isEmpty())
                return *back;
        }
        return tu::orient_like(tag, fixedName);
    };
    const QString sTitle = shown(title);
    const QString sArtist = shown(artist);
    const QString sAlbum = shown(album);

    const QString normArtist = tu::normalize(sArtist);
    const QString normTitle = tu::normalize(sTitle);
    const bool junk = tagsAreJunk(sTitle, sArtist, fixedName, normTitle, normArtist);
    junk_tags = junk;

    QString name;
    if (junk || sTitle.isEmpty())
        name = fixedName;
    else
        name = (normArtist.size() > 1 && !normTitle.contains(normArtist)) ? sArtist + QLatin1String(" - ") + sTitle
                                                                            : sTitle;
    display = tu::clean_display(underscores_to_spaces(name));
    regular = tu::is_regular(sTitle + u' ' + fixedName);
    quality = LOSSLESS().contains(ext()) ? LOSSLESS_QUALITY : bitrate;
    // The search form of texts joined by a space is their search forms joined by a space (empty
    // ones left out), so the forms worked out above serve again.
    const QString normName = tu::normalize(fname);
    const QString parts[] = {normArtist, normTitle, tu::normalize(sAlbum),
                             fixedName == fname ? normName : tu::normalize(fixedName), normName};
    qsizetype length = 2;
    for (const QString &part : parts)
        length += part.size() + 1;
    QString joined;
    joined.reserve(length);
    joined += u' ';
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        if (joined.size() > 1)
            joined += u' ';
        joined += part;
    }
    joined += u' ';
    hay = joined;
    name_key = normName;
}

} // namespace velmora::library
