#include "screen/rekordbox/rekordbox_reader.h"

#include "screen/rekordbox/rekordbox_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::screen {

namespace {

// A part of the picture to read again, `k` times enlarged.
struct Part {
    QRect region;
    int k = 1;
};
// The parts read together in one pass (a sheet of them, see read_parts_together); the words of
// each in pixels of the picture (floor division: as if the whole picture had been enlarged).
std::vector<Words> read_enlarged_together(const QImage &picture, const std::vector<Part> &todo, const ReadMore &more) {
    std::vector<QRect> areas;
    std::vector<QImage> parts;
    for (const Part &p : todo) {
        const QRect area = p.region.intersected(picture.rect());
        areas.push_back(area);
        QImage part = area.width() < 4 || area.height() < 4 ? QImage() : picture.copy(area);
        if (p.k > 1 && !part.isNull())
            part =
                part.scaled(part.width() * p.k, part.height() * p.k, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        parts.push_back(std::move(part));
    }
    // One part is read on its own, as it is.
    std::vector<Words> out = parts.size() == 1
                                 ? std::vector<Words>{parts.front().isNull() || !more ? Words{} : more(parts.front())}
                                 : read_parts_together(parts, more);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int k = todo[i].k;
        auto down = [k](int v) { return static_cast<int>(std::floor(double(v) / k)); };
        for (WordBox &w : out[i])
            w = {w.text, areas[i].left() + down(w.x), areas[i].top() + down(w.y), down(w.width), down(w.height)};
    }
    return out;
}

// Recognition reads the small words of a whole window worse than the same words alone: where the
// list's count was unsure, or its column headers came without Time, those parts are read again on
// their own, all in one pass, and the new words of each count when they hold what was missing.
Words with_parts_read_again(const QImage &picture, Words words, const ReadMore &more) {
    if (!more)
        return words;
    std::vector<Part> regions;
    for (const QRect &r : rekordbox_count_regions(words))
        regions.push_back({r});
    const std::size_t counts = regions.size();
    const std::optional<QRect> header = rekordbox_header_region(words, picture.width());
    if (header)
        regions.push_back({*header});
    if (regions.empty())
        return words;
    const std::vector<Words> again = read_enlarged_together(picture, regions, more);
    for (std::size_t i = 0; i < counts; ++i) {
        const std::optional<BrowserInfo> read = find_rekordbox_browser(again[i]);
        if (read && read->count)
            words = with_part_replaced(std::move(words), regions[i].region.intersected(picture.rect()), again[i]);
    }
    if (header) {
        // The count rows read again lie above the header row, outside its part.
        const Words merged = with_part_replaced(words, header->intersected(picture.rect()), again.back());
        const std::optional<BrowserInfo> read = find_rekordbox_browser(merged);
        if (read && read->row)
            words = merged;
    }
    return words;
}

// Rekordbox 6's deck labels are small (capitals of six pixels at one pixel a point) and grey on
// near black: the whole window's reading may give them only in part. Where no deck header was
// read, the rows around what was read of them are read again on their own, and larger where that
// does not do; their words count where they give a header.
Words with_headers_read_again(const QImage &picture, Words words, const ReadMore &more) {
    const int width = picture.width();
    auto headers = [&](const Words &w) { return rekordbox_headers(w, width); };
    if (headers(words).empty() && !rekordbox_export_mode(words)) {
        std::vector<QRect> rows;
        for (const WordBox &w : words) {
            if (!rekordbox_deck_label(w) || w.y > picture.height() * 0.6)
                continue;
            const int h = std::max(4, w.height);
            const QRect around(0, w.y - 3 * h, width, 8 * h);
            const auto same =
                std::find_if(rows.begin(), rows.end(), [&](const QRect &r) { return r.intersects(around); });
            if (same == rows.end())
                rows.push_back(around);
            else
                *same |= around;
        }
        if (rows.empty())
            return words;
        // All rows in one pass at their size, and where that gives no header, at twice and three
        // times it together in one more.
        auto with_rows = [&](const std::vector<Words> &read, std::size_t from) {
            Words again = words;
            for (std::size_t i = 0; i < rows.size(); ++i)
                again = with_part_replaced(std::move(again), rows[i].intersected(picture.rect()), read[from + i]);
            return again;
        };
        auto at = [&](std::initializer_list<int> ks) {
            std::vector<Part> todo;
            for (const int k : ks)
                for (const QRect &row : rows)
                    todo.push_back({row, k});
            return read_enlarged_together(picture, todo, more);
        };
        if (Words again = with_rows(at({1}), 0); !headers(again).empty())
            return again;
        const std::vector<Words> larger = at({2, 3});
        for (const std::size_t from : {std::size_t(0), rows.size()})
            if (Words again = with_rows(larger, from); !headers(again).empty())
                return again;
    }
    return words;
}

// Whether the numbers the whole window's reading gave the headers are to be read again alone:
// where they letter the decks and may be wrong. Two decks side by side take their places' letters,
// so there only a number against its place or shown twice is read again (a misread one would
// leave a deck out). On more decks a deck's number alone letters it, and a boxed digit may read as
// another plain digit (2 for a boxed 1): there the numbers are read again unless they are plain
// digits that make up the decks shown, each once. With each header, row by row, the number its
// place gives it (two decks side by side).
struct NumberDoubt {
    bool doubt = false;
    std::optional<int> place;
};
std::vector<NumberDoubt> numbers_in_doubt(const std::vector<std::vector<RekordboxHeader>> &rows, const Words &words,
                                          int width) {
    const bool two = rows.size() == 1 && rows.front().size() <= 2;
    std::map<int, int> alike;
    std::vector<int> plain;
    int shown = 0;
    for (const auto &row : rows)
        for (const RekordboxHeader &h : row) {
            ++shown;
            if (!h.number)
                continue;
            ++alike[*h.number];
            if (words[*rekordbox_number_word(h, words)].text.size() == 1)
                plain.push_back(*h.number);
        }
    const bool all_plain = int(plain.size()) == shown && int(alike.size()) == shown;
    std::vector<NumberDoubt> out;
    for (const auto &row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            const RekordboxHeader &h = row[i];
            if (!two) {
                out.push_back({!all_plain, std::nullopt});
                continue;
            }
            const int place = (row.size() == 2 ? i == 0 : 2 * h.key.x < width) ? 1 : 2;
            out.push_back({h.number && (*h.number != place || alike[*h.number] > 1), place});
        }
    return out;
}

// The deck numbers of the headers read again alone where the whole window's reading leaves them
// in doubt (see numbers_in_doubt). Among a whole window's words recognition takes a boxed digit for
// another ("2]" for a boxed 1) or for none ("“7"), or leaves it out. So the line the number opens,
// from the header's number area's left edge over the first word there and the start of the song's
// title after it, is read alone, the box drawn round the number painted over: the first word of
// that reading is the number (a digit alone reads worse than with words after it). Where the whole
// window's reading gave another number there, the number alone (its box with a margin) decides
// between them, unless the line's reading gives the number the deck's place does (two decks side
// by side, where the place letters the deck). The lines of all the headers in doubt are read in
// one pass, and the numbers that decide in one more. A number read so stands for what the whole window's reading made
// of it; otherwise the first word there says none ("?").
Words with_numbers_read_alone(const QImage &picture, Words words, const ReadMore &more) {
    const std::vector<std::vector<RekordboxHeader>> rows = rekordbox_headers(words, picture.width());
    const std::vector<NumberDoubt> in_doubt = numbers_in_doubt(rows, words, picture.width());
    struct Doubt {
        RekordboxHeader header;
        std::optional<int> place;
        std::optional<std::size_t> first;
        QRect line;
        QImage unboxed;
        RekordboxHeader alone;
        bool sure = false;
    };
    std::vector<Doubt> doubts;
    std::size_t at = 0;
    for (const auto &row : rows)
        for (const RekordboxHeader &h : row) {
            const NumberDoubt doubt = in_doubt[at++];
            if (!doubt.doubt)
                continue;
            const std::optional<std::size_t> first = rekordbox_number_word(h, words);
            const int reach = std::max(4, h.label_h);
            const int from = h.number_area.left();
            const int to = std::min(h.key.x - 1, (first ? words[*first].x + words[*first].width : from) + 5 * reach);
            const QRect line = QRect(QPoint(from, h.key.y - 3 * reach / 2), QPoint(to, h.key.y + 5 * reach / 2))
                                   .intersected(picture.rect());
            if (line.width() >= 4 && line.height() >= 4)
                doubts.push_back({h, doubt.place, first, line, rekordbox_without_number_box(picture.copy(line)), h});
        }
    if (doubts.empty() || !more)
        return words;
    // Words of a part of a line, in pixels of the picture.
    auto back = [](const Doubt &d, const QPoint &at, Words read) {
        for (WordBox &w : read)
            w.x += d.line.x() + at.x(), w.y += d.line.y() + at.y();
        return read;
    };
    std::vector<QImage> lines;
    for (const Doubt &d : doubts)
        lines.push_back(d.unboxed);
    const std::vector<Words> alone = read_parts_together(lines, more);
    // The numbers the whole window's reading gave otherwise, each alone with a margin.
    std::vector<std::size_t> disputed;
    std::vector<QImage> digits;
    std::vector<QPoint> digit_at;
    for (std::size_t k = 0; k < doubts.size(); ++k) {
        Doubt &d = doubts[k];
        read_number(d.alone, back(d, {}, alone[k]));
        // The number the whole window's reading gave there, 0 for none.
        const int whole = d.first ? rekordbox_deck_number(words[*d.first].text).value_or(0) : 0;
        d.sure = d.alone.number && (whole == 0 || whole == *d.alone.number || d.alone.number == d.place);
        if (d.alone.number && !d.sure) {
            const int pad = std::max(3, std::max(4, d.header.label_h) / 2);
            const QRect part = d.alone.number_box->adjusted(-pad, -pad, pad, pad)
                                   .translated(-d.line.topLeft())
                                   .intersected(d.unboxed.rect());
            disputed.push_back(k);
            digits.push_back(d.unboxed.copy(part));
            digit_at.push_back(part.topLeft());
        }
    }
    const std::vector<Words> decided = read_parts_together(digits, more);
    for (std::size_t j = 0; j < disputed.size(); ++j) {
        Doubt &d = doubts[disputed[j]];
        const Words digit = back(d, digit_at[j], decided[j]);
        d.sure = digit.size() == 1 && rekordbox_deck_number(digit.front().text) == d.alone.number;
    }
    for (const Doubt &d : doubts) {
        if (d.sure) {
            // What the whole window's reading made of the number and its box gives way to it.
            const QRect box = *d.alone.number_box;
            std::erase_if(words, [&](const WordBox &w) {
                return d.header.number_area.contains(QPoint(w.x + w.width / 2, w.y + w.height / 2)) &&
                       w.x <= box.right();
            });
            words.push_back({QString::number(*d.alone.number), box.x(), box.y(), box.width(), box.height()});
        } else if (const std::optional<std::size_t> first = rekordbox_number_word(d.header, words)) {
            words[*first].text = QStringLiteral("?");
        }
    }
    return words;
}

// The words the decks are read from: where no deck header was read, the headers' small labels
// read again, and the deck numbers of the headers found so read alone.
Words deck_words(const QImage &picture, const Words &words, const ReadMore &more) {
    if (!more || !rekordbox_headers(words, picture.width()).empty())
        return words;
    const Words again = with_headers_read_again(picture, words, more);
    return rekordbox_headers(again, picture.width()).empty() ? again : with_numbers_read_alone(picture, again, more);
}

} // namespace

Words RekordboxReader::read_words(Ocr &ocr, const QImage &text, const Peek &peek) const {
    // A row of decks in the part read so far may lie over another row below it: its decks are
    // told early only as two decks side by side whose numbers read there agree with their places.
    const Peek filtered = [&](const Words &upper, int end) {
        const RekordboxDecks read = read_rekordbox_decks(upper, text.width());
        if (peek && read.by_numbers && !read.more_than_two)
            peek(upper, end);
    };
    // The deck numbers are read alone in the smooth picture the words are read from.
    return with_numbers_read_alone(text, LayoutReader::read_words(ocr, text, filtered),
                                   [&](const QImage &part) { return ocr.words(part, text_areas()); });
}

Choose RekordboxReader::text_areas() const {
    return [](const QImage &, std::vector<QRect> snippets) {
        return without_list_rows(std::move(snippets), ListEnds::First);
    };
}

std::optional<BrowserInfo> RekordboxReader::find_browser(const QImage &picture, const Words &words,
                                                         const ReadMore &more) const {
    const Words all = with_parts_read_again(picture, words, more);
    std::optional<BrowserInfo> info = find_rekordbox_browser(all);
    if (info && info->row)
        info->selected = rekordbox_row_selected(picture, *info->row);
    return info;
}

std::optional<Point> RekordboxReader::find_prep(const QImage &, const Words &words, const ReadMore &) const {
    return find_rekordbox_taglist(words);
}

DeckMap RekordboxReader::find_decks(const QImage &picture, const Words &words, const std::optional<Point> &,
                                    const ReadMore &more, const std::vector<QRect> &) const {
    return find_rekordbox_decks(deck_words(picture, words, more), picture.width());
}

FoundDecks RekordboxReader::read_decks(const QImage &picture, const Words &words, const std::optional<Point> &,
                                       const ReadMore &more, const std::vector<QRect> &) const {
    const Words read = deck_words(picture, words, more);
    if (rekordbox_headers(read, picture.width()).empty())
        return {find_rekordbox_export_players(read, picture.width()), std::nullopt};
    RekordboxDecks decks = read_rekordbox_decks(read, picture.width());
    return {std::move(decks.decks), std::move(decks.unsure)};
}

} // namespace velmora::screen
