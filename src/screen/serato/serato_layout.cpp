#include "screen/serato/serato_layout.h"

#include "screen/serato/serato_words.h"
#include "screen/word_match.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace velmora::screen {

namespace {

// The picture's pixels as 32-bit words, read directly.
class Pixels {
public:
    explicit Pixels(const QImage &img)
        : m_img(img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32)),
          m_bits(m_img.constBits()), m_bpl(m_img.bytesPerLine()), w(m_img.width()), h(m_img.height()) {}
    bool blue(int x, int y) const {
        const uchar *p = m_bits + qsizetype(y) * m_bpl + qsizetype(x) * 4;
        return serato_blue(p[0], p[1], p[2]);
    }

private:
    QImage m_img;
    const uchar *m_bits;
    qsizetype m_bpl;

public:
    const int w, h;
};

struct Square {
    int x_lo, y_lo, w, h;
    auto key() const { return std::tie(x_lo, y_lo, w, h); }
};

} // namespace

bool serato_blue(int b, int g, int r) { return b > 150 && b - r > 80 && g > 70; }

DeckMap find_serato_decks(const QImage &img) {
    const Pixels px(img);
    const int W = px.w, H = px.h;
    const int y0 = 45, y1 = static_cast<int>(0.75 * H);
    if (W <= 0 || y1 <= y0)
        return {};
    std::vector<uchar> seen(std::size_t(W) * std::size_t(H), 0);
    auto at = [W](int x, int y) { return std::size_t(y) * std::size_t(W) + std::size_t(x); };
    std::vector<Square> squares;
    std::vector<std::pair<int, int>> st;
    for (int y = y0; y < y1; y += 3)
        for (int x = 0; x < W; x += 3) {
            if (seen[at(x, y)] || !px.blue(x, y))
                continue;
            st.assign(1, {x, y});
            seen[at(x, y)] = 1;
            int n = 0, xl = x, xh = x, yl = y, yh = y;
            while (!st.empty() && n < 4000) {
                const auto [a, b] = st.back();
                st.pop_back();
                ++n;
                xl = std::min(xl, a), xh = std::max(xh, a), yl = std::min(yl, b), yh = std::max(yh, b);
                const std::pair<int, int> next[] = {{a + 1, b}, {a - 1, b}, {a, b + 1}, {a, b - 1}};
                for (const auto &[nx, ny] : next)
                    if (nx >= 0 && nx < W && ny >= y0 && ny < H && !seen[at(nx, ny)] && px.blue(nx, ny)) {
                        seen[at(nx, ny)] = 1;
                        st.push_back({nx, ny});
                    }
            }
            const int w = xh - xl + 1, h = yh - yl + 1;
            const bool size = w >= 22 && w <= 38 && h >= 22 && h <= 38 && std::abs(w - h) <= 6;
            const bool solid = n > 0.5 * w * h;
            const bool edge = xl < 0.035 * W || xh > 0.965 * W;
            if (size && solid && edge)
                squares.push_back({xl, yl, w, h});
        }
    if (squares.empty())
        return {};
    const int top = std::min_element(squares.begin(), squares.end(), [](const Square &a, const Square &b) {
                        return a.y_lo < b.y_lo;
                    })->y_lo;
    const Square *left = nullptr, *right = nullptr;
    for (const Square &s : squares) {
        if (std::abs(s.y_lo - top) > 15)
            continue;
        if (s.x_lo < W / 2) {
            if (!left || s.key() < left->key())
                left = &s;
        } else if (!right || s.key() > right->key()) {
            right = &s;
        }
    }
    const int dx = std::min(SE_DX, static_cast<int>(0.15 * W));
    DeckMap out;
    if (left)
        out.set('A', {left->x_lo + left->w + dx, left->y_lo + left->h / 2});
    if (right)
        out.set('B', {right->x_lo - dx, right->y_lo + right->h / 2});
    return out;
}

std::optional<Point> find_serato_prepare(const QImage &img, const Words &words) {
    const Pixels px(img);
    const int W = px.w, H = px.h;
    // History may come in pieces ("Hi" "story") or with a letter misread ("distory").
    for (const WordBox &w : with_joined_pieces(words)) {
        const bool history = begins_as(w.text, SERATO_ENGLISH.history_prefix) ||
                             reads_as(w.text, SERATO_ENGLISH.history, LetterCase::Fold);
        if (!history || w.x < W / 2)
            continue;
        for (int cy = std::max(0, w.y - 8); cy < std::min(H, w.y + w.height + 8); cy += 2) {
            int bx = w.x - 6;
            const int stop = std::max(0, w.x - 130);
            while (bx > stop && !(bx < W && px.blue(bx, cy)))
                --bx;
            if (bx <= stop)
                continue;
            int x0 = bx;
            while (x0 > 0 && px.blue(x0 - 1, cy))
                --x0;
            if (bx - x0 < 35)
                continue;
            int y1 = cy;
            const int mid = (x0 + bx) / 2;
            while (y1 + 1 < H && px.blue(mid, y1 + 1))
                ++y1;
            if (y1 + 60 >= H)
                return std::nullopt;
            return Point{W / 2, y1 + 60};
        }
    }
    return std::nullopt;
}

} // namespace velmora::screen
