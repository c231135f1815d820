/*
 * Cleans song names for comparison with regular expressions that are compiled once, at first use.
 */
#include "ui/worldlink.h"

#include <QRegularExpression>

namespace velmora::ui {

namespace {

// The 29 white-space characters and the word characters, spelled out.
#define WS "[\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}]"
// Spelled out because \w without the Unicode option knows only ASCII letters, and Hebrew ones must
// count too.
#define WORD "[\\p{L}\\p{N}_]"

} // namespace

QString trim_space(const QString &s) {
    static const QRegularExpression re(QStringLiteral("^" WS "+|" WS "+$"));
    return QString(s).remove(re);
}

// Keeps what stands before the first separator. "Alex & Max" gives "Alex": the x in "Alex" follows
// a letter, so it does not separate.
QString main_artist(const QString &credit) {
    static const QRegularExpression cut(
        QStringLiteral(WS "*(?:&|,|(?<!" WORD ")(?:x|and)(?!" WORD ")|(?<!" WORD ")(?:feat|ft|vs)\\.?)" WS "*"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = cut.match(credit);
    return trim_space(m.hasMatch() ? credit.left(m.capturedStart()) : credit);
}

QString core_title(const QString &title) {
    static const QRegularExpression brackets(QStringLiteral("[(\\[{].*?[)\\]}]"));
    static const QRegularExpression spaces(QStringLiteral(WS "+"));
    static const QRegularExpression ends(QStringLiteral("^[ \\-–—]+|[ \\-–—]+$"));
    QString s = title;
    // A space takes the bracket's place so that the words around it stay apart; the later steps
    // shrink and trim it. "Song (Live) -" ends as "Song".
    s.replace(brackets, QStringLiteral(" "));
    s.replace(spaces, QStringLiteral(" "));
    return s.remove(ends);
}

#undef WS
#undef WORD

} // namespace velmora::ui
