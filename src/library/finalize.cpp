// Track::finalize: the shown name, the remix mark, the quality number and the search texts.
#include "library/reversed.h"
#include "library/track.h"
#include "text/textutil.h"

#include <QRegularExpression>

namespace velmora::library {

namespace tu = velmora::text;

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
QString before_paren(const QString &s) {
    const qsizetype i = s.indexOf(u'(');
    return i < 0 ? s : s.left(i);
}

// Whether the tags as shown should give way to the repaired file name. normTitle and normArtist
// are the search forms of title and artist.
bool tags_are_junk(const QString &title, const QString &artist, const QString &fname, const QString &norm_title,
                   const QString &norm_artist) {
    if (title.isEmpty())
        return false;

    // The whole song name sits in the artist field.
    auto squashed = [](QString n) { return n.remove(u' '); };
    const QString a = squashed(norm_artist);
    const QString t = squashed(norm_title);
    if (!a.isEmpty() && t.size() >= 3 && a.contains(t.left(t.size() - 1)) && a.size() > t.size() + 3) {
        QString f = fname;
        f.replace(u'_', u' ');
        f = squash(f);
        const QStringList words = norm_artist.split(u' ', Qt::SkipEmptyParts);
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
    const QString t_first = title.left(ti), t_second = title.mid(ti + 3);
    const QString f_first = fname.left(fi), f_second = fname.mid(fi + 3);
    const QString tf = squash(t_first);
    return tf == squash(before_paren(f_second)) && squash(before_paren(t_second)) == squash(f_first) &&
           tf != squash(t_second);
}

// A name written with underscores, in spaced form; a single underscore stays.
QString underscores_to_spaces(const QString &s) {
    if (s.count(u'_') < 2)
        return s;
    QString out;
    out.reserve(s.size());
    bool pending_space = false;
    for (QChar c : s) {
        const QChar ch = c == u'_' ? QChar(u' ') : c;
        if (tu::is_space(ch.unicode())) {
            pending_space = !out.isEmpty();
            continue;
        }
        if (pending_space)
            out += u' ';
        pending_space = false;
        out += ch;
    }
    return out;
}

} // namespace

void Track::finalize() {
    const QString fname = filename();
    const QString fixed_name = tu::fix_visual(fname);

    std::shared_ptr<const ReversedRegistry> registry;
    const bool reversed = source == Source::Local && (registry = reversed_registry()) && registry->was_reversed(path);

    auto shown = [&](const QString &tag) -> QString {
        if (tag.isEmpty())
            return QString();
        if (reversed) {
            const std::optional<QString> back = registry->display_tag(path, tag);
            if (back && !back->isEmpty())
                return *back;
        }
        return tu::orient_like(tag, fixed_name);
    };
    const QString s_title = shown(title);
    const QString s_artist = shown(artist);
    const QString s_album = shown(album);

    const QString norm_artist = tu::normalize(s_artist);
    const QString norm_title = tu::normalize(s_title);
    const bool junk = tags_are_junk(s_title, s_artist, fixed_name, norm_title, norm_artist);
    junk_tags = junk;

    QString name;
    if (junk || s_title.isEmpty())
        name = fixed_name;
    else
        name = (norm_artist.size() > 1 && !norm_title.contains(norm_artist)) ? s_artist + QLatin1String(" - ") + s_title
                                                                             : s_title;
    display = tu::clean_display(underscores_to_spaces(name));
    regular = tu::is_regular(s_title + u' ' + fixed_name);
    quality = LOSSLESS().contains(ext()) ? LOSSLESS_QUALITY : bitrate;
    // The search form of texts joined by a space is their search forms joined by a space (empty
    // ones left out), so the forms worked out above serve again.
    const QString norm_name = tu::normalize(fname);
    const QString parts[] = {norm_artist, norm_title, tu::normalize(s_album),
                             fixed_name == fname ? norm_name : tu::normalize(fixed_name), norm_name};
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
    // The search form is made with room to spare; kept for as long as the track, it gives it back.
    QString key = norm_name;
    key.squeeze();
    name_key = std::move(key);
}

} // namespace velmora::library
