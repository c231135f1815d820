// Clean-up of shown names and the plain-version test.
#include "text/textutil.h"

#include <QRegularExpression>

namespace velmora::textutil {

namespace {

// Character classes spelled out: white space is exactly the 29 characters, a word character a
// letter, a digit or the low line.
#define VELMORA_WS "\\t-\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}"
#define VELMORA_W "\\p{L}\\p{N}_"
#define WORD_START "(?<![" VELMORA_W "])(?=[" VELMORA_W "])"
#define WORD_END "(?<=[" VELMORA_W "])(?![" VELMORA_W "])"

const QRegularExpression::PatternOptions kOpts = QRegularExpression::UseUnicodePropertiesOption;

struct Patterns {
    // Download-site names and bit rates, with the brackets around them.
    QRegularExpression junk{
        "\\[?[" VELMORA_WS "]*" WORD_START
        "(?:yt2mp3|y2mate|ytmp3|mp3juices|savefrom|mp3-?convert)[^\\]" VELMORA_WS "]*[" VELMORA_WS "]*\\]?"
        "|\\(?[" VELMORA_WS "]*" WORD_START "\\p{Nd}{2,3}[" VELMORA_WS "]?kbps" WORD_END "[" VELMORA_WS "]*\\)?",
        kOpts | QRegularExpression::CaseInsensitiveOption};
    QRegularExpression dashes{"(?:[" VELMORA_WS "]*-[" VELMORA_WS "]*){2,}", kOpts};
    QRegularExpression spaces{"[" VELMORA_WS "]{2,}", kOpts};
    QRegularExpression brackets{"[_\\-()\\[\\]]+", kOpts};
    QRegularExpression plainVersion{
        WORD_START "(?:original|extended|radio|club|clean|dirty|explicit|album|main|intro|short|"
        "instrumental|acapella)[" VELMORA_WS "]+(?:mix|edit|version)" WORD_END, kOpts};
    QRegularExpression remix{
        WORD_START "(?:remix|remixed|rmx|re mix|bootleg|mash ?up|vip|rework|re ?edit|refix|flip|"
        "remake|edit|dub|mix|רמיקס|מאשא[פף])(?![" VELMORA_W "])", kOpts};
    Patterns() {
        for (auto *re : {&junk, &dashes, &spaces, &brackets, &plainVersion, &remix})
            re->optimize();
    }
};

#undef WORD_END
#undef WORD_START
#undef VELMORA_W
#undef VELMORA_WS

const Patterns &patterns() {
    static const Patterns p;
    return p;
}

} // namespace

QString clean_display(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("");
    const Patterns &p = patterns();
    QString s = text;
    s.replace(p.junk, QStringLiteral(" "));
    s.replace(p.dashes, QStringLiteral(" - "));
    s.replace(p.spaces, QStringLiteral(" "));
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'-'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'-'))
        --e;
    if (b == e)
        return text;  // nothing but junk: shown as it came rather than as nothing
    return s.mid(b, e - b);
}

bool is_regular(const QString &text) {
    if (text.isEmpty())
        return true;
    const Patterns &p = patterns();
    QString s = text.toLower();
    s.replace(p.brackets, QStringLiteral(" "));
    s.replace(p.plainVersion, QStringLiteral(" "));
    return !p.remix.match(s).hasMatch();
}

} // namespace velmora::textutil
