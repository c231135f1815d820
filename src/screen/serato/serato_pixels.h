#pragma once
// The pixels of a picture of Serato's window as its readers test them: 32-bit words read directly,
// with the colours its skins are drawn in.
#include <QImage>

#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace velmora::screen {

bool serato_blue(int b, int g, int r);

class SeratoPixels {
public:
    explicit SeratoPixels(const QImage &img)
        : m_img(img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32)),
          m_bits(m_img.constBits()), m_bpl(m_img.bytesPerLine()), w(m_img.width()), h(m_img.height()) {}
    // The blue of the deck squares and the open tab (serato_blue).
    bool blue(int x, int y) const {
        const uchar *p = at(x, y);
        return serato_blue(p[0], p[1], p[2]);
    }
    // Whether (x, y) has the colour of (x0, y0), each component within `tolerance`.
    bool alike(int x, int y, int x0, int y0, int tolerance) const {
        const uchar *p = at(x, y), *q = at(x0, y0);
        return std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
               std::abs(p[2] - q[2]) <= tolerance;
    }
    // Pure black, as the own skins' boxes and columns are drawn (a capture may be a step off).
    bool black(int x, int y) const { return hi(x, y) <= 8; }
    // The white of the letters (their smoothed edges are grey).
    bool white(int x, int y) const { return lo(x, y) >= 150 && hi(x, y) - lo(x, y) <= 40; }
    bool coloured(int x, int y) const { return hi(x, y) - lo(x, y) > 60; }
    // The own skins' dark grey panels, neither black nor coloured.
    bool panel(int x, int y) const { return hi(x, y) - lo(x, y) <= 12 && lo(x, y) >= 18 && hi(x, y) <= 72; }

private:
    const uchar *at(int x, int y) const { return m_bits + qsizetype(y) * m_bpl + qsizetype(x) * 4; }
    int hi(int x, int y) const {
        const uchar *p = at(x, y);
        return std::max({p[0], p[1], p[2]});
    }
    int lo(int x, int y) const {
        const uchar *p = at(x, y);
        return std::min({p[0], p[1], p[2]});
    }
    QImage m_img;
    const uchar *m_bits;
    qsizetype m_bpl;

public:
    const int w, h;
};

// A region grown from its seed (x, y), already taken, through the four neighbours of each pixel:
// `joins(x, y)` tells whether a pixel belongs to it, and takes it (it is asked of each pixel once
// at most, in or out of the picture); `cap` pixels at most, `st` the work list. Its pixel count and
// its bounding box.
struct SeratoRegion {
    int n = 0;
    QRect box;
};
template <typename Joins>
SeratoRegion serato_fill(int x, int y, int cap, std::vector<std::pair<int, int>> &st, Joins joins) {
    st.assign(1, {x, y});
    int n = 0, xl = x, xh = x, yl = y, yh = y;
    while (!st.empty() && n < cap) {
        const auto [a, b] = st.back();
        st.pop_back();
        ++n;
        xl = std::min(xl, a), xh = std::max(xh, a), yl = std::min(yl, b), yh = std::max(yh, b);
        const std::pair<int, int> next[] = {{a + 1, b}, {a - 1, b}, {a, b + 1}, {a, b - 1}};
        for (const auto &[nx, ny] : next)
            if (joins(nx, ny))
                st.push_back({nx, ny});
    }
    return {n, QRect(QPoint(xl, yl), QPoint(xh, yh))};
}

} // namespace velmora::screen
