#pragma once
// Matching recognised words against a DJ program's interface words, with the tolerance text
// recognition needs on small labels: a letter read as its usual look-alike ("<EY" for KEY, "€XPORT"
// for EXPORT, "|N" for IN, "LI" for a capital U), a mark glued before or after the word ("‘Track", "«Time"), one letter
// lost, added or changed in a longer word ("AUTOMX"), the first letters of a longer label when
// the rest was lost ("AUTOM"), and a word recognition cut into pieces ("Hi" "story", "TagL"
// "ist", "(1" "3"). The tolerance grows with the word's length: a word of fewer than five letters
// only takes look-alikes, so short labels are never guessed.
#include "screen/traktor_view.h"

#include <QLatin1StringView>
#include <QString>

namespace velmora::screen {

// Whether letter case counts: labels printed in capitals only (BEAT, AUTOMIX) against the same
// word in mixed case elsewhere (the tab "Automix") compare exactly; the others fold case.
enum class LetterCase { Fold, Exact };

// The text without the marks recognition glues to a word's ends (quotes, guillemets, dashes and
// the like); letters, digits and brackets stay.
QString without_marks(const QString &text);

// Whether the recognised text reads as `word`: the same letters up to look-alikes; for words of
// five letters or more also one letter lost, added or changed, or its first five letters or more
// (at least 60 % of it) when the rest was lost.
bool reads_as(const QString &text, const QString &word, LetterCase letter_case);

// Whether the recognised text begins with `prefix` (up to look-alikes), case folded.
bool begins_as(const QString &text, QLatin1StringView prefix);

// The words with, after them, the pieces recognition may have cut one word into joined again: every
// run of two or three words on one row, each beginning at most a space after the one before
// (`max_gap` pixels, or half its height when larger), as one word over their joined box. The
// original words keep their places at the front, so a reader that takes the first match sees
// whole words first.
Words with_joined_pieces(const Words &words, int max_gap = 6);

} // namespace velmora::screen
