#include "screen/virtualdj/virtualdj_reader.h"

#include "screen/virtualdj/virtualdj_layout.h"

#include <algorithm>

namespace velmora::screen {

Choose VirtualDjReader::text_areas() const {
    return [](const QImage &, std::vector<QRect> snippets) {
        return without_list_rows(std::move(snippets), ListEnds::Last);
    };
}

Choose VirtualDjReader::window_areas() const {
    return [this](const QImage &picture, std::vector<QRect> snippets) {
        const std::vector<QRect> all = snippets;
        std::vector<QRect> chosen = text_areas()(picture, std::move(snippets));
        const std::vector<QRect> kept = without_names(picture, chosen, all, {});
        // A lone character (a tab's letter or figure, a 1 that looks like an l) is read whatever its
        // looks: a tab's label read only once again, enlarged, may be misread.
        std::erase_if(chosen, [&](const QRect &r) {
            return r.width() > r.height() && std::find(kept.begin(), kept.end(), r) == kept.end();
        });
        return chosen;
    };
}

Words VirtualDjReader::read_words(Ocr &ocr, const QImage &text, const Peek &peek) const {
    const Words words = ocr.words(text, window_areas());
    if (peek)
        peek(words, text.height());
    return words;
}

std::optional<Point> VirtualDjReader::find_prep(const QImage &picture, const Words &words, const ReadMore &more) const {
    return vdj_automix(picture, words, more);
}

DeckMap VirtualDjReader::find_decks(const QImage &picture, const Words &words, const std::optional<Point> &prep,
                                    const ReadMore &more, const std::vector<QRect> &off) const {
    return read_decks(picture, words, prep, more, off).decks;
}

FoundDecks VirtualDjReader::read_decks(const QImage &picture, const Words &words, const std::optional<Point> &,
                                       const ReadMore &more, const std::vector<QRect> &off) const {
    return vdj_decks(picture, words, more, off);
}

} // namespace velmora::screen
