/*
 * Turns the stored fields of a song into an artist and a title fit for comparison, and cuts titles
 * and credits down further. split_song repairs Hebrew order, then picks one text to split at the
 * separator and trims both halves through trim_space. The other functions take any text, and words
 * leaves the folding to text::normalize.
 */
#include "text/songname.h"

#include "text/textutil.h"
#include "text/unicode_classes.h"

#include <QRegularExpression>

namespace velmora::text::songname {

namespace {

const QString SEP = QStringLiteral(" - ");

// Spaces and hyphen-minus characters removed from both ends.
QString trim_dashes(const QString &s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == QLatin1Char(' ') || s[b] == QLatin1Char('-')))
        ++b;
    while (e > b && (s[e - 1] == QLatin1Char(' ') || s[e - 1] == QLatin1Char('-')))
        --e;
    return s.mid(b, e - b);
}

QString fold_space(QString s) {
    static const QRegularExpression spaces(QStringLiteral(VELMORA_RX_WS "+"));
    return s.replace(spaces, QStringLiteral(" "));
}

// Split once at the first " - ": everything after it, further separators included, is the title.
std::pair<QString, QString> split_once(const QString &s) {
    // Callers must have seen SEP in the text: without a match at is -1, left returns the whole
    // text and mid starts at index 2.
    const qsizetype at = s.indexOf(SEP);
    return {s.left(at), s.mid(at + SEP.size())};
}

} // namespace

QString trim_space(const QString &s) {
    static const QRegularExpression re(QStringLiteral("^" VELMORA_RX_WS "+|" VELMORA_RX_WS "+$"));
    return QString(s).remove(re);
}

std::pair<QString, QString> split_song(const SongFields &song) {
    // Three or more ASCII words joined by single underscores: a glued file-name run.
    static const QRegularExpression glued(QStringLiteral("[A-Za-z0-9]+(?:_[A-Za-z0-9&']+){2,}"));
    QString artist = text::fix_visual(song.artist);
    QString title = text::fix_visual(song.title);
    QString unglued = title;
    // The whole run is dropped, not opened into words: "a_b_c Dana - Song" leaves "Dana - Song",
    // while "a_b" has a single underscore and stays.
    unglued.replace(glued, QStringLiteral(" "));
    unglued = trim_dashes(fold_space(unglued));

    // The first case that holds wins. Past the junk_tags case, a separator inside the title counts
    // only when the artist is empty, so a tagged artist keeps "Song - Part 2" whole.
    std::pair<QString, QString> out{artist, title};
    if (song.junk_tags && song.display.contains(SEP)) {
        out = split_once(song.display);
    } else if (artist.isEmpty() && unglued != title && unglued.contains(SEP)) {
        out = split_once(unglued);
    } else if (artist.isEmpty() && title.contains(SEP)) {
        const QString fname = text::fix_visual(song.filename);
        out = split_once(fname.contains(SEP) ? fname : title);
    } else if (title.isEmpty()) {
        if (song.display.contains(SEP))
            out = split_once(song.display);
        else
            out.second = song.display;
    }
    return {trim_space(out.first), trim_space(out.second)};
}

QString core_title(const QString &title) {
    // The lazy match ends at the first closer of any kind, so nested brackets leave a rest: "a (b
    // (c) d)" gives "a d)".
    static const QRegularExpression brackets(QStringLiteral("[\\(\\[\\{].*?[\\)\\]\\}]"));
    QString s = title;
    s.replace(brackets, QStringLiteral(" "));
    return trim_dashes(fold_space(s));
}

QString main_artist(const QString &credit) {
    static const QRegularExpression cut(
        QStringLiteral(VELMORA_RX_WS "*(?:&|,|(?<!" VELMORA_RX_WORD ")feat\\.?|(?<!" VELMORA_RX_WORD
                                     ")ft\\.?|(?<!" VELMORA_RX_WORD ")x(?!" VELMORA_RX_WORD ")|(?<!" VELMORA_RX_WORD
                                     ")vs\\.?|(?<!" VELMORA_RX_WORD ")and(?!" VELMORA_RX_WORD "))" VELMORA_RX_WS "*"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = cut.match(credit);
    return trim_space(m.hasMatch() ? credit.left(m.capturedStart()) : credit);
}

QStringList words(const QString &text) {
    QStringList out;
    // Length is counted in code points, so a single character stored as a surrogate pair is
    // dropped too.
    for (const QString &w : text::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (w.toUcs4().size() >= 2)
            out << w;
    return out;
}

} // namespace velmora::text::songname
