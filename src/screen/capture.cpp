#include "screen/capture.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "platform/sysutil.h"
#include "screen/viewlog.h"

#include <QPainter>

#include <cmath>

namespace velmora::screen {

std::optional<ScreenShot> capture() { return capture(core::djsoft::current()); }

std::optional<ScreenShot> capture(const core::djsoft::DJApp &program) {
    try {
        // The permission is asked without the system's prompt.
        if (!platform::can_read_screen(false))
            return std::nullopt;
        const std::optional<platform::Rect> window = platform::traktor_window(program);
        if (!window)
            return std::nullopt;
        // The window's own pixels cover the whole window, wherever it lies; a picture of the
        // screen covers only the part one display shows.
        std::optional<platform::Rect> part = platform::capture_rect(*window);
        if (!part)
            return std::nullopt;
        platform::Rect rect = *part;

        QImage picture;
        if (program == core::djsoft::REKORDBOX || program == core::djsoft::VIRTUALDJ ||
            platform::GRAB_WINDOW_ALWAYS()) {
            const std::optional<QImage> own = platform::grab_window(window, rect);
            if (own && !own->isNull()) {
                picture = *own;
                qCInfo(lcVelmora, "window-only capture %dx%d", picture.width(), picture.height());
            } else {
                qCInfo(lcVelmora, "window-only capture unavailable; using the screen");
            }
        }
        if (picture.isNull()) {
            part = platform::visible_rect(*window);
            if (!part)
                return std::nullopt;
            rect = *part;
            // The screen shows this program's windows over the DJ program's, and they would be
            // read as its own: they leave the screen for the picture.
            picture = platform::grab_screen_clear(rect);
            // A part of the window (the rest off the screen's edge, or on another monitor) goes
            // where it lies in a picture of the whole window, the rest of it blank: the readers
            // tell a deck by the half of the window it stands in, and the part's own halves are
            // not the window's.
            if (!picture.isNull() && !(rect == *window)) {
                const double px = static_cast<double>(picture.width()) / std::max(1, rect.right - rect.left);
                QImage whole(int(std::lround(window->width() * px)), int(std::lround(window->height() * px)),
                             picture.format());
                whole.fill(Qt::black);
                QPainter paint(&whole);
                paint.drawImage(QPoint(int(std::lround((rect.left - window->left) * px)),
                                       int(std::lround((rect.top - window->top) * px))),
                                picture);
                paint.end();
                picture = std::move(whole);
                rect = *window;
            }
        }
        if (picture.isNull())
            return std::nullopt;

        const double ppc = static_cast<double>(picture.width()) / std::max(1, rect.right - rect.left);
        const double ui = platform::ui_scale(*window, ppc);
        return ScreenShot{picture, Rect{rect.left, rect.top, rect.right, rect.bottom}, ui, ppc};
    } catch (...) {
        const core::guard::Failure f = core::guard::describe(std::current_exception());
        qCCritical(lcVelmora, "traktor capture: %s", qUtf8Printable(f.text()));
        return std::nullopt;
    }
}

} // namespace velmora::screen
