#pragma once
// Sound-alike name keys: one song recognised whether a set list writes it in Latin letters and the
// DJ's file in Hebrew letters or the reverse, whatever remix or version words hang on its title.
// Both alphabets map onto twelve consonant classes (b d g k l m n p r s t z), vowels and vowel
// letters drop, and a letter never follows itself: "Yam Kachol" and "ים כחול" both give "m kl".
#include <QString>

namespace velmora::text::soundalike {

// The key of one word.
QString skel_word(const QString &word);
// The key of a text: bracketed parts dropped, the keys of its words joined by single spaces.
// The key of a song's artist part is its artist key.
QString skeleton(const QString &text);
// The title key: brackets, trailing version words ("final", "v2", "מאסטר", ...) and generic
// words ("remix", "intro", "מחרוזת", ...) dropped.
QString core(const QString &title);

// Whether a candidate (artist key, title key) sounds like the reference song. Not symmetric:
// lengths come from the reference's title key, and only the reference's artist key must be
// non-empty for a very short title.
bool same_song(const QString &ref_artist, const QString &ref_title, const QString &artist, const QString &title);

// Whether the text holds a character of the Hebrew block (U+0590 to U+05FF).
bool has_hebrew_block(const QString &text);

} // namespace velmora::text::soundalike
