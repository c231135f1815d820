// Clean-up of shown names and the plain-version test.
#include "text/textutil.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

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
    QRegularExpression plainVersion{
        WORD_START "(?:original|extended|radio|club|clean|dirty|explicit|album|main|intro|short|"
        "instrumental|acapella)[" VELMORA_WS "]+(?:mix|edit|version)" WORD_END, kOpts};
    QRegularExpression remix{
        WORD_START "(?:remix|remixed|rmx|re mix|bootleg|mash ?up|vip|rework|re ?edit|refix|flip|"
        "remake|edit|dub|mix|רמיקס|מאשא[פף])(?![" VELMORA_W "])", kOpts};
    Patterns() {
        for (auto *re : {&junk, &dashes, &spaces, &plainVersion, &remix})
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

// Most names hold none of what the patterns look for; these cheap tests say when a pattern
// cannot match, so that it is not run.

// Words looked for in a text, after a fold of its characters. One pass: a word is only compared
// where the text holds its first character.
class Needles {
public:
    Needles(std::initializer_list<std::u16string_view> words) : m_words(words) {
        for (std::u16string_view w : m_words)
            if (w.front() < 128)
                m_asciiFirst[w.front()] = true;
            else
                m_otherFirst.push_back(w.front());
    }
    template <typename Fold>
    bool in(QStringView text, Fold fold) const {
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = fold(text[i].unicode());
            if (c < 128 ? !m_asciiFirst[c] : std::find(m_otherFirst.begin(), m_otherFirst.end(), c) == m_otherFirst.end())
                continue;
            for (std::u16string_view w : m_words) {
                if (w.front() != c || qsizetype(w.size()) > n - i)
                    continue;
                qsizetype k = 1;
                while (k < qsizetype(w.size()) && fold(text[i + k].unicode()) == w[size_t(k)])
                    ++k;
                if (k == qsizetype(w.size()))
                    return true;
            }
        }
        return false;
    }

private:
    std::vector<std::u16string_view> m_words;
    std::array<bool, 128> m_asciiFirst{};
    std::vector<char16_t> m_otherFirst;
};

constexpr auto same = [](char16_t c) { return c; };

// Case folded the way the case-insensitive pattern matches ASCII letters: besides the capitals,
// KELVIN SIGN matches "k" and LONG S matches "s".
constexpr auto caseless = [](char16_t c) -> char16_t {
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 32);
    if (c == 0x212A)
        return u'k';
    if (c == 0x017F)
        return u's';
    return c;
};

// Every download-site name and bit rate the junk pattern removes holds one of these.
bool mayHoldJunk(QStringView text) {
    static const Needles marks{u"kbps", u"yt2mp3", u"y2mate", u"ytmp3", u"mp3juices", u"savefrom", u"convert"};
    return marks.in(text, caseless);
}

// The words the plain-version pattern ends with.
bool mayHoldVersion(QStringView text) {
    static const Needles words{u"mix", u"edit", u"version"};
    return words.in(text, same);
}

// Every remix word holds one of these.
bool mayHoldRemix(QStringView text) {
    static const Needles words{u"mix",   u"rmx",  u"bootleg", u"mash", u"vip",   u"rework", u"edit",
                               u"refix", u"flip", u"remake",  u"dub",  u"רמיקס", u"מאשא"};
    return words.in(text, same);
}

bool hasSpaceRun(QStringView text) {
    for (qsizetype i = 1; i < text.size(); ++i)
        if (is_space(text[i].unicode()) && is_space(text[i - 1].unicode()))
            return true;
    return false;
}

// Lower case, with every run of the bracket characters [_-()[]] as one space. ASCII text, the
// most, is done in one pass without the general case mapping.
QString lowerWithoutBrackets(const QString &text) {
    auto isBracket = [](char16_t c) {
        return c == u'_' || c == u'-' || c == u'(' || c == u')' || c == u'[' || c == u']';
    };
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    const QString lower = ascii ? text : text.toLower();
    QString out(lower.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = o;
    bool inRun = false;
    for (QChar ch : lower) {
        char16_t c = ch.unicode();
        if (isBracket(c)) {
            if (!inRun)
                *o++ = u' ';
            inRun = true;
            continue;
        }
        if (ascii && c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        *o++ = c;
        inRun = false;
    }
    out.truncate(o - begin);
    return out;
}

} // namespace

QString clean_display(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("");
    const Patterns &p = patterns();
    QString s = text;
    if (mayHoldJunk(s))
        s.replace(p.junk, QStringLiteral(" "));
    if (s.count(u'-') >= 2)
        s.replace(p.dashes, QStringLiteral(" - "));
    if (hasSpaceRun(s))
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
    QString s = lowerWithoutBrackets(text);
    if (mayHoldVersion(s))
        s.replace(p.plainVersion, QStringLiteral(" "));
    if (!mayHoldRemix(s))
        return true;
    return !p.remix.match(s).hasMatch();
}

} // namespace velmora::textutil
