// Clean-up of shown names and the plain-version test.
#include "text/textutil.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace velmora::text {

namespace {

// Character classes spelled out: white space is exactly the 29 characters, a word character a
// letter, a digit or the low line.
#define VELMORA_WS                                                                                                     \
    "\\t-\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}"
#define VELMORA_W "\\p{L}\\p{N}_"
#define WORD_START "(?<![" VELMORA_W "])(?=[" VELMORA_W "])"
#define WORD_END "(?<=[" VELMORA_W "])(?![" VELMORA_W "])"

const QRegularExpression::PatternOptions K_OPTS = QRegularExpression::UseUnicodePropertiesOption;

struct Patterns {
    // Download-site names and bit rates, with the brackets around them.
    QRegularExpression junk{
        "\\[?[" VELMORA_WS "]*" WORD_START "(?:yt2mp3|y2mate|ytmp3|mp3juices|savefrom|mp3-?convert)[^\\]" VELMORA_WS
        "]*[" VELMORA_WS "]*\\]?"
        "|\\(?[" VELMORA_WS "]*" WORD_START "\\p{Nd}{2,3}[" VELMORA_WS "]?kbps" WORD_END "[" VELMORA_WS "]*\\)?",
        K_OPTS | QRegularExpression::CaseInsensitiveOption};
    QRegularExpression dashes{"(?:[" VELMORA_WS "]*-[" VELMORA_WS "]*){2,}", K_OPTS};
    QRegularExpression spaces{"[" VELMORA_WS "]{2,}", K_OPTS};
    QRegularExpression plain_version{WORD_START
                                     "(?:original|extended|radio|club|clean|dirty|explicit|album|main|intro|short|"
                                     "instrumental|acapella)[" VELMORA_WS "]+(?:mix|edit|version)" WORD_END,
                                     K_OPTS};
    QRegularExpression remix{WORD_START "(?:remix|remixed|rmx|re mix|bootleg|mash ?up|vip|rework|re ?edit|refix|flip|"
                                        "remake|edit|dub|mix|רמיקס|מאשא[פף])(?![" VELMORA_W "])",
                             K_OPTS};
    Patterns() {
        for (auto *re : {&junk, &dashes, &spaces, &plain_version, &remix})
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
                m_ascii_first[w.front()] = true;
            else
                m_other_first.push_back(w.front());
    }
    template <typename Fold> bool in(QStringView text, Fold fold) const {
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = fold(text[i].unicode());
            if (c < 128 ? !m_ascii_first[c]
                        : std::find(m_other_first.begin(), m_other_first.end(), c) == m_other_first.end())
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
    std::array<bool, 128> m_ascii_first{};
    std::vector<char16_t> m_other_first;
};

constexpr auto SAME = [](char16_t c) { return c; };

// Case folded the way the case-insensitive pattern matches ASCII letters: besides the capitals,
// KELVIN SIGN matches "k" and LONG S matches "s".
constexpr auto CASELESS = [](char16_t c) -> char16_t {
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 32);
    if (c == 0x212A)
        return u'k';
    if (c == 0x017F)
        return u's';
    return c;
};

// Every download-site name and bit rate the junk pattern removes holds one of these.
bool may_hold_junk(QStringView text) {
    static const Needles marks{u"kbps", u"yt2mp3", u"y2mate", u"ytmp3", u"mp3juices", u"savefrom", u"convert"};
    return marks.in(text, CASELESS);
}

// The words the plain-version pattern ends with.
bool may_hold_version(QStringView text) {
    static const Needles words{u"mix", u"edit", u"version"};
    return words.in(text, SAME);
}

// Every remix word holds one of these.
bool may_hold_remix(QStringView text) {
    static const Needles words{u"mix",   u"rmx",  u"bootleg", u"mash", u"vip",   u"rework", u"edit",
                               u"refix", u"flip", u"remake",  u"dub",  u"רמיקס", u"מאשא"};
    return words.in(text, SAME);
}

bool has_space_run(QStringView text) {
    for (qsizetype i = 1; i < text.size(); ++i)
        if (is_space(text[i].unicode()) && is_space(text[i - 1].unicode()))
            return true;
    return false;
}

// Lower case, with every run of the bracket characters [_-()[]] as one space. ASCII text, the
// most, is done in one pass without the general case mapping.
QString lower_without_brackets(const QString &text) {
    auto is_bracket = [](char16_t c) {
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
    bool in_run = false;
    for (QChar ch : lower) {
        char16_t c = ch.unicode();
        if (is_bracket(c)) {
            if (!in_run)
                *o++ = u' ';
            in_run = true;
            continue;
        }
        if (ascii && c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        *o++ = c;
        in_run = false;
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
    if (may_hold_junk(s))
        s.replace(p.junk, QStringLiteral(" "));
    if (s.count(u'-') >= 2)
        s.replace(p.dashes, QStringLiteral(" - "));
    if (has_space_run(s))
        s.replace(p.spaces, QStringLiteral(" "));
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'-'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'-'))
        --e;
    if (b == e)
        return text; // nothing but junk: shown as it came rather than as nothing
    return s.mid(b, e - b);
}

bool is_regular(const QString &text) {
    if (text.isEmpty())
        return true;
    const Patterns &p = patterns();
    QString s = lower_without_brackets(text);
    if (may_hold_version(s))
        s.replace(p.plain_version, QStringLiteral(" "));
    if (!may_hold_remix(s))
        return true;
    return !p.remix.match(s).hasMatch();
}

} // namespace velmora::text
