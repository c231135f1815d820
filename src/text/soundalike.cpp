/*
 * Reduces names to consonant keys and judges whether two songs share them. skel_word keys one
 * word, skeleton applies it to each word of a text, and core strips version words before and
 * generic words after calling skeleton. same_song builds no keys itself: its arguments must
 * already come from skeleton (artists) and core (titles). The generic words pass through skeleton
 * as well, so a change to the letter classes reaches them too.
 */
#include "text/soundalike.h"

#include "text/fuzzy.h"
#include "text/unicode_classes.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <array>
#include <utility>

namespace velmora::text::soundalike {

namespace {

// Returns 0 for a character that leaves no trace in the key. Vav is one of them, as are v and w in
// latin_class, so "דוד" and "David" both end as "d".
char16_t hebrew_class(char16_t c) {
    switch (c) {
    case u'ב': return u'b';
    case u'ג': return u'g';
    case u'ד': return u'd';
    case u'ז': return u'z';
    case u'ח':
    case u'כ':
    case u'ך':
    case u'ק': return u'k';
    case u'ט':
    case u'ת': return u't';
    case u'ל': return u'l';
    case u'מ':
    case u'ם': return u'm';
    case u'נ':
    case u'ן': return u'n';
    case u'ס':
    case u'צ':
    case u'ץ':
    case u'ש': return u's';
    case u'פ':
    case u'ף': return u'p';
    case u'ר': return u'r';
    default: return 0;
    }
}

char16_t latin_class(char16_t c) {
    switch (c) {
    case u'b': return u'b';
    case u'd': return u'd';
    case u'g':
    case u'j': return u'g';
    case u'c':
    case u'k':
    case u'q': return u'k';
    case u'l': return u'l';
    case u'm': return u'm';
    case u'n': return u'n';
    case u'f':
    case u'p': return u'p';
    case u'r': return u'r';
    case u's': return u's';
    case u't': return u't';
    case u'z': return u'z';
    default: return 0;
    }
}

// Latin letter groups rewritten before the letters are classed; each works on the result of the
// ones before it.
constexpr std::array<std::pair<const char *, const char *>, 12> LATIN_GROUPS{{
    {"sch", "s"},
    {"tch", "s"},
    {"ch", "k"},
    {"kh", "k"},
    {"ck", "k"},
    {"sh", "s"},
    {"tz", "s"},
    {"ts", "s"},
    {"ph", "p"},
    {"th", "t"},
    {"dj", "g"},
    {"x", "ks"},
}};

const QRegularExpression &brackets() {
    static const QRegularExpression re(QStringLiteral("[\\(\\[\\{].*?[\\)\\]\\}]"));
    return re;
}

// Holds keys, not words, because core compares keys. Each entry must therefore be one word, and a
// title word that shares a key goes too: "set" and "city" both give "st".
const QSet<QString> &generic_keys() {
    static const QSet<QString> keys = [] {
        QSet<QString> s;
        for (const char *w : {"remix",  "mix",    "edit",   "official", "intro", "outro",    "live",   "set",
                              "מחרוזת", "medley", "mashup", "version",  "radio", "extended", "פתיח",   "רמיקס",
                              "פתיחה",  "פיתחה",  "סיום",   "קריינות",  "drop",  "jingle",   "ג'ינגל", "אינטרו"})
            s.insert(skeleton(QString::fromUtf8(w)));
        return s;
    }();
    return keys;
}

} // namespace

bool has_hebrew_block(const QString &text) {
    for (QChar c : text)
        if (c.unicode() >= 0x0590 && c.unicode() <= 0x05FF)
            return true;
    return false;
}

QString skel_word(const QString &word) {
    QString w = word.toLower();
    QString classes;
    // A single Hebrew character sends the whole word down this branch, where its Latin letters get
    // no class and vanish.
    if (has_hebrew_block(w)) {
        for (QChar c : std::as_const(w))
            if (const char16_t k = hebrew_class(c.unicode()))
                classes += QChar(k);
    } else {
        if (w.size() >= 2 && w[0] == QLatin1Char('c') && (w[1] == QLatin1Char('e') || w[1] == QLatin1Char('i')))
            w[0] = QLatin1Char('s');
        // Table order matters: "sch" must go before "ch", or it would end as "sk". "Schwartz"
        // becomes "swartz", then "swars", and keys as "srs", just like "שוורץ".
        for (const auto &[from, to] : LATIN_GROUPS)
            w.replace(QLatin1String(from), QLatin1String(to));
        for (QChar c : std::as_const(w))
            if (const char16_t k = latin_class(c.unicode()))
                classes += QChar(k);
    }
    // Repeats collapse after the vowels are gone, so "Mimi" gives "m". A word without a classed
    // letter, such as "99", gives the empty text.
    QString out;
    for (QChar c : std::as_const(classes))
        if (out.isEmpty() || out.back() != c)
            out += c;
    return out;
}

QString skeleton(const QString &text) {
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}_']+"));
    QString s = text;
    s.replace(brackets(), QStringLiteral(" "));
    QStringList keys;
    for (auto it = word.globalMatch(s); it.hasNext();) {
        const QString k = skel_word(it.next().captured());
        if (!k.isEmpty())
            keys << k;
    }
    return keys.join(QLatin1Char(' '));
}

QString core(const QString &title) {
    static const QRegularExpression trailing(QStringLiteral(VELMORA_RX_WS "+$"));
    static const QRegularExpression tail(
        QStringLiteral("(?:[\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
                       "\\x{202f}\\x{205f}\\x{3000}_\\-]+(?:master(?:ed)?|sof|final|fix|short|new|v\\p{Nd}+|סופי|מאסטר|"
                       "סוף|מתוקן))+[\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}"
                       "\\x{2029}\\x{202f}\\x{205f}\\x{3000}_\\-]*$"),
        QRegularExpression::CaseInsensitiveOption);
    QString s = title;
    s.replace(brackets(), QStringLiteral(" "));
    s.remove(trailing);
    // With the brackets gone, a version word ahead of them now stands at the end: "Song final
    // (Live)" loses "final". The pattern needs a separator before the word, so the title "Final"
    // stays and keys as "pnl".
    s.remove(tail);
    QStringList kept;
    for (const QString &k : skeleton(s).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!generic_keys().contains(k))
            kept << k;
    return kept.join(QLatin1Char(' '));
}

bool same_song(const QString &ref_artist, const QString &ref_title, const QString &artist, const QString &title) {
    QString a = ref_title, b = title;
    // Spaces go so that word division does not count: "m kl" has length 3 here and reaches the
    // fuzzy comparison below.
    a.remove(QLatin1Char(' '));
    b.remove(QLatin1Char(' '));
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a.size() < 3)
        return a == b && !ref_artist.isEmpty() && ref_artist == artist;
    if (a != b && text::fuzzy::ratio(a, b) < 88)
        return false;
    if (!ref_artist.isEmpty() && !artist.isEmpty())
        return text::fuzzy::token_set_ratio(ref_artist, artist) >= 80;
    // At least one artist key is missing, so the title must decide alone: "m kl", three letters
    // long, is refused even when both titles are equal.
    return a.size() >= 5;
}

} // namespace velmora::text::soundalike
