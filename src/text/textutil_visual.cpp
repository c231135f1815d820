// Hebrew stored backwards (visual order): the evidence, the reversal and the repair.
#include "text/textutil.h"
#include "text/textutil_p.h"

#include <QVarLengthArray>
#include <string_view>
#include <unordered_set>

namespace velmora::text {

using namespace detail;

namespace {

// Words that often stand in Hebrew song names, in reading order. The last block holds performers'
// names, so that a backwards artist name counts too.
const std::unordered_set<std::u16string_view> &common_words() {
    // The views point at string literals, which live as long as the program, so the set owns no
    // text. It is built on the first call and only read afterwards, which lets several threads
    // share it.
    static const std::unordered_set<std::u16string_view> words{
        u"אבא",
        u"אבי",
        u"אביב",
        u"אגם",
        u"אדם",
        u"אהבה",
        u"אוהב",
        u"אוהבת",
        u"אושר",
        u"אותה",
        u"אותי",
        u"אותך",
        u"אייל",
        u"אין",
        u"איתי",
        u"איתך",
        u"אל",
        u"אלוהים",
        u"אם",
        u"אמא",
        u"אנוכי",
        u"אני",
        u"אקוסטי",
        u"ארי",
        u"את",
        u"אתה",
        u"באה",
        u"בוא",
        u"בית",
        u"בלב",
        u"בלעדייך",
        u"בן",
        u"גולן",
        u"גם",
        u"גרסה",
        u"גרסת",
        u"דוד",
        u"די",
        u"דיגיי",
        u"הגירסה",
        u"הגרסה",
        u"הוא",
        u"הולך",
        u"הופעה",
        u"היא",
        u"היום",
        u"הלילה",
        u"הקליפ",
        u"הרמיקס",
        u"הרשמי",
        u"הרשמית",
        u"השמחה",
        u"זה",
        u"זו",
        u"חביבי",
        u"חדש",
        u"חדשה",
        u"חי",
        u"חיים",
        u"חן",
        u"חנוכה",
        u"חתונה",
        u"טוב",
        u"טובה",
        u"יא",
        u"יודע",
        u"יודעת",
        u"יום",
        u"ילדה",
        u"ים",
        u"יפה",
        u"ירושלים",
        u"יש",
        u"ישראל",
        u"כהן",
        u"כי",
        u"כל",
        u"כמו",
        u"לא",
        u"לב",
        u"לבד",
        u"לוי",
        u"לחתונה",
        u"לי",
        u"ליבי",
        u"לייב",
        u"לילה",
        u"לך",
        u"מאמי",
        u"מאשאפ",
        u"מה",
        u"מחרוזת",
        u"מיקס",
        u"מלך",
        u"מלכה",
        u"נסים",
        u"נשמה",
        u"נתן",
        u"סט",
        u"עברי",
        u"עדן",
        u"עוד",
        u"עולם",
        u"עומר",
        u"עידן",
        u"על",
        u"עם",
        u"פאר",
        u"פורים",
        u"פיוט",
        u"קאבר",
        u"קליפ",
        u"רוצה",
        u"רמיקס",
        u"רק",
        u"רשמי",
        u"רשמית",
        u"שבת",
        u"שיר",
        u"שירים",
        u"של",
        u"שלה",
        u"שלו",
        u"שלום",
        u"שלי",
        u"שלך",
        u"שלנו",
        u"שמחה",
        u"שמש",
        u"תל",
        u"תן",
        u"תני",
        // performers
        u"סטטיק",
        u"נועה",
        u"קירל",
        u"זקן",
        u"טסי",
        u"ארגוב",
        u"זוהר",
        u"בנאי",
        u"גפן",
        u"ריטה",
        u"פרץ",
        u"תבורי",
        u"ריבו",
        u"רייכל",
        u"אריק",
        u"איינשטיין",
        u"שרית",
        u"חדד",
    };
    return words;
}

// The final shapes of kaf, mem, nun, pe and tsadi. Correct spelling puts them only at the end of a
// word, so one at the front hints at stored-backwards text.
bool is_final(char16_t c) { return c == 0x05DA || c == 0x05DD || c == 0x05DF || c == 0x05E3 || c == 0x05E5; }
// The ordinary shapes of the same five letters, normally found anywhere but at the end of a word.
// A word ending in one is only weak evidence, as loanwords do it too.
bool is_non_final_kmnpz(char16_t c) { return c == 0x05DB || c == 0x05DE || c == 0x05E0 || c == 0x05E4 || c == 0x05E6; }

bool is_bidi_control(char16_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Hebrew points and cantillation marks. The maqaf, paseq and sof pasuq are punctuation that stands
// between words, so they stay: deleting them would glue two words into one.
bool is_point(char16_t c) { return c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3; }

// Only A..Z change; everything else, Hebrew included, passes through as it is.
char16_t lower_ascii(char16_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Length of a bidirectional-control entity starting at text[i] ('&'), or 0: the hexadecimal
// references of U+202A..U+202E and U+2066..U+2069, and the named references lrm and rlm; any case.
qsizetype bidi_entity_at(QStringView t, qsizetype i) {
    // Reading past the end gives 0, which matches none of the characters tested below, so a
    // cut-off entity at the end of the text fails without separate bounds checks.
    auto at = [&](qsizetype k) -> char16_t { return k < t.size() ? lower_ascii(t[k].unicode()) : 0; };
    if (at(i + 1) == '#') {
        // The shape is &#x20NN; with 8 units in all, for example &#x202E; where a is '2' and b is
        // 'e' after lower-casing.
        if (at(i + 2) == 'x' && at(i + 3) == '2' && at(i + 4) == '0' && at(i + 7) == ';') {
            const char16_t a = at(i + 5), b = at(i + 6);
            if ((a == '2' && b >= 'a' && b <= 'e') || (a == '6' && b >= '6' && b <= '9'))
                return 8;
        }
        return 0;
    }
    const char16_t a = at(i + 1), b = at(i + 2), c = at(i + 3), d = at(i + 4);
    if (((a == 'l' && b == 'r') || (a == 'r' && b == 'l')) && c == 'm' && d == ';')
        return 5;
    return 0;
}

// Latin run starting at i (an ASCII letter or digit): its end (exclusive).
qsizetype latin_run_end(QStringView t, qsizetype i) {
    // Remembers the last letter or digit, so that punctuation and spaces join a run only when more
    // Latin follows. In "Max, Lee - " the run ends after the last e, and the trailing " - " stays
    // outside.
    qsizetype last_alnum = i;
    for (qsizetype k = i + 1; k < t.size(); ++k) {
        const char16_t c = t[k].unicode();
        if (is_ascii_alnum(c))
            last_alnum = k;
        else if (!(c == ' ' || c == '.' || c == ',' || c == '\'' || c == '&' || c == '_' || c == '-'))
            break;
    }
    return last_alnum + 1;
}

bool is_space16(char16_t c) { return is_space(c); }

// Length of the part separator that begins at i, or 0. The alternatives, first match wins:
// spaces+ '-' spaces* | spaces* '-' spaces+ | spaces* '|' spaces* | spaces* bracket spaces* | "_-_" | "__".
qsizetype separator_at(QStringView t, qsizetype i) {
    const qsizetype n = t.size();
    // The splitter calls this at each position outside a separator, so ordinary letters are turned
    // away here before any scanning for spaces.
    switch (t[i].unicode()) {
    case '-':
    case '|':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '_': break;
    default:
        if (!is_space16(t[i].unicode()))
            return 0; // no separator begins with anything else
    }
    qsizetype k = i;
    while (k < n && is_space16(t[k].unicode()))
        ++k;
    // The leading spaces belong to the separator and are counted in the returned length, so the
    // content before it ends without them.
    const qsizetype lead = k - i;
    auto spaces_from = [&](qsizetype p) {
        qsizetype q = p;
        while (q < n && is_space16(t[q].unicode()))
            ++q;
        return q - p;
    };
    if (k < n) {
        const char16_t c = t[k].unicode();
        if (c == '-') {
            const qsizetype trail = spaces_from(k + 1);
            // A hyphen needs a space on at least one side. "a - b" gives 3 and "a- b" gives 2,
            // while "a-b" falls through and stays one part.
            if (lead > 0 || trail > 0)
                return lead + 1 + trail;
        } else if (c == '|' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') {
            // Bars and brackets cut with or without spaces around them: " (" gives 2 and a bare
            // "(" gives 1.
            return lead + 1 + spaces_from(k + 1);
        }
    }
    // A single underscore is content, so "a_b" is not cut. Only the doubled form and the one
    // around a hyphen count.
    if (i + 1 < n && t[i] == u'_') {
        if (t[i + 1] == u'_')
            return 2;
        if (i + 2 < n && t[i + 1] == u'-' && t[i + 2] == u'_')
            return 3;
    }
    // Also reached for spaces with no separator sign after them, so the words of one part stay
    // together.
    return 0;
}

// Adds up to 2 points for a known word and 1 for each hint from the letter shapes. The word must
// not be empty, which for_each_hebrew_word ensures. For שלום the list gives normal 2 and the final
// mem at the end 1 more; the same word stored backwards gives backwards 3 by the mirrored tests.
void add_word_evidence(std::u16string_view w, Evidence &e) {
    const auto &common = common_words();
    if (common.count(w)) {
        e.normal += 2;
    } else if (w.size() > 2) {
        // Two-letter words get no reversed lookup, because turning one can give another ordinary
        // word: לא and אל are both in the list.
        QVarLengthArray<char16_t, 32> r(qsizetype(w.size()));
        std::copy(w.rbegin(), w.rend(), r.begin());
        if (common.count(std::u16string_view(r.data(), size_t(r.size()))))
            e.backwards += 2;
    }
    if (is_final(w.front()))
        e.backwards += 1;
    // This can contradict the list: קליפ earns normal 2 as a known word and backwards 1 for its
    // last letter, so the word still leans to normal.
    if (is_non_final_kmnpz(w.back()))
        e.backwards += 1;
    if (is_final(w.back()))
        e.normal += 1;
    if (is_non_final_kmnpz(w.front()))
        e.normal += 1;
}

// Digits and punctuation do not count, so a part such as "2020" is neither Latin nor Hebrew to
// fix_visual.
bool has_letter(QStringView s) {
    for (QChar c : s)
        if (is_ascii_letter(c.unicode()) || is_hebrew_letter(c.unicode()))
            return true;
    return false;
}

} // namespace

namespace detail {

QString strip_marks(const QString &text) {
    // Controls and their entities first, then the points, as two passes over the text: an entity
    // that only forms once points are gone is not a control.
    bool any_mark = false;
    // Looks for a reason to copy at all. An ampersand is only a possible entity, so text with a
    // plain "&" takes the slow path and comes out unchanged.
    for (QChar c : text)
        if (is_bidi_control(c.unicode()) || c.unicode() == u'&' || is_point(c.unicode())) {
            any_mark = true;
            break;
        }
    if (!any_mark)
        return text;
    QString no_bidi;
    no_bidi.reserve(text.size());
    QStringView t(text);
    for (qsizetype i = 0; i < t.size();) {
        const char16_t c = t[i].unicode();
        if (is_bidi_control(c)) {
            ++i;
            continue;
        }
        if (c == '&') {
            // An ampersand that starts no known entity gives length 0 and is kept like any other
            // character.
            if (const qsizetype len = bidi_entity_at(t, i)) {
                i += len;
                continue;
            }
        }
        no_bidi.append(t[i]);
        ++i;
    }
    QString out;
    out.reserve(no_bidi.size());
    for (QChar c : std::as_const(no_bidi))
        if (!is_point(c.unicode()))
            out.append(c);
    return out;
}

} // namespace detail

// Evidence from the fixed word list and the letter shapes alone, independent of what has been
// learned.
Evidence base_score(QStringView text) {
    Evidence e;
    for_each_hebrew_word(text, [&](QStringView w) { add_word_evidence(view(w), e); });
    return e;
}

Evidence score(QStringView text) {
    Evidence e = base_score(text);
    // The shared pointer keeps this map alive for the whole call, even if another thread publishes
    // a new one meanwhile.
    const std::shared_ptr<const Vocab> vocab = vocab_for_scoring();
    if (!vocab || vocab->empty())
        return e;
    for_each_hebrew_word(text, [&](QStringView w) {
        // Short words are skipped for the same reason as in add_word_evidence: reversed, they are
        // too often words themselves.
        if (w.size() < 3)
            return;
        QVarLengthArray<char16_t, 32> r(w.size());
        for (qsizetype i = 0; i < w.size(); ++i)
            r[i] = w[w.size() - 1 - i].unicode();
        const std::u16string_view fwd = view(w), back(r.data(), size_t(r.size()));
        // A palindrome reads the same both ways and says nothing about direction.
        if (fwd == back)
            return;
        const auto ia = vocab->find(fwd), ib = vocab->find(back);
        const int a = ia == vocab->end() ? 0 : ia->second;
        const int b = ib == vocab->end() ? 0 : ib->second;
        // A word learned in both directions is ambiguous. Past this point at least one count is 0,
        // so the comparison below only asks which form is known.
        if (a && b)
            return;
        // One or two sightings add 1 point and three or more add 2, so a learned word never
        // outweighs an entry of the fixed list.
        if (a > b)
            e.normal += a >= 3 ? 2 : 1;
        else if (b > a)
            e.backwards += b >= 3 ? 2 : 1;
    });
    return e;
}

bool is_visual_hebrew(const QString &text) {
    if (text.isEmpty())
        return false;
    // A tie counts as normal order, so text without any evidence is left alone.
    const Evidence e = score(text);
    return e.backwards > e.normal;
}

// Works in two steps: everything is mirrored, then the Latin and digit runs are turned back. "2020
// םולש" first becomes "שלום 0202" and then "שלום 2020". The length never changes, so each target
// index follows from the source index.
QString reverse_visual(QStringView text) {
    // Code points in reverse order (a surrogate pair stays a pair), brackets mirrored.
    QString r(text.size(), Qt::Uninitialized);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // The pair takes the two mirrored places but keeps its high unit first; swapping them
            // would leave two invalid halves. The extra step of i skips the low unit.
            r[n - 2 - i] = QChar(c);
            r[n - 1 - i] = text[i + 1];
            ++i;
            continue;
        }
        switch (c) {
        case '(': c = ')'; break;
        case ')': c = '('; break;
        case '[': c = ']'; break;
        case ']': c = '['; break;
        case '{': c = '}'; break;
        case '}': c = '{'; break;
        case '<': c = '>'; break;
        case '>': c = '<'; break;
        default: break;
        }
        r[n - 1 - i] = QChar(c);
    }
    // Latin runs read left to right again, in their mirrored place.
    for (qsizetype i = 0; i < n;) {
        if (!is_ascii_alnum(r[i].unicode())) {
            ++i;
            continue;
        }
        // The run takes in inner spaces and punctuation, so "xaM .taef" turns back as a whole into
        // "feat. Max" rather than word by word. The end is always past i, so the loop advances.
        const qsizetype end = latin_run_end(r, i);
        std::reverse(r.begin() + i, r.begin() + end);
        i = end;
    }
    return r;
}

namespace detail {

// Even indexes hold content and odd ones separators, and joining all chunks gives the text back.
// "A (B)" yields "A", " (", "B", ")" and an empty last part. The views are valid only while the
// underlying text lives.
QList<QStringView> split_parts(QStringView t) {
    QList<QStringView> chunks;
    qsizetype part_start = 0;
    for (qsizetype i = 0; i < t.size();) {
        if (const qsizetype len = separator_at(t, i)) {
            chunks.append(t.mid(part_start, i - part_start));
            chunks.append(t.mid(i, len));
            i += len;
            part_start = i;
        } else {
            ++i;
        }
    }
    // Added even when empty, which keeps the number of chunks odd; callers rely on that when they
    // step by two.
    chunks.append(t.mid(part_start));
    return chunks;
}

} // namespace detail

// Copies the chunks into strings of their own, so the result does not depend on the argument's
// lifetime.
QStringList split_segments(const QString &text) {
    QStringList out;
    for (QStringView c : split_parts(text))
        out.append(c.toString());
    return out;
}

// Content parts only, empty ones included, so positions still match the separators that were
// dropped.
QStringList segments(const QString &text) {
    const QList<QStringView> chunks = split_parts(text);
    QStringList parts;
    parts.reserve(chunks.size() / 2 + 1);
    for (qsizetype i = 0; i < chunks.size(); i += 2)
        parts.append(chunks[i].toString());
    return parts;
}

QString fix_visual(const QString &text) {
    if (text.isEmpty() || !has_hebrew(text))
        return text;
    // This string must outlive the chunks, which are views into it. Text without Hebrew has
    // already been returned with its marks and outer spaces intact.
    const QString clean = trimmed_space(strip_marks(text));
    const QList<QStringView> chunks = split_parts(clean);
    QVarLengthArray<Evidence, 8> ev;
    bool any_backwards = false, any_normal = false;
    for (qsizetype i = 0; i < chunks.size(); i += 2) {
        // Each part is judged alone, and its evidence is stored at half its chunk index, where
        // turn_parts looks it up.
        const Evidence e = score(chunks[i]);
        any_backwards = any_backwards || e.backwards > e.normal;
        any_normal = any_normal || e.normal > e.backwards;
        ev.append(e);
    }
    // Nothing leans backwards, so no letters move, but the result is still the stripped and
    // trimmed text.
    if (!any_backwards)
        return clean;
    // Which content parts to turn, keeping every separator and the order of the parts.
    auto turn_parts = [&](auto turn) {
        QString out;
        out.reserve(clean.size());
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            if (i % 2 == 0 && turn(chunks[i], ev[i / 2]))
                out += reverse_visual(chunks[i]);
            else
                out += chunks[i];
        }
        return out;
    };
    // Undecided parts stay as they are here, since the name gives no single direction for them to
    // follow.
    if (any_normal) {
        // Mixed name: only the parts that clearly read backwards are turned.
        return turn_parts([](QStringView, const Evidence &e) { return e.backwards > e.normal; });
    }
    // From here no part leans to normal, so undecided Hebrew parts follow the backwards ones.
    // Parts without letters, such as a year, do not stop the whole text from being turned.
    bool all_lettered_hebrew = true;
    for (qsizetype i = 0; i < chunks.size(); i += 2)
        if (has_letter(chunks[i]) && !has_hebrew(chunks[i]))
            all_lettered_hebrew = false;
    // Turning the whole text also reverses the order of the parts: "םולש - הבהא" becomes "אהבה -
    // שלום". That fits a name stored backwards as one line, whereas turning part by part would
    // leave the parts in the wrong order.
    if (all_lettered_hebrew)
        return reverse_visual(clean);
    // A Latin part beside backwards Hebrew: the Hebrew parts are turned in place.
    return turn_parts([](QStringView part, const Evidence &e) { return has_hebrew(part) && e.backwards >= e.normal; });
}

} // namespace velmora::text
