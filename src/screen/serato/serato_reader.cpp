#include "screen/serato/serato_reader.h"

#include "screen/serato/serato_layout.h"
#include "screen/serato/serato_words.h"
#include "screen/word_match.h"

#include <algorithm>

namespace velmora::screen {

namespace {

// The Prepare reader's search around a word, and the blue run it needs (see find_serato_prepare).
constexpr int ROWS_AROUND = 8, SCAN_FROM = 6, SCAN_REACH = 130, RUN = 36;

// Whether the blue at (x, y) runs SE_TAB_HIGH rows or more up and down: a tab's, not a panel's thin
// blue outline.
bool tall_blue(const QImage &rgb, int x, int y) {
    auto blue = [&](int yy) {
        const uchar *p = rgb.constScanLine(yy) + 4 * x;
        return serato_blue(p[0], p[1], p[2]);
    };
    int top = y, bottom = y;
    while (top > 0 && blue(top - 1) && bottom - top < SE_TAB_HIGH)
        --top;
    while (bottom + 1 < rgb.height() && blue(bottom + 1) && bottom - top < SE_TAB_HIGH)
        ++bottom;
    return bottom - top >= SE_TAB_HIGH;
}

// Whether a word inside the snippet could have the open tab's blue run to its left: some row
// near it holds RUN blue pixels in a row ending in the columns the reader scans.
bool blue_run_left_of(const QImage &rgb, const QRect &snippet) {
    const int W = rgb.width(), H = rgb.height();
    const int lo = std::max(0, snippet.left() - SCAN_REACH), hi = std::min(W - 1, snippet.right() - SCAN_FROM);
    for (int y = std::max(0, snippet.top() - ROWS_AROUND); y <= std::min(H - 1, snippet.bottom() + ROWS_AROUND); ++y) {
        const uchar *line = rgb.constScanLine(y);
        int run = 0;
        for (int x = std::max(0, lo - RUN); x <= hi; ++x) {
            const uchar *p = line + 4 * x;
            run = serato_blue(p[0], p[1], p[2]) ? run + 1 : 0;
            if (x > lo && run >= RUN && tall_blue(rgb, x - run + 3, y))
                return true;
        }
    }
    return false;
}

bool any_blue(const QImage &rgb) {
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            if (serato_blue(line[4 * x], line[4 * x + 1], line[4 * x + 2]))
                return true;
    }
    return false;
}

} // namespace

Choose SeratoReader::text_areas() const {
    return [](const QImage &picture, std::vector<QRect> snippets) {
        const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                               ? picture
                               : picture.convertToFormat(QImage::Format_RGB32);
        // A picture without Serato's blue is no part of its window (its deck numbers read again
        // on their own): all of it is read.
        if (!any_blue(rgb))
            return snippets;
        const std::vector<QRect> squares = serato_squares(rgb);
        std::erase_if(snippets, [&](const QRect &r) {
            const bool number =
                std::any_of(squares.begin(), squares.end(), [&](const QRect &sq) { return sq.contains(r.center()); });
            return !number && !serato_tab_above(rgb, r) && (r.right() < rgb.width() / 2 || !blue_run_left_of(rgb, r));
        });
        return snippets;
    };
}

std::optional<Point> SeratoReader::find_prep(const QImage &picture, const Words &words, const ReadMore &more) const {
    if (std::optional<Point> p = find_serato_prepare(picture, words))
        return p;
    // History read without its first letters ("story"): its line, with the tab left of it, is read
    // again on its own (at most twice a look).
    int tries = 0;
    for (const WordBox &w : words) {
        const QString letters = without_marks(w.text).toLower();
        if (!more || letters.size() < 4 || !QString(SERATO_ENGLISH.history).endsWith(letters) ||
            w.x < picture.width() / 2)
            continue;
        const QRect line(w.x - SCAN_REACH - 10, w.y - w.height / 2 - ROWS_AROUND, SCAN_REACH + 10 + w.width,
                         2 * w.height + 2 * ROWS_AROUND);
        const Words again =
            with_part_replaced(words, line.intersected(picture.rect()), read_part_again(picture, line, more));
        if (std::optional<Point> p = find_serato_prepare(picture, again))
            return p;
        if (++tries == 2)
            break;
    }
    return std::nullopt;
}

DeckMap SeratoReader::find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                                 const ReadMore &more, const std::vector<QRect> &off) const {
    return read_decks(picture, words, prep, more, off).decks;
}

FoundDecks SeratoReader::read_decks(const QImage &picture, const Words &words, const std::optional<Point> &,
                                    const ReadMore &more, const std::vector<QRect> &) const {
    return serato_decks(picture, words, more);
}

std::optional<double> SeratoReader::scale_of_marks(const QImage &picture, double ui) const {
    const std::optional<double> buttons = serato_button_scale(picture);
    return buttons ? std::optional<double>(ui * *buttons) : std::nullopt;
}

} // namespace velmora::screen
