#pragma once
// The labels DJ programs print on their decks: a letter ("A" to "D") or the deck's number ("1" to
// "4", deck 1 being A), each on its own deck (VirtualDJ's tabs, Serato's deck squares). Where a
// window shows them, they alone say which deck is which: a song goes to the deck that carries
// the key's letter or number, never by where the deck stands.
//
// Recognition reads a lone character badly (B as 8 or 3, C as "Cc", D as 0 or O, 1 as l), and a
// song on a wrong deck is worse than none. Its misreadings mostly name no deck, or a label of the
// other kind, so each deck is judged on its own label: the label counts where the readings of it
// of the window's kind (letters or numbers) name it and none names another; a label unread, or
// read as two, names no deck, and a label two decks carry names neither. The other decks stand.
#include "screen/layout_reader.h"
#include "screen/traktor_view.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace velmora::screen {

enum class LabelKind { Letter, Number };
struct DeckLabel {
    char deck = 'A'; // 'A' to 'D'
    LabelKind kind = LabelKind::Letter;
    friend bool operator==(const DeckLabel &, const DeckLabel &) = default;
};

// The deck a recognised word names when it reads as a lone label: "A" to "D" in either case (and
// "Cc", a C read twice over), or "1" to "4", with the letters no deck letter looks like that stand
// for a figure ("l", "I", "|" for 1, "Z" for 2). Anything else names none.
std::optional<DeckLabel> label_of(const QString &text);
// The label the words read in one place name: the one they all name; none when they name none,
// or two different ones.
std::optional<DeckLabel> label_of(const Words &words);

// One label as it was read, reading by reading: what each reading named (none where it read
// nothing that names a deck).
using LabelReadings = std::vector<std::optional<DeckLabel>>;
// The kind of label most readings of a window's labels name, letters or numbers; none when as
// many name each. A window labels all its decks alike, so a reading of the other kind is a
// misreading (4 for A, 3 for B) and counts for nothing.
std::optional<LabelKind> window_kind(const std::vector<LabelReadings> &readings);
// The label the readings (of the given kind, or of any without one) name, one or more of them,
// and no other such reading contradicts.
std::optional<DeckLabel> agreed(const LabelReadings &readings, std::optional<LabelKind> kind = std::nullopt);
// Whether two readings (of the given kind, or of any) name different labels: then no number of
// readings more settles it.
bool contradicted(const LabelReadings &readings, std::optional<LabelKind> kind = std::nullopt);

// The sizes, as factors of the picture, at which the labels are read again.
inline constexpr double LABEL_REREADS[] = {1.0, 1.4, 0.8, 1.2};

// Reads the labels in `parts` of the picture again, all together as one word (each made dark on
// white and cut to its ink, a narrow gap apart): a lone character reads badly, among others well.
// Once at each of LABEL_REREADS, each time in another order, for as long as one of them is not
// settled (no reading of the window's kind names it yet, or its readings name two); `readings`
// (one per part) holds those made before and gains the new one of each part not settled yet (a
// settled label is read among the others, its reading not kept), so a label the window's reading
// gave costs no reading more. Nothing is read without `more`. Whether each part shows one mark on
// a plain ground, its ink clear of the part's edges: only those are
// read (a part cut from a waveform or a picture is no label).
std::vector<bool> read_labels_again(const QImage &picture, const std::vector<QRect> &parts, const ReadMore &more,
                                    std::vector<LabelReadings> &readings);

// The labels of one window's decks, one per label read: each one's agreed label of the window's
// kind, kept only when no other deck carries the same. With as many readings of each kind, which
// kind the window shows is not known, and no label counts.
std::vector<std::optional<char>> window_labels(const std::vector<LabelReadings> &readings);

// The labels as the log shows them, e.g. "['C', 'A', none]".
QString labels_text(const std::vector<std::optional<char>> &labels);

} // namespace velmora::screen
