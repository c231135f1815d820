// Tesseract behind the recogniser's engine interface.
#include "screen/ocr.h"

#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#ifdef VELMORA_HAVE_OPENMP
#include <omp.h>
#endif

#include <cmath>

namespace velmora::traktor_view {

namespace {

// Labels are 8 to 10 px high at the reference scale, too small for Tesseract. Enlarged 2.5 times
// (after their contrast was stretched) they read as reliably as at 3 times, a third faster.
constexpr double ENLARGE = 2.5;
// Words below this confidence (0 to 100) are noise: panel edges, icons, waveform bits.
constexpr float MIN_CONFIDENCE = 30.0f;

// Strong left-right steps of grey level: the edges of letters.
constexpr int EDGE_STEP = 40;
// Cells of the text search, in pixels, and how many letter edges make a cell hold text.
constexpr int CELL_W = 6, CELL_H = 3, CELL_EDGES = 2;
// Text of a user interface is at most this high; taller busy areas are pictures (waveforms).
constexpr int MAX_TEXT_H = 40, MIN_TEXT_H = 5;
constexpr int PAD = 4;       // room kept around each snippet of text
constexpr int SPACING = 24;  // between snippets in the mosaic, wider than any word gap

QString withoutSpace(const QString &s) {
    static const QRegularExpression space(QStringLiteral("[\\x{0009}-\\x{000D}\\x{001C}-\\x{001F}\\x{0020}"
                                                         "\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
                                                         "\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]+"));
    return s.split(space, Qt::SkipEmptyParts).join(QString());
}

// The rectangles of the picture that hold text: cells rich in letter edges, joined along rows
// into runs and into blocks, kept when they are as high as a line of text.
std::vector<QRect> textRegions(const QImage &grey) {
    const int W = grey.width(), H = grey.height();
    const int cols = (W + CELL_W - 1) / CELL_W, rows = (H + CELL_H - 1) / CELL_H;
    std::vector<quint8> edges(std::size_t(cols) * rows, 0);
    for (int y = 0; y < H; ++y) {
        const uchar *line = grey.constScanLine(y);
        quint8 *cellRow = edges.data() + std::size_t(y / CELL_H) * cols;
        for (int x = 0; x + 1 < W; ++x)
            if (std::abs(int(line[x + 1]) - int(line[x])) >= EDGE_STEP && cellRow[x / CELL_W] < 255)
                ++cellRow[x / CELL_W];
    }
    std::vector<quint8> text(edges.size(), 0);
    for (std::size_t i = 0; i < edges.size(); ++i)
        text[i] = edges[i] >= CELL_EDGES;
    // Close gaps of up to two cells within a row (the space between letters and words).
    for (int r = 0; r < rows; ++r) {
        quint8 *row = text.data() + std::size_t(r) * cols;
        int last = -100;
        for (int c = 0; c < cols; ++c) {
            if (!row[c])
                continue;
            if (c - last > 1 && c - last <= 3)
                std::fill(row + last + 1, row + c, quint8(1));
            last = c;
        }
    }
    // Connected blocks of text cells.
    std::vector<int> label(text.size(), -1);
    std::vector<QRect> out;
    std::vector<int> stack;
    for (int start = 0; start < int(text.size()); ++start) {
        if (!text[start] || label[start] >= 0)
            continue;
        int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
        stack.assign(1, start);
        label[start] = start;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int cx = i % cols, cy = i / cols;
            x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
            const int nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (const auto &n : nb) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= cols || n[1] >= rows)
                    continue;
                const int j = n[1] * cols + n[0];
                if (text[j] && label[j] < 0) {
                    label[j] = start;
                    stack.push_back(j);
                }
            }
        }
        const QRect r(x0 * CELL_W, y0 * CELL_H, (x1 - x0 + 1) * CELL_W, (y1 - y0 + 1) * CELL_H);
        if (r.height() < MIN_TEXT_H || r.height() > MAX_TEXT_H)
            continue;
        out.push_back(r.adjusted(-PAD, -PAD, PAD, PAD).intersected(grey.rect()));
    }
    // Snippets that overlap after padding are read as one.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < out.size(); ++j)
                if (out[i].intersects(out[j])) {
                    out[i] = out[i].united(out[j]);
                    out.erase(out.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
    }
    return out;
}

// The text snippets packed onto shelves of one picture, each made dark-on-light with its full
// contrast, so one recognition reads them all.
struct Mosaic {
    struct Snippet {
        QRect source; // in the picture
        QPoint at;    // top-left in the mosaic
    };
    QImage image;
    std::vector<Snippet> snippets;
};

Mosaic pack(const QImage &grey, const std::vector<QRect> &regions) {
    std::vector<QRect> order = regions;
    std::stable_sort(order.begin(), order.end(), [](const QRect &a, const QRect &b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    int widest = 0;
    for (const QRect &r : order)
        widest = std::max(widest, r.width());
    const int shelfW = std::max(1200, widest + 2 * SPACING);
    Mosaic m;
    int x = SPACING, y = SPACING, shelfH = 0;
    for (const QRect &r : order) {
        if (x + r.width() + SPACING > shelfW) {
            x = SPACING;
            y += shelfH + SPACING;
            shelfH = 0;
        }
        m.snippets.push_back({r, QPoint(x, y)});
        x += r.width() + SPACING;
        shelfH = std::max(shelfH, r.height());
    }
    m.image = QImage(shelfW, y + shelfH + SPACING, QImage::Format_Grayscale8);
    m.image.fill(255);
    for (const Mosaic::Snippet &p : m.snippets) {
        int lo = 255, hi = 0;
        qint64 sum = 0;
        for (int yy = p.source.top(); yy <= p.source.bottom(); ++yy) {
            const uchar *line = grey.constScanLine(yy);
            for (int xx = p.source.left(); xx <= p.source.right(); ++xx) {
                lo = std::min(lo, int(line[xx]));
                hi = std::max(hi, int(line[xx]));
                sum += line[xx];
            }
        }
        const int mean = int(sum / std::max(1, p.source.width() * p.source.height()));
        const bool lightText = mean < (lo + hi) / 2; // mostly dark: the letters are the light pixels
        const int range = std::max(1, hi - lo);
        for (int yy = 0; yy < p.source.height(); ++yy) {
            const uchar *src = grey.constScanLine(p.source.top() + yy) + p.source.left();
            uchar *dst = m.image.scanLine(p.at.y() + yy) + p.at.x();
            for (int xx = 0; xx < p.source.width(); ++xx) {
                int v = (int(src[xx]) - lo) * 255 / range;
                dst[xx] = uchar(lightText ? 255 - v : v);
            }
        }
    }
    return m;
}

class TesseractEngine final : public OcrEngine {
public:
    TesseractEngine() {
        // Recognition runs on the calling thread alone: Tesseract's own thread team would compete
        // with the DJ program for the processor in the middle of a set, for little gain on a
        // mosaic of short lines.
#ifdef VELMORA_HAVE_OPENMP
        omp_set_max_active_levels(0);
#endif
        // No language correction: labels of DJ programs are not dictionary words, and the
        // dictionaries cost time in every word's search.
        std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "load_punc_dawg", "load_number_dawg",
                                       "load_unambig_dawg", "load_bigram_dawg"};
        std::vector<std::string> values(names.size(), "0");
        if (m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
            throw OcrStartError("Tesseract could not load its English data", QStringLiteral("no_latin"));
        // The snippets of text are packed into rows of one mosaic: read it as one block.
        m_api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        m_api.SetVariable("debug_file", "/dev/null");
        // The picture is made dark-on-light before it is read; no second, inverted pass.
        m_api.SetVariable("tessedit_do_invert", "0");
    }
    ~TesseractEngine() override { m_api.End(); }

    Recognition recognize(const QImage &image) override {
        Recognition rec;
        if (image.isNull() || image.width() < 2 || image.height() < 2)
            return rec;
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        read(grey, textRegions(grey), rec);
        return rec;
    }

    // The snippets whose middle lies above the cut are read first, then, when `enough` declines
    // their words, the others: each snippet is read whole in one of the two readings.
    Recognition recognizeFromTop(const QImage &image, const Enough &enough) override {
        Recognition rec;
        if (image.isNull() || image.width() < 2 || image.height() < 2)
            return rec;
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        const int cut = static_cast<int>(grey.height() * Ocr::TOP_PART);
        std::vector<QRect> upper, lower;
        for (const QRect &r : textRegions(grey))
            (r.center().y() < cut ? upper : lower).push_back(r);
        if (!read(grey, upper, rec))
            return rec;
        Words seen;
        for (const TextLine &line : rec.lines)
            seen.insert(seen.end(), line.words.begin(), line.words.end());
        if (!upper.empty() && enough(seen, cut))
            return rec;
        read(grey, lower, rec);
        return rec;
    }

private:
    // Reads the given snippets of the picture as one mosaic and adds their lines to `rec`;
    // false when the engine failed (and `rec` says so).
    bool read(const QImage &grey, const std::vector<QRect> &regions, Recognition &rec) {
        if (regions.empty())
            return true;
        const Mosaic mosaic = pack(grey, regions);
        const QImage big = mosaic.image.scaled(int(std::lround(mosaic.image.width() * ENLARGE)),
                                               int(std::lround(mosaic.image.height() * ENLARGE)),
                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_api.SetImage(big.constBits(), big.width(), big.height(), 1, static_cast<int>(big.bytesPerLine()));
        m_api.SetSourceResolution(300);
        if (m_api.Recognize(nullptr) != 0) {
            rec.failed = true;
            rec.error = QStringLiteral("recognition failed");
            rec.lines.clear();
            m_api.Clear();
            return false;
        }
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        constexpr auto level = tesseract::RIL_WORD;
        const double kx = double(big.width()) / mosaic.image.width();
        const double ky = double(big.height()) / mosaic.image.height();
        bool first = true;
        if (it) {
            do {
                if (it->Empty(level))
                    continue;
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || first)
                    rec.lines.emplace_back();
                first = false;
                if (it->Confidence(level) < MIN_CONFIDENCE)
                    continue;
                std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
                if (!utf8)
                    continue;
                const QString text = withoutSpace(QString::fromUtf8(utf8.get()));
                if (text.isEmpty())
                    continue;
                int l = 0, t = 0, r = 0, b = 0;
                if (!it->BoundingBox(level, &l, &t, &r, &b))
                    continue;
                const double x = l / kx, y = t / ky, w = (r - l) / kx, h = (b - t) / ky;
                // Back from the mosaic to the picture: the snippet that holds the word's centre.
                const QPointF centre(x + w / 2, y + h / 2);
                for (const Mosaic::Snippet &snippet : mosaic.snippets) {
                    if (!QRectF(snippet.at, snippet.source.size()).contains(centre))
                        continue;
                    const double dx = snippet.source.left() - snippet.at.x(), dy = snippet.source.top() - snippet.at.y();
                    rec.lines.back().words.push_back({text, static_cast<int>(x + dx), static_cast<int>(y + dy),
                                                      static_cast<int>(w), static_cast<int>(h)});
                    break;
                }
            } while (it->Next(level));
        }
        m_api.Clear();
        return true;
    }

    tesseract::TessBaseAPI m_api;
};

} // namespace

std::unique_ptr<OcrEngine> tesseractEngine() { return std::make_unique<TesseractEngine>(); }

} // namespace velmora::traktor_view
