#include "screen/virtualdj/virtualdj_reader.h"

#include "screen/virtualdj/virtualdj_layout.h"

#include <algorithm>

namespace velmora::screen {

namespace {

// The height of the tallest snippet of the window's reading, reference pixels.
constexpr int TALLEST_LINE = 45;
// A waveform strip across the window: at least this many rows one under the other of which this
// share or more is in colour (a channel this far from another), with the rows round them of which
// a small share is (the tips of its bars).
constexpr double WAVE_SHARE = 0.35, WAVE_TIPS = 0.05;
constexpr int WAVE_CHROMA = 60;
constexpr int WAVE_ROWS = 8;
// A run of one colour this share of the row's width or longer is a fill's, not a waveform's.
constexpr double WAVE_FLAT = 0.08;

// The rows of the waveform strips that run across the picture: the bars of a waveform are read as
// hundreds of words of nothing, and no label of a deck stands on them.
std::vector<bool> waveform_rows(const QImage &picture) {
    const QImage img = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    std::vector<double> share(std::size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        int n = 0, run = 0, longest = 0;
        for (int x = 0; x < w; ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            const bool colour = std::max({r, g, b}) - std::min({r, g, b}) >= WAVE_CHROMA;
            n += colour;
            const bool same = x > 0 && std::abs(r - qRed(row[x - 1])) <= 2 && std::abs(g - qGreen(row[x - 1])) <= 2 &&
                              std::abs(b - qBlue(row[x - 1])) <= 2;
            run = colour ? (same ? run + 1 : 1) : 0;
            longest = std::max(longest, run);
        }
        // A row of flat fills in colour (tabs across the decks, a coloured bar) is no waveform.
        share[std::size_t(y)] = longest >= WAVE_FLAT * w ? 0.0 : double(n) / std::max(1, w);
    }
    std::vector<bool> out(std::size_t(h), false);
    for (int y = 0; y < h;) {
        int end = y;
        while (end < h && share[std::size_t(end)] >= WAVE_SHARE)
            ++end;
        if (end - y >= WAVE_ROWS) {
            int top = y, bottom = end;
            while (top > 0 && share[std::size_t(top - 1)] >= WAVE_TIPS)
                --top;
            while (bottom < h && share[std::size_t(bottom)] >= WAVE_TIPS)
                ++bottom;
            std::fill(out.begin() + top, out.begin() + bottom, true);
        }
        y = std::max(end, y + 1);
    }
    return out;
}

} // namespace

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
        const std::vector<bool> waves = waveform_rows(picture);
        // No line of a label stands as high as the pictures the engine takes for lines of text (at
        // the reference scale labels are 7 to 12 pixels high, a tab's letter up to 20, and twice
        // that on a window read at too small a scale), and none but a lone character on a waveform
        // strip (the row of coloured tabs across four decks side by side may look like one). A lone
        // character (a tab's letter or figure, a 1 that looks like an l) is read whatever its looks:
        // a tab's label read only once again, enlarged, may be misread.
        std::erase_if(chosen, [&](const QRect &r) {
            const int mid = std::clamp(r.center().y(), 0, int(waves.size()) - 1);
            if (r.height() > TALLEST_LINE)
                return true;
            return r.width() > r.height() && ((!waves.empty() && waves[std::size_t(mid)]) ||
                                              std::find(kept.begin(), kept.end(), r) == kept.end());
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
