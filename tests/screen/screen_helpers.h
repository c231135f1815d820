#pragma once
// Small helpers shared by the screen reader's tests.
#include "core/djsoft.h"
#include "screen/ocr.h"
#include "screen/traktor_view.h"

#include <QImage>
#include <QPainter>

#include <chrono>
#include <functional>
#include <ostream>
#include <mutex>
#include <thread>

namespace velmora::traktor_view {
inline void PrintTo(const Point &p, std::ostream *os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const DeckMap &m, std::ostream *os) { *os << m.toString().toStdString(); }
} // namespace velmora::traktor_view

namespace velmora::test {

using traktor_view::WordBox;

inline WordBox word(const char *text, int x, int y, int w = 40, int h = 12) {
    return WordBox{QString::fromUtf8(text), x, y, w, h};
}

// Sets the DJ program in use for a scope.
class ScopedProgram {
public:
    explicit ScopedProgram(const djsoft::DJApp &app) : m_old(djsoft::current()) { djsoft::set_current(app); }
    ~ScopedProgram() { djsoft::set_current(m_old); }
    ScopedProgram(const ScopedProgram &) = delete;
    ScopedProgram &operator=(const ScopedProgram &) = delete;

private:
    const djsoft::DJApp &m_old;
};

// An engine that answers what the test tells it to, optionally slowly or with a failure.
class ScriptedEngine : public traktor_view::OcrEngine {
public:
    std::function<traktor_view::Recognition(const QImage &)> answer;
    std::chrono::milliseconds delay{0};
    int calls = 0;
    traktor_view::Recognition recognize(const QImage &image) override {
        ++calls;
        if (delay.count())
            std::this_thread::sleep_for(delay);
        return answer ? answer(image) : traktor_view::Recognition{};
    }
};

inline traktor_view::Recognition oneLine(traktor_view::Words words) {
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

// Records the log records written while it lives (and still lets them through).
class LogCapture {
public:
    LogCapture() {
        std::lock_guard g(mutex());
        active() = this;
        m_old = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() {
        std::lock_guard g(mutex());
        qInstallMessageHandler(m_old);
        active() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const {
        std::lock_guard g(mutex());
        return m_lines;
    }
    bool contains(const QString &part) const {
        const QStringList all = lines();
        return std::any_of(all.begin(), all.end(), [&](const QString &l) { return l.contains(part); });
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
        QtMessageHandler old = nullptr;
        {
            std::lock_guard g(mutex());
            if (active()) {
                active()->m_lines << msg;
                old = active()->m_old;
            }
        }
        if (old)
            old(type, ctx, msg);
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static LogCapture *&active() {
        static LogCapture *a = nullptr;
        return a;
    }
    QtMessageHandler m_old = nullptr;
    QStringList m_lines;
};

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
