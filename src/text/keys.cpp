// Musical keys: notations, colours, Camelot wheel, harmonic and tempo fit.
#include "text/keys.h"
#include "text/textutil.h"

#include <cmath>

namespace velmora::text::keys {

// Turns the ways a musical key can be written or stored into one fixed set of names, and derives
// colours, wheel positions and mixing fit from those names. Free text goes through
// normalize_key_text and stored numbers through traktor_key_name. The colour and Camelot lookups
// compare names exactly, so text must be normalised before it reaches them. The tables are indexed
// by pitch class, 0 for C up to 11 for B, and their orders must stay in step. The tempo score is
// independent of the keys.
const std::array<QString, 12> MAJOR{"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
// Index i is the same pitch class as in MAJOR, though the spelling can differ: index 1 is "Db"
// there and "C#m" here.
const std::array<QString, 12> MINOR{"Cm", "C#m", "Dm", "Ebm", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "Bbm", "Bm"};

namespace {

// Camelot number (1..12, index 0 unused) -> pitch class of the minor (A) and major (B) key.
constexpr int CAMELOT_MINOR[13] = {-1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};
// One number names a pair of relative keys: entry 8 is 9 (Am) in the minor table and 0 (C) here.
constexpr int CAMELOT_MAJOR[13] = {-1, 11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4};

// Traktor's colours, in the order MAJOR then MINOR; a minor key shares its relative major's colour.
constexpr Rgb TRAKTOR_KEY_RGB[24] = {
    {255, 0, 120}, {144, 255, 0}, {0, 40, 255},  {255, 120, 0}, {0, 136, 184}, {255, 0, 0},
    {0, 255, 0},   {160, 0, 200}, {255, 200, 0}, {0, 100, 255}, {255, 64, 0},  {0, 255, 128},
    {255, 120, 0}, {0, 136, 184}, {255, 0, 0},   {0, 255, 0},   {160, 0, 200}, {255, 200, 0},
    {0, 100, 255}, {255, 64, 0},  {0, 255, 128}, {255, 0, 120}, {144, 255, 0}, {0, 40, 255},
};
constexpr Rgb DARK{20, 21, 26};

// Position 0..23 of a musical name (MAJOR then MINOR), or -1.
int key_index(const QString &name) {
    // Exact comparison, so an alternative spelling such as "C#" gives -1 here.
    for (int i = 0; i < 12; ++i) {
        if (MAJOR[size_t(i)] == name)
            return i;
        if (MINOR[size_t(i)] == name)
            return 12 + i;
    }
    return -1;
}

bool is_space_char(QChar c) { return text::is_space(c.unicode()); }

QString trimmed(const QString &s) {
    qsizetype b = 0, e = s.size();
    while (b < e && is_space_char(s[b]))
        ++b;
    while (e > b && is_space_char(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Folds ASCII letters only; other characters pass through unchanged.
QChar upper(QChar c) { return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c; }

// "<1-2 digits><spaces><letter>" where the letter is one of `a`/`b` in either case; the number and
// the upper-case letter, or nothing.
std::optional<std::pair<int, QChar>> number_letter(const QString &t, char a, char b) {
    // Reads two digits at most. A third stays in the text and makes the length test below fail, so
    // "123A" is refused. The range of the number is left to the caller.
    qsizetype i = 0;
    int n = 0;
    while (i < t.size() && i < 2 && t[i] >= u'0' && t[i] <= u'9')
        n = n * 10 + (t[i++].unicode() - '0');
    if (i == 0)
        return {};
    while (i < t.size() && is_space_char(t[i]))
        ++i;
    // Exactly one character must remain. This also refuses a text that ends after the number,
    // before t[i] is read.
    if (i + 1 != t.size())
        return {};
    const QChar l = upper(t[i]);
    if (l != QLatin1Char(a) && l != QLatin1Char(b))
        return {};
    return std::make_pair(n, l);
}

// The % operator keeps the sign of a negative number: -11 % 12 is -11, and adding 12 brings it to
// 1.
int floor_mod(int a, int m) { return ((a % m) + m) % m; }

// t = 0 gives a and t = 1 gives b; each channel is rounded to a whole number.
Rgb mix(Rgb a, Rgb b, double t) {
    auto ch = [t](int x, int y) { return int(std::nearbyint(x + (y - x) * t)); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

QString hex(Rgb c) { return QString::asprintf("#%02x%02x%02x", c.r, c.g, c.b); }

} // namespace

std::optional<Rgb> key_rgb(const QString &name) {
    const int i = key_index(name);
    if (i < 0)
        return {};
    return TRAKTOR_KEY_RGB[i];
}

// Numbers 0 to 11 are the major keys and 12 to 23 the minor ones, so 21 gives MINOR[9], "Am".
// Other numbers and unreadable values give a null string.
QString traktor_key_name(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return {};
    long long v = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return {};
        // The fraction is dropped, so 12.9 counts as 12 and gives "Cm".
        v = static_cast<long long>(std::trunc(d));
        break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // A whole decimal number, white space around it allowed; nothing else.
        const QString t = trimmed(value.toString());
        bool ok = false;
        v = t.toLongLong(&ok, 10);
        if (!ok || t.contains(u'.') || t.isEmpty())
            return {};
        break;
    }
    default: {
        bool ok = false;
        v = value.toLongLong(&ok);
        if (!ok)
            return {};
    }
    }
    if (v >= 0 && v < 12)
        return MAJOR[size_t(v)];
    if (v >= 12 && v < 24)
        return MINOR[size_t(v - 12)];
    return {};
}

// Tries Camelot ("8A"), then number with M or D ("1m"), then note names. The first two need a
// leading digit and the last a leading letter, so they cannot take each other's text.
QString normalize_key_text(const QString &text) {
    const QString t = trimmed(text);
    if (t.isEmpty())
        return QStringLiteral("");
    if (auto c = number_letter(t, 'A', 'B'); c && c->first >= 1 && c->first <= 12) {
        const int n = c->first;
        return c->second == u'A' ? MINOR[size_t(CAMELOT_MINOR[n])] : MAJOR[size_t(CAMELOT_MAJOR[n])];
    }
    if (auto o = number_letter(t, 'M', 'D'); o && o->first >= 1 && o->first <= 12) {
        // Shifts the number onto the Camelot wheel: 1 becomes 7 % 12 + 1 = 8, so "1m" is Am and
        // "1d" is C, while 6 wraps to 1.
        const int c = ((o->first + 6) % 12) + 1;
        return o->second == u'M' ? MINOR[size_t(CAMELOT_MINOR[c])] : MAJOR[size_t(CAMELOT_MAJOR[c])];
    }
    // Note letter, optional accidental, optional quality word.
    static constexpr int PITCH[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    // The first letter is the note in either case, but a following "b" is a flat only in lower
    // case: "bb" gives "Bb" and "BB" gives "B".
    const QChar letter = upper(t[0]);
    if (letter >= u'A' && letter <= u'G') {
        qsizetype i = 1;
        while (i < t.size() && is_space_char(t[i]))
            ++i;
        int p = PITCH[letter.unicode() - 'A'];
        if (i < t.size()) {
            const char16_t a = t[i].unicode();
            if (a == '#' || a == 0x266F) {
                p += 1;
                ++i;
            } else if (a == 'b' || a == 0x266D) {
                p -= 1;
                ++i;
            } else if (a == 'B') {
                ++i; // admitted by the case-blind match, but not a flat
            }
        }
        while (i < t.size() && is_space_char(t[i]))
            ++i;
        const QString quality = t.mid(i);
        const QString q = quality.toLower();
        const bool known = q.isEmpty() || q == u"m" || q == u"min" || q == u"minor" || q == u"maj" || q == u"major";
        // Only ASCII letters fold: "MİN" is not a quality word.
        bool ascii = true;
        for (QChar c : quality)
            ascii = ascii && c.unicode() < 0x80;
        if (known && ascii) {
            // An accidental can step outside the octave: "Cb" is -1 and wraps to 11 (B), "B#" is
            // 12 and wraps to 0 (C).
            p = floor_mod(p, 12);
            // Lower-casing merged "m" and "M", so the original text is checked again: "Am" is
            // minor, "AM" is major.
            const bool minor = (q == u"m" || q == u"min" || q == u"minor") && quality != u"M";
            return minor ? MINOR[size_t(p)] : MAJOR[size_t(p)];
        }
    }
    // No notation reads it: its first four code points.
    qsizetype cut = 0;
    // A surrogate pair counts as one code point and is kept whole, so the cut never splits one.
    for (int k = 0; k < 4 && cut < t.size(); ++k)
        cut += (t[cut].isHighSurrogate() && cut + 1 < t.size() && t[cut + 1].isLowSurrogate()) ? 2 : 1;
    return t.left(cut);
}

QString key_hex(const QString &name) {
    const auto c = key_rgb(name);
    return c ? hex(*c) : QString();
}

// A dark tone, 30% of the way from DARK to the key's colour, and a light one, 45% of the way from
// that colour to white. For F# (0, 255, 0) they are (14, 91, 18) and (115, 255, 115).
std::optional<std::pair<Rgb, Rgb>> key_soft(const QString &name) {
    const auto c = key_rgb(name);
    if (!c)
        return {};
    return std::make_pair(mix(DARK, *c, 0.3), mix(*c, Rgb{255, 255, 255}, 0.45));
}

std::optional<std::pair<QString, QString>> key_soft_hex(const QString &name) {
    const auto s = key_soft(name);
    if (!s)
        return {};
    return std::make_pair(hex(s->first), hex(s->second));
}

// Finds the pitch class by name, then searches the Camelot table for the number holding it: "Am"
// is 9, found at 8, so 8A.
std::optional<Camelot> camelot(const QString &name) {
    for (int i = 0; i < 12; ++i)
        if (MINOR[size_t(i)] == name)
            for (int n = 1; n <= 12; ++n)
                if (CAMELOT_MINOR[n] == i)
                    return Camelot{n, 'A'};
    for (int i = 0; i < 12; ++i)
        if (MAJOR[size_t(i)] == name)
            for (int n = 1; n <= 12; ++n)
                if (CAMELOT_MAJOR[n] == i)
                    return Camelot{n, 'B'};
    return {};
}

bool harmonic_match(const QString &a, const QString &b) {
    const auto ca = camelot(a), cb = camelot(b);
    if (!ca || !cb)
        return false;
    // With equal letters, the same or a neighbouring number fits. The wheel is a circle, so 12 and
    // 1 are neighbours: the difference is 11 one way and 1 the other. With different letters only
    // the same number fits.
    if (ca->letter == cb->letter) {
        const int d = floor_mod(ca->number - cb->number, 12);
        return d == 0 || d == 1 || d == 11;
    }
    return ca->number == cb->number;
}

// Compares tempos allowing for double and half time, and scores from 1.0 down to -1.5. A tempo of
// 0 counts as unknown and scores neutral.
double bpm_fit(double ref_bpm, double bpm) {
    if (ref_bpm == 0 || bpm == 0)
        return 0.0;
    const double r = bpm / ref_bpm;
    double best = r;
    // Keeps whichever of r, 2r and r/2 is nearest to 1. For 128 against 64, r is 0.5 and 2r is
    // exactly 1, a full fit. For 120 against 174, r/2 = 0.725 is nearest, still 0.275 off, which
    // scores -1.5.
    for (double c : {2 * r, r / 2})
        if (std::abs(c - 1) < std::abs(best - 1))
            best = c;
    const double d = std::abs(best - 1);
    if (d <= 0.04)
        return 1.0;
    if (d <= 0.08)
        return 0.4;
    // Between 8% and 15% off the score stays neutral; the penalty starts only beyond that.
    if (d > 0.15)
        return -1.5;
    return 0.0;
}

} // namespace velmora::text::keys
