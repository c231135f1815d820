#include "screen/traktor/traktor_reader.h"

#include "screen/traktor/traktor_layout.h"
#include "screen/traktor/traktor_words.h"
#include "screen/viewlog.h"

namespace velmora::screen {

namespace {

// The Favorites row's words lie within a few pixels of its Preparation slot's centre: a slot
// this far above the end of an upper part has its whole row in it.
constexpr int PREP_ROW_MARGIN = 16;
// The Favorites row reaches this far above its Preparation slot's centre; the decks end above it.
constexpr int FAVORITES_ABOVE = 10;

QString label_points_text(const Words &words, QLatin1StringView label, bool prefix = false) {
    QStringList parts;
    for (const WordBox &w : words) {
        const QString up = w.text.toUpper();
        if (prefix ? up.startsWith(label) : up == label)
            parts << QStringLiteral("(%1, %2)").arg(w.x).arg(w.y);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString border_rows(const QImage &img, int x) {
    QStringList rows;
    for (int y = 3; y < img.height() - 3; ++y)
        if (is_line(img, x, y))
            rows << QString::number(y);
    return QLatin1Char('[') + rows.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A full deck's CUE label with no SYNC label above it: the SYNC was too small or too faint for
// the reading of the whole window, where its snippet shared the mosaic with hundreds of others.
// The part of the deck's column above that CUE is read once more on its own, and the SYNC labels
// found there are added. A CUE where no deck is (a song of that name in a list, the browser under
// the Favorites row) is no deck's.
Words with_missed_syncs(Ocr &ocr, const QImage &text, Words words, const std::vector<QRect> &off) {
    auto upper = [](const WordBox &w, QLatin1StringView label) { return w.text.toUpper() == label; };
    const int mid = text.width() / 2;
    std::vector<QRect> tried;
    const Words read = words;
    for (const WordBox &cue : read) {
        if (!upper(cue, TRAKTOR_ENGLISH.cue) || inside_any(off, {cue.x + cue.width / 2, cue.y + cue.height / 2}))
            continue;
        const bool left = cue.x < mid;
        const bool has_sync = std::any_of(read.begin(), read.end(), [&](const WordBox &s) {
            return upper(s, TRAKTOR_ENGLISH.sync) && (s.x < mid) == left && s.y < cue.y && cue.y < s.y + CUE_DEPTH;
        });
        if (has_sync)
            continue;
        const int top = std::max(0, cue.y - CUE_DEPTH + 10);
        const QRect area(left ? 0 : mid, top, left ? mid : text.width() - mid, std::max(1, cue.y - top));
        if (std::any_of(tried.begin(), tried.end(), [&](const QRect &r) { return r.intersects(area); }))
            continue;
        tried.push_back(area);
        const QImage part = text.copy(area);
        int added = 0;
        for (const WordBox &w : known_labels(ocr.words(part)))
            if (upper(w, TRAKTOR_ENGLISH.sync)) {
                words.push_back({w.text, area.left() + w.x, area.top() + w.y, w.width, w.height});
                ++added;
            }
        qCInfo(lcVelmora, "traktor view: CUE at (%d, %d) without SYNC, read again: %d found", cue.x, cue.y, added);
    }
    return words;
}

// The Favorites row with no Preparation slot read on it, while the window's reading shared the
// row's snippets with hundreds of others (which of them go together depends on where the bands
// of the reading end, and so on the window's height): the strip right above the browser's
// highest list, a few text rows high, is read once more on its own, and its words stand for the
// first reading's there when they show the slot. The browser is the list below every SYNC label.
Words with_missed_prep(Ocr &ocr, const QImage &text, Words words, const std::vector<QRect> &snippets,
                       const std::vector<QRect> &lists) {
    if (screen::find_prep(words))
        return words;
    int lowest_sync = 0;
    for (const WordBox &w : words)
        if (w.text == TRAKTOR_ENGLISH.sync)
            lowest_sync = std::max(lowest_sync, w.y + w.height);
    std::optional<QRect> browser;
    for (const QRect &r : lists)
        if (r.top() > lowest_sync && (!browser || r.top() < browser->top()))
            browser = r;
    if (!browser)
        return words;
    int row = 0; // the height of the text on the list's first row
    for (const WordBox &w : words)
        if (std::abs(w.y - browser->top()) <= w.height)
            row = std::max(row, w.height);
    const int high = 4 * std::max(row, 12);
    const QRect strip(0, std::max(0, browser->top() - high), text.width(), std::min(high, browser->top()));
    // Only a strip with a snippet of text where nothing was read: a row whose slots were all read
    // names no Preparation slot.
    const bool unread = std::any_of(snippets.begin(), snippets.end(), [&](const QRect &r) {
        return strip.contains(r.center()) && std::none_of(words.begin(), words.end(), [&](const WordBox &w) {
                   return r.intersects(QRect(w.x, w.y, std::max(1, w.width), std::max(1, w.height)));
               });
    });
    if (strip.height() <= 0 || !unread)
        return words;
    Words again;
    for (const WordBox &w : known_labels(ocr.words(text.copy(strip))))
        again.push_back({w.text, strip.left() + w.x, strip.top() + w.y, w.width, w.height});
    Words replaced = with_part_replaced(words, strip, again);
    const bool found = screen::find_prep(replaced).has_value();
    qCInfo(lcVelmora, "traktor view: no Preparation slot read, the row above the browser read again: %s",
           found ? "found" : "not found");
    return found ? replaced : words;
}

} // namespace

Choose TraktorReader::text_areas() const {
    return [](const QImage &, std::vector<QRect> snippets) {
        const std::vector<QRect> lists = list_areas(snippets);
        std::erase_if(snippets, [&](const QRect &r) { return inside_any(lists, {r.center().x(), r.center().y()}); });
        return snippets;
    };
}

Choose TraktorReader::window_areas() const {
    return [this](const QImage &picture, std::vector<QRect> snippets) {
        const std::vector<QRect> all = snippets;
        return without_names(picture, text_areas()(picture, std::move(snippets)), all,
                             {.spread = FAVORITES_SPREAD, .by_lists = true});
    };
}

Words TraktorReader::read_words(Ocr &ocr, const QImage &text, const Peek &peek) const {
    // Traktor's labels (the decks' transport rows and the Favorites row) lie above its browser:
    // once the Preparation slot is found well inside the upper part of the window, its song
    // list, the bulk of the window's text, is not read.
    Words words = known_labels(ocr.words_from_top(
        text,
        [&](const Words &upper, int end) {
            const Words labels = known_labels(upper);
            if (peek)
                peek(labels, end);
            const auto p = screen::find_prep(labels);
            return p && p->y + PREP_ROW_MARGIN < end;
        },
        window_areas()));
    if (ocr.ok() != true)
        return words;
    const std::vector<QRect> snippets = ocr.snippets(text);
    const std::vector<QRect> lists = list_areas(snippets);
    words = with_missed_prep(ocr, text, std::move(words), snippets, lists);
    std::vector<QRect> off = lists;
    for (const QRect &r : no_decks(text, screen::find_prep(words)))
        off.push_back(r);
    return with_missed_syncs(ocr, text, std::move(words), off);
}

std::optional<Point> TraktorReader::find_prep(const QImage &, const Words &words, const ReadMore &) const {
    return screen::find_prep(words);
}

std::vector<QRect> TraktorReader::no_decks(const QImage &picture, const std::optional<Point> &prep) const {
    if (!prep)
        return {};
    const int top = prep->y - FAVORITES_ABOVE;
    return {QRect(0, top, picture.width(), std::max(0, picture.height() - top))};
}

DeckMap TraktorReader::find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                                  const ReadMore &, const std::vector<QRect> &off) const {
    const int y_end = prep ? prep->y - FAVORITES_ABOVE : picture.height();
    return merge(outside(words, off), find_small_decks(picture, y_end), picture.width(), picture);
}

FoundDecks TraktorReader::read_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                                     const ReadMore &more, const std::vector<QRect> &off) const {
    return letter_by_labels(picture, outside(words, off), find_decks(picture, words, prep, more, off), more);
}

void TraktorReader::explain(const QImage &pic, const Words &words, const DeckMap &found) const {
    if (found.contains('A') && found.contains('B'))
        return;
    qCInfo(lcVelmora, "traktor view detail: SYNC %s CUE %s",
           qUtf8Printable(label_points_text(words, TRAKTOR_ENGLISH.sync)),
           qUtf8Printable(label_points_text(words, TRAKTOR_ENGLISH.cue)));
    qCInfo(lcVelmora, "traktor view detail: image %dx%d borders [%s, %s] PREP* %s", pic.width(), pic.height(),
           qUtf8Printable(border_rows(pic, static_cast<int>(pic.width() * 0.17))),
           qUtf8Printable(border_rows(pic, static_cast<int>(pic.width() * 0.77))),
           qUtf8Printable(label_points_text(words, TRAKTOR_ENGLISH.preparation_start, true)));
}

} // namespace velmora::screen
