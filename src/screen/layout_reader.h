#pragma once
// The screen layout of one DJ program: where its decks and its preparation list take a dropped
// file, read from one picture of its window (already at REF_SCALE) and the words recognised in
// it. One reader per program, each in the program's own folder (traktor/, rekordbox/, serato/,
// virtualdj/); the analysis picks the reader of the program it reads for (`layout_reader`) and
// turns the answers, in image pixels of the picture, into screen points.
//
// Readers keep no state between looks: every call stands alone, nothing is guessed, and what a
// reader does not see is absent. They run under the analysis lock, on whichever thread runs the
// look, and must not start another analysis.
#include "core/djsoft.h"
#include "screen/ocr.h"
#include "screen/traktor_view.h"

#include <QImage>

#include <functional>
#include <optional>

namespace velmora::screen {

// Reads the words of a further picture (an enlarged part of the window), in that picture's
// pixels, where the reader reads text (LayoutReader::text_areas). The analysis lets looks
// waiting for its lock go first, then reads.
using ReadMore = std::function<Words(const QImage &picture)>;
// Told the words of the part of the window read so far, as the readers take them, and the row
// down to which it is read.
using Peek = std::function<void(const Words &words, int end)>;

// The decks a reader found: the points of those whose letters it could tell, each on the deck's
// own evidence (its label read as that deck's, or its place where the window labels no deck),
// and, when it saw decks whose letters it could not tell (a label unread or read as another
// deck's, two decks read alike, more decks than a layout without labels can letter by their
// places), why those were left out. A deck missing from `decks` may then be one of them, on
// screen; the decks in it stand whatever is said of the others.
struct FoundDecks {
    DeckMap decks;
    std::optional<QString> unsure;
};

class LayoutReader {
public:
    virtual ~LayoutReader() = default;

    // Where in a picture of the window this program's readers need the text read: the snippets
    // of text to read among those found (see Choose); empty reads them all.
    virtual Choose text_areas() const { return {}; }
    // The same for the reading of the whole window, which may leave more unread: the names no
    // reader of the program looks at (see without_names). A part of the window read again on its
    // own is read as text_areas says, whatever it holds. By default text_areas.
    virtual Choose window_areas() const { return text_areas(); }
    // The words of the window as this program's readers need them (`text` is the picture at the
    // reference scale, smoothly resized), read from the top in parts, each part's words handed to
    // `peek` once read. By default the words of the window's areas.
    virtual Words read_words(Ocr &ocr, const QImage &text, const Peek &peek = {}) const {
        return ocr.words_from_top(
            text,
            [&](const Words &upper, int end) {
                if (peek)
                    peek(upper, end);
                return false;
            },
            window_areas());
    }

    // Rekordbox's main track list, `row` still in image pixels and `selected` read from the
    // picture; none for the other programs or when no list is seen. `more` reads a small part
    // again when its words were not enough.
    virtual std::optional<BrowserInfo> find_browser(const QImage &picture, const Words &words,
                                                    const ReadMore &more) const {
        (void)picture, (void)words, (void)more;
        return std::nullopt;
    }
    // Drop point inside the program's preparation list, or none when it is not open.
    // `more` reads a small part again when the words were not enough.
    virtual std::optional<Point> find_prep(const QImage &picture, const Words &words, const ReadMore &more) const = 0;
    // Where the program shows no deck, given the preparation point find_prep gave: Traktor's
    // Favorites row and the browser under it. By default nowhere.
    virtual std::vector<QRect> no_decks(const QImage &picture, const std::optional<Point> &prep) const {
        (void)picture, (void)prep;
        return {};
    }
    // Drop points of the decks seen. Called after find_prep, with its answer; `more` reads more
    // text when the reader needs it. `off` are the parts of the picture where no deck is (the
    // lists and no_decks): a deck label read there is no deck's (the analysis refuses the points
    // that fall there in any case).
    virtual DeckMap find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                               const ReadMore &more, const std::vector<QRect> &off) const = 0;
    // The same with the decks seen whose letters could not be told (see FoundDecks); by default
    // find_decks's, all told.
    virtual FoundDecks read_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                                  const ReadMore &more, const std::vector<QRect> &off) const {
        return {find_decks(picture, words, prep, more, off), std::nullopt};
    }

    // The interface scale the window's own marks show, where the height of the labels read does
    // not tell it (see scale_of_labels): `picture` is read at the interface scale `ui`. None by
    // default.
    virtual std::optional<double> scale_of_marks(const QImage &picture, double ui) const {
        (void)picture, (void)ui;
        return std::nullopt;
    }

    // Whether a read of this program may later be answered from the look cache, the cache's
    // fingerprints being the boxes of its printed labels.
    virtual bool cached() const { return false; }
    // Lines for the log after a look (the readers' own detail when a deck was missed).
    virtual void explain(const QImage &picture, const Words &words, const DeckMap &found) const {
        (void)picture, (void)words, (void)found;
    }
};

// A part of the picture (`region`, cut to the picture) read again on its own through `more`, its
// words in pixels of the picture. Recognition reads a small label alone better than among a whole
// window's.
Words read_part_again(const QImage &picture, const QRect &region, const ReadMore &more);
// The same with the part enlarged `factor` times (smoothly) before it is read: small labels, lone
// letters above all, read better so. The boxes come back to the picture's own pixels (floor
// division, as if the whole picture had been enlarged).
Words read_part_enlarged(const QImage &picture, const QRect &region, int factor, const ReadMore &more);
// Small pictures (parts of the window, each on a plain ground) read in one pass through `more`:
// one under the other, each on a band of its own ground, their rows and left edges out of step so
// that they make no list. The words of each, in its own pixels; none without `more`.
std::vector<Words> read_parts_together(const std::vector<QImage> &parts, const ReadMore &more);
// The words, those whose middle lies in `region` giving way to `again`.
Words with_part_replaced(Words words, const QRect &region, const Words &again);

// The words whose middle lies in none of the areas.
Words outside(Words words, const std::vector<QRect> &areas);
// Whether the point lies in one of the areas.
bool inside_any(const std::vector<QRect> &areas, Point p);

// The reader of a DJ program of the table; Traktor's for any row it does not know.
const LayoutReader &layout_reader(const core::djsoft::DJApp &program);

// The snippets of text of a picture without the rows of its lists: where LIST_ROWS or more
// snippets of like height stand one under the other in a column (left or right edges aligned) at
// an even pitch, only the ends asked for are kept: the first of them (a list's column header, or
// its first row), or the last (a tab row that closes a list at the list's own pitch). The songs
// of a DJ program's lists are most of its window's text, and its readers look only at the headers
// around them.
enum class ListEnds { First, Last };
std::vector<QRect> without_list_rows(std::vector<QRect> snippets, ListEnds keep);
inline constexpr int LIST_ROWS = 4;
// Which words in lower case a reader of the whole window reads (see without_names): those on a
// row with ROW_NAMES other such words or more whose left edges begin more than `spread` pixels
// apart (a row of column headers, of tabs, of playlist slots), and with `by_lists` those in a
// list (the rows its reader keeps: see without_list_rows) or right above or below one.
struct NameRule {
    int spread = 0;
    bool by_lists = false;
};
inline constexpr int ROW_NAMES = 3;
// The snippets of text of a picture without those a reader of the whole window has no use for,
// told by their looks (text_look) before they are read: the words in lower case that `rule` does
// not keep (the names of songs, artists and folders on the decks and in the lists). `all` are
// every snippet of the picture, `snippets` those still to read among them. Recognition costs by
// the letter, and most of a busy window's letters are such names.
std::vector<QRect> without_names(const QImage &picture, std::vector<QRect> snippets, const std::vector<QRect> &all,
                                 const NameRule &rule);

// Where the lists of a picture stand, from its snippets of text: each run of rows as above, with
// the runs of its other columns (runs that share most of their rows with little text of no run
// between them), as one rectangle from its first row to its last. Songs are listed there, and no
// deck is.
std::vector<QRect> list_areas(const std::vector<QRect> &snippets);

} // namespace velmora::screen
