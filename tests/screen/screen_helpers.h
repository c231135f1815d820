#pragma once
// Small helpers shared by the screen reader's tests.
#include "core/djsoft.h"
#include "log_capture.h"
#include "scoped_program.h"
#include "screen/layout_reader.h"
#include "screen/ocr.h"
#include "screen/analysis.h"
#include "screen/traktor_view.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <mutex>
#include <thread>

namespace velmora::screen {
inline void PrintTo(const Point &p, std::ostream *os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const DeckMap &m, std::ostream *os) { *os << m.to_string().toStdString(); }
} // namespace velmora::screen

namespace velmora::test {

using screen::WordBox;

inline WordBox word(const char *text, int x, int y, int w = 40, int h = 12) {
    return WordBox{QString::fromUtf8(text), x, y, w, h};
}

// An engine that answers what the test tells it to, optionally slowly or with a failure.
class ScriptedEngine : public screen::OcrEngine {
public:
    std::function<screen::Recognition(const QImage &)> answer;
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
    screen::Words upper;
    screen::Recognition recognize(const QImage &image) override {
        ++calls;
        if (delay.count())
            std::this_thread::sleep_for(delay);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (held && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return answer ? answer(image) : screen::Recognition{};
    }
    screen::Recognition recognize_from_top(const QImage &image, const screen::Enough &enough,
                                           const screen::Choose &) override {
        if (!upper.empty() && enough(upper, image.height() / 2)) {
            ++calls;
            screen::Recognition r;
            r.lines.push_back({upper, false});
            return r;
        }
        return recognize(image);
    }
};

// A layout reader that answers what the test tells it to; a part left empty sees nothing.
struct FakeReader : screen::LayoutReader {
    std::function<std::optional<screen::Point>(const QImage &, const screen::Words &)> prep;
    std::function<screen::DeckMap(const QImage &, const screen::Words &, const screen::ReadMore &)> decks;
    // Why decks seen in the picture were left out, when the reader says so.
    std::function<std::optional<QString>(const QImage &)> left_out;
    screen::Choose areas; // the snippets of text it reads (all without)
    bool remembered = false;

    screen::Choose text_areas() const override { return areas; }
    std::optional<screen::Point> find_prep(const QImage &img, const screen::Words &words,
                                           const screen::ReadMore &) const override {
        return prep ? prep(img, words) : std::nullopt;
    }
    screen::DeckMap find_decks(const QImage &img, const screen::Words &words, const std::optional<screen::Point> &,
                               const screen::ReadMore &more, const std::vector<QRect> &) const override {
        return decks ? decks(img, words, more) : screen::DeckMap{};
    }
    screen::FoundDecks read_decks(const QImage &img, const screen::Words &words,
                                  const std::optional<screen::Point> &prep, const screen::ReadMore &more,
                                  const std::vector<QRect> &off) const override {
        return {find_decks(img, words, prep, more, off), left_out ? left_out(img) : std::nullopt};
    }
    bool cached() const override { return remembered; }
    // Readers for an analyzer: this one for Serato, each program's own for the others.
    screen::Analyzer::Readers for_serato() const {
        return [this](const core::djsoft::DJApp &p) -> const screen::LayoutReader & {
            return p == core::djsoft::SERATO ? *this : screen::layout_reader(p);
        };
    }
};

inline screen::Recognition one_line(screen::Words words) {
    screen::Recognition r;
    r.lines.push_back({std::move(words), false});
    return r;
}

// A font of that family whose letters are `px` pixels high.
inline QFont pixel_font(const QString &family, int px, bool bold = false) {
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// A picture of one colour.
inline QImage canvas(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}
inline QColor grey(int level) { return QColor(level, level, level); }

// A dark picture with a light pattern of its own inside each label box (the seed shifts it), so
// that each label's pixels tell it from another's.
inline QImage labelled(const screen::Words &words, int seed = 0) {
    QImage img = canvas(800, 400, grey(19));
    for (const screen::WordBox &w : words)
        for (int y = w.y; y < w.y + w.height; ++y)
            for (int x = w.x; x < w.x + w.width; ++x)
                if ((x * 7 + y * 3 + seed) % 5 < 2)
                    img.setPixelColor(x, y, grey(220));
    return img;
}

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
