#pragma once
// Musical keys: every notation read into one musical name ("Am", "F#", ...), Traktor's key colours,
// the Camelot wheel, harmonic fit and tempo fit. Pure functions over constant tables.
#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <utility>

namespace velmora::text::keys {

// The 24 musical names, indexed by pitch class (0 = C). MAJOR then MINOR follow Traktor's
// numeric key value 0..23.
extern const std::array<QString, 12> MAJOR;
extern const std::array<QString, 12> MINOR;

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// Traktor's colour of a musical name, or nothing for any other text.
std::optional<Rgb> key_rgb(const QString &name);

// Traktor's numeric key (number, text or null) to a musical name; empty when unreadable.
QString traktor_key_name(const QVariant &value);
// Any key notation (Camelot, Open Key, musical) to a musical name; the empty text for blank
// input; the first four characters of a text that no notation reads.
QString normalize_key_text(const QString &text);

// "#rrggbb" of a musical name, or the empty text.
QString key_hex(const QString &name);
// (tag background, text colour) of a musical name, or nothing.
std::optional<std::pair<Rgb, Rgb>> key_soft(const QString &name);
std::optional<std::pair<QString, QString>> key_soft_hex(const QString &name);

// Position on the Camelot wheel: number 1..12, letter 'A' (minor) or 'B' (major).
struct Camelot {
    int number = 0;
    char letter = 0;
    friend bool operator==(const Camelot &, const Camelot &) = default;
};
std::optional<Camelot> camelot(const QString &name);

// True when two musical names mix well: same key, a neighbour on the wheel, or the relative key.
bool harmonic_match(const QString &a, const QString &b);

// Tempo score of `bpm` against the reference `ref_bpm`: 1.0, 0.4, 0.0 or -1.5. Zero (or NaN)
// on either side means "no tempo" and scores 0.0.
double bpm_fit(double ref_bpm, double bpm);

} // namespace velmora::text::keys
