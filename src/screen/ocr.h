#pragma once
// Text recognition: one picture in, every recognised word with its box out.
//
// One Ocr object serves the whole screen reader. It starts its engine at the first use and
// decides once whether recognition works; after a failed start every call answers nothing and
// nothing is retried until the program starts again. It has no lock of its own: every caller
// runs under the analysis lock, so one recognition runs at a time.
#include "screen/traktor_view.h"

#include <QImage>
#include <QRect>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::screen {

// What one run of an engine gives: its lines in the engine's order, each with its words and
// whether the engine read the line upside down.
struct TextLine {
    Words words;
    bool upside_down = false;
};
struct Recognition {
    bool failed = false; // the engine reported a failed request
    QString error;
    std::vector<TextLine> lines;
};

// Told the words of a picture's upper part, in its pixels, and the row where that part ends:
// whether they are all the reader needs.
using Enough = std::function<bool(const Words &words, int end)>;

// Told the snippets of text an engine found in a picture (rectangles in its pixels, each a line's
// worth of letters on one background), the ones to read: a reader that needs words only in some
// places of the window leaves the others unread, and recognition costs by the snippet.
using Choose = std::function<std::vector<QRect>(const QImage &picture, std::vector<QRect> snippets)>;

class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    virtual Recognition recognize(const QImage &image) = 0;
    // Reads the picture from the top: the upper part first and, only when `enough` declines its
    // words, the rest; of its snippets of text only those `choose` keeps (all without one). An
    // engine that reads a picture in one go reads it whole.
    virtual Recognition recognize_from_top(const QImage &image, const Enough &enough, const Choose &choose) {
        (void)enough, (void)choose;
        return recognize(image);
    }
    // Reads only the snippets of text `choose` keeps. An engine that does not cut the picture
    // into snippets reads it whole.
    virtual Recognition recognize_chosen(const QImage &image, const Choose &choose) {
        (void)choose;
        return recognize(image);
    }
    // The snippets of text the engine finds in the picture (see Choose); none for an engine that
    // does not cut pictures into snippets.
    virtual std::vector<QRect> snippets(const QImage &image) {
        (void)image;
        return {};
    }
    // Forgets what it read before (an engine that keeps nothing has nothing to forget).
    virtual void forget() {}
};

// The engine could not start; `missing` names the missing component for the DJ's message.
struct OcrStartError : std::runtime_error {
    OcrStartError(const std::string &what, std::optional<QString> missing)
        : std::runtime_error(what), missing(std::move(missing)) {}
    std::optional<QString> missing;
};

// Tesseract with its English data. Labels of DJ programs are 6 to 14 pixels high, too small for
// it, drawn in any colour on any fill, and most of a DJ program's window is pictures (waveforms,
// panels) it would spend its time on. So only the parts of the picture that hold letter strokes
// are read: each is made dark-on-light against its own background (a button's fill or the
// panel), enlarged to a letter height Tesseract reads well, and packed with like-sized ones into
// one mosaic read at once; coloured bits (waveforms) are left out, and the parts where nothing
// was read are read once more, larger. A snippet that shows what one read before showed is not
// read again: from one look to the next most of a DJ program's window stays as it was. Boxes come
// back in pixels of the picture handed in.
// Throws OcrStartError when it cannot start.
std::unique_ptr<OcrEngine> tesseract_engine();

// What the letters of a snippet of text (a rectangle of the picture, see Choose) are, told by
// their shapes before anything is read: words in lower case (most of their letters only as high
// as an x, some reaching higher: song titles, artists, folders and the headers of lists), or
// anything else (capitals, figures, lone characters, icons, letters too close to be told apart).
// A reader may leave the words no reader of its program looks at unread: reading costs by the
// letter, and most of a busy window's letters are its songs' names.
enum class TextLook { Other, LowerCase };
TextLook text_look(const QImage &picture, const QRect &snippet);

class Ocr {
public:
    using EngineFactory = std::function<std::unique_ptr<OcrEngine>()>;
    explicit Ocr(EngineFactory factory = tesseract_engine);

    // Every word of the picture, lines in the engine's order; empty when recognition is
    // unavailable or the engine failed on this picture. Other failures reach the caller.
    Words words(const QImage &image);
    // The words of a picture whose wanted labels lie in its upper part, read from the top in
    // bands: the text above TOP_PARTS[0] of its height first, handed to `enough` with that row;
    // only when `enough` declines is the next band read and added, and so on to the bottom
    // (`enough` is not asked about a band that held no text). Only the snippets `choose` keeps are
    // read (see Choose). Otherwise as `words`.
    Words words_from_top(const QImage &image, const Enough &enough, const Choose &choose = {});
    // The words of the snippets of text `choose` keeps (see Choose), in the picture's pixels;
    // otherwise as `words`.
    Words words(const QImage &image, const Choose &choose);
    // The snippets of text in the picture, in its pixels (see Choose); none when recognition is
    // unavailable. A picture just read answers without being cut again.
    std::vector<QRect> snippets(const QImage &image);
    // Forgets the snippets read before: the next picture is read whole, as one never seen.
    void forget();
    // Not tried yet (nullopt), works (true), unavailable for the rest of the process (false).
    std::optional<bool> ok() const;
    // Why recognition is unavailable ("no_latin": no English recognition data), when known.
    std::optional<QString> missing() const;
    // The recognition passes made so far: each reading of a picture by the engine (a reading from
    // the top, in its bands, is one; each part of a picture read upside down and read again in
    // parts is one more).
    int passes() const { return m_passes.load(std::memory_order_relaxed); }

    // Lines read upside down that make a picture be read again in parts, and how deep.
    static constexpr int UPSIDE_DOWN_MIN = 5;
    static constexpr int SPLIT_DEPTH = 2;
    // Where a reading from the top cuts the picture, as shares of its height.
    static constexpr std::array<double, 2> TOP_PARTS{0.40, 0.55};

private:
    void init();
    Words read(const QImage &image, int depth, const Enough &enough = {}, const Choose &choose = {});

    EngineFactory m_factory;
    std::unique_ptr<OcrEngine> m_engine;
    std::atomic<int> m_ok{-1}; // -1 not tried, 0 unavailable, 1 works
    std::atomic<int> m_passes{0};
    std::optional<QString> m_missing; // written once, before m_ok leaves -1
};

} // namespace velmora::screen
