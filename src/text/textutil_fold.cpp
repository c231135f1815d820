// Search form of a text and the keyboard-layout swap.
#include "text/textutil.h"
#include "text/textutil_p.h"

#include <array>
#include <bitset>
#include <vector>

namespace velmora::text {

namespace {

bool is_separator(char16_t c) {
    if (c < 0x80) {
        switch (c) {
        case '_':
        case '-':
        case '.':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case ',':
        case ';':
        case ':':
        case '!':
        case '?':
        case '/':
        case '\\':
        case '&':
        case '+':
        case '\'':
        case '"':
        case '`':
        case '|':
        case '~':
        case '*':
        case '#':
        case '@': return true;
        default: return is_space(c);
        }
    }
    return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D || is_space(c);
}

char16_t fold_final(char16_t c) {
    switch (c) {
    case 0x05DA: return 0x05DB;
    case 0x05DD: return 0x05DE;
    case 0x05DF: return 0x05E0;
    case 0x05E3: return 0x05E4;
    case 0x05E5: return 0x05E6;
    default: return c;
    }
}

// Lower case, compatibility decomposition, combining marks (U+0300..U+1FFFF, class not 0) deleted
// and final letters folded, for one code point. Lower-casing and decomposition work per code point,
// and the only reordering that decomposition does concerns marks that are deleted anyway, so the
// search form of a text is the concatenation of this fold over its characters (before separators
// are collapsed).
void fold_code_point(char32_t cp, QString &out) {
    // Built by hand: QString::fromUcs4 would drop U+FEFF as a byte-order mark.
    QString one;
    if (QChar::requiresSurrogates(cp))
        one = QString(QChar(QChar::highSurrogate(cp))) + QChar(QChar::lowSurrogate(cp));
    else
        one = QChar(char16_t(cp));
    const QString lower = one.toLower();
    const QString decomposed = lower.normalized(QString::NormalizationForm_KD);
    for (auto it = decomposed.cbegin(); it != decomposed.cend(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != decomposed.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (c >= 0x0300 && c <= 0x1FFFF && QChar::combiningClass(c) != 0)
            continue;
        if (c > 0xFFFF) {
            out.append(QChar::highSurrogate(c));
            out.append(QChar::lowSurrogate(c));
        } else {
            out.append(QChar(fold_final(char16_t(c))));
        }
    }
}

// The fold of every BMP character, built once: an entry is either IDENTITY or (offset << 5 | length)
// into a pool of UTF-16 units.
struct FoldTable {
    static constexpr quint32 IDENTITY = 0xFFFFFFFFu;
    std::vector<quint32> entry;
    std::vector<char16_t> pool;
    std::bitset<0x10000> separator;

    FoldTable() : entry(0x10000, IDENTITY) {
        QString folded;
        for (char32_t c = 0; c < 0x10000; ++c) {
            separator[c] = is_separator(char16_t(c));
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            if (c < 0x80) {
                if (c >= 'A' && c <= 'Z')
                    set(c, QString(QChar(char16_t(c + 32))));
                continue;
            }
            // Most characters have no lower case of their own and no decomposition: only the
            // mark deletion and the final letters can change them.
            if (QChar::toLower(c) == c && QChar::decompositionTag(c) == QChar::NoDecomposition) {
                if (c >= 0x0300 && QChar::combiningClass(c) != 0)
                    set(c, QString());
                else if (fold_final(char16_t(c)) != c)
                    set(c, QString(QChar(fold_final(char16_t(c)))));
                continue;
            }
            folded.clear();
            fold_code_point(c, folded);
            if (folded.size() == 1 && folded[0].unicode() == c)
                continue;
            set(c, folded);
        }
    }
    void set(char32_t c, const QString &s) {
        entry[c] = quint32(pool.size()) << 5 | quint32(s.size());
        for (QChar u : s)
            pool.push_back(u.unicode());
    }
};

const FoldTable &fold_table() {
    static const FoldTable table;
    return table;
}

// Collects folded units, collapsing separator runs into one space and dropping them at both ends.
class Collector {
public:
    Collector(const std::bitset<0x10000> &separator, qsizetype size) : m_sep(separator) {
        m_out.resize(size + 8);
        m_buf = reinterpret_cast<char16_t *>(m_out.data());
        m_cap = m_out.size();
    }
    void put(char16_t u) {
        if (m_sep[u]) {
            m_pending = m_len != 0;
            return;
        }
        if (m_len + 2 > m_cap) { // a space and the unit
            m_out.resize(2 * m_cap);
            m_buf = reinterpret_cast<char16_t *>(m_out.data());
            m_cap = m_out.size();
        }
        if (m_pending) {
            m_buf[m_len++] = u' ';
            m_pending = false;
        }
        m_buf[m_len++] = u;
    }
    QString take() {
        m_out.truncate(m_len);
        return std::move(m_out);
    }

private:
    const std::bitset<0x10000> &m_sep;
    QString m_out;
    char16_t *m_buf = nullptr;
    qsizetype m_cap = 0;
    qsizetype m_len = 0;
    bool m_pending = false;
};

// English (US) key -> what the Israeli Hebrew layout gives on it.
constexpr std::array<std::pair<char16_t, char16_t>, 29> ENG_TO_HEB{{
    {'q', u'/'}, {'w', u'\''}, {'e', u'ק'}, {'r', u'ר'}, {'t', u'א'}, {'y', u'ט'}, {'u', u'ו'}, {'i', u'ן'},
    {'o', u'ם'}, {'p', u'פ'},  {'a', u'ש'}, {'s', u'ד'}, {'d', u'ג'}, {'f', u'כ'}, {'g', u'ע'}, {'h', u'י'},
    {'j', u'ח'}, {'k', u'ל'},  {'l', u'ך'}, {';', u'ף'}, {'z', u'ז'}, {'x', u'ס'}, {'c', u'ב'}, {'v', u'ה'},
    {'b', u'נ'}, {'n', u'מ'},  {'m', u'צ'}, {',', u'ת'}, {'.', u'ץ'},
}};

struct LayoutMaps {
    std::array<char16_t, 128> eng_to_heb{};                            // 0: no entry
    std::array<char16_t, detail::TAV - detail::ALEF + 1> heb_to_eng{}; // 0: no entry
    LayoutMaps() {
        for (auto [key, heb] : ENG_TO_HEB) {
            eng_to_heb[key] = heb;
            if (detail::is_hebrew_letter(heb))
                heb_to_eng[heb - detail::ALEF] = key;
        }
    }
};

const LayoutMaps &layout_maps() {
    static const LayoutMaps maps;
    return maps;
}

} // namespace

QString normalize(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("");
    const FoldTable &t = fold_table();
    Collector out(t.separator, text.size());
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        const quint32 e = t.entry[c];
        if (e == FoldTable::IDENTITY) {
            if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
                QString folded;
                fold_code_point(QChar::surrogateToUcs4(c, *p++), folded);
                for (QChar u : folded)
                    out.put(u.unicode());
                continue;
            }
            out.put(c);
            continue;
        }
        const char16_t *s = t.pool.data() + (e >> 5);
        const quint32 n = e & 31;
        for (quint32 k = 0; k < n; ++k)
            out.put(s[k]);
    }
    return out.take();
}

bool has_hebrew(QStringView text) {
    for (QChar c : text)
        if (detail::is_hebrew_letter(c.unicode()))
            return true;
    return false;
}

QString swap_layout(const QString &text) {
    const LayoutMaps &m = layout_maps();
    QString out;
    if (has_hebrew(text)) {
        out = text;
        for (QChar &c : out) {
            const char16_t u = c.unicode();
            if (detail::is_hebrew_letter(u) && m.heb_to_eng[u - detail::ALEF])
                c = QChar(m.heb_to_eng[u - detail::ALEF]);
        }
        return out;
    }
    out = text.toLower();
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u < 128 && m.eng_to_heb[u])
            c = QChar(m.eng_to_heb[u]);
    }
    return out;
}

QString trim_space(const QString &text) { return detail::trimmed_space(text); }

namespace detail {

QString trimmed_space(const QString &text) {
    qsizetype b = 0, e = text.size();
    while (b < e && is_space(text[b].unicode()))
        ++b;
    while (e > b && is_space(text[e - 1].unicode()))
        --e;
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

QString reversed_word(QStringView word) {
    QString r(word.size(), Qt::Uninitialized);
    for (qsizetype i = 0, n = word.size(); i < n; ++i)
        r[i] = word[n - 1 - i];
    return r;
}

} // namespace detail
} // namespace velmora::text
