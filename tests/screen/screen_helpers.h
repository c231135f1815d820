#pragma once
// Small helpers shared by the screen reader's tests.
#include "core/djsoft.h"
#include "log_capture.h"
#include "scoped_program.h"
#include "screen/layout_reader.h"
#include "screen/ocr.h"
#include "screen/analysis.h"
#include "screen/traktor_view.h"

#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <mutex>
#include <thread>

namespace velmora::traktor_view {
inline void PrintTo(const Point &p, std::ostream *os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const DeckMap &m, std::ostream *os) { *os << m.to_string().toStdString(); }
} // namespace velmora::traktor_view

namespace velmora::test {

using traktor_view::WordBox;

inline WordBox word(const char *text, int x, int y, int w = 40, int h = 12) {
    return WordBox{QString::fromUtf8(text), x, y, w, h};
}

// An engine that answers what the test tells it to, optionally slowly or with a failure.
class ScriptedEngine : public traktor_view::OcrEngine {
public:
    std::function<traktor_view::Recognition(const QImage &)> answer;
    std::chrono::milliseconds delay{0};
    std::atomic<bool> held{false}; // while set, each reading waits for it to be cleared (a minute at most)
    std::atomic<int> calls{0};     // counted as each reading begins, on whichever thread
    // Waits until at least n readings began.
    bool wait_calls(int n, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (calls < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return calls >= n;
    }
    // Read from the top, these words of the picture's upper half come first (before the delay);
    // the rest only when they are not enough.
    traktor_view::Words upper;
    traktor_view::Recognition recognize(const QImage &image) override {
        ++calls;
        if (delay.count())
            std::this_thread::sleep_for(delay);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (held && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return answer ? answer(image) : traktor_view::Recognition{};
    }
    traktor_view::Recognition recognize_from_top(const QImage &image, const traktor_view::Enough &enough,
                                                 const traktor_view::Choose &) override {
        if (!upper.empty() && enough(upper, image.height() / 2)) {
            ++calls;
            traktor_view::Recognition r;
            r.lines.push_back({upper, false});
            return r;
        }
        return recognize(image);
    }
};

// A layout reader that answers what the test tells it to; a part left empty sees nothing.
struct FakeReader : traktor_view::LayoutReader {
    std::function<std::optional<traktor_view::Point>(const QImage &, const traktor_view::Words &)> prep;
    std::function<traktor_view::DeckMap(const QImage &, const traktor_view::Words &, const traktor_view::ReadMore &)>
        decks;
    bool remembered = false;

    std::optional<traktor_view::Point> find_prep(const QImage &img, const traktor_view::Words &words,
                                                 const traktor_view::ReadMore &) const override {
        return prep ? prep(img, words) : std::nullopt;
    }
    traktor_view::DeckMap find_decks(const QImage &img, const traktor_view::Words &words,
                                     const std::optional<traktor_view::Point> &, const traktor_view::ReadMore &more,
                                     const std::vector<QRect> &) const override {
        return decks ? decks(img, words, more) : traktor_view::DeckMap{};
    }
    bool cached() const override { return remembered; }
    // Readers for an analyzer: this one for Serato, each program's own for the others.
    traktor_view::Analyzer::Readers for_serato() const {
        return [this](const djsoft::DJApp &p) -> const traktor_view::LayoutReader & {
            return p == djsoft::SERATO ? *this : traktor_view::layout_reader(p);
        };
    }
};

inline traktor_view::Recognition one_line(traktor_view::Words words) {
    traktor_view::Recognition r;
    r.lines.push_back({std::move(words), false});
    return r;
}

// A picture of one colour.
inline QImage canvas(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}
inline QColor grey(int level) { return QColor(level, level, level); }

} // namespace velmora::test

namespace velmora::test {

// Text recognition of whole windows takes minutes under the address sanitizer (Tesseract's
// many small allocations); those tests run in the normal build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SLOW_RECOGNITION = true;
#else
inline constexpr bool SLOW_RECOGNITION = false;
#endif

} // namespace velmora::test
