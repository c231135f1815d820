#include "screen/capture.h"

#include "core/djsoft.h"
#include "core/guard.h"
#include "platform/layer.h"
#include "screen/viewlog.h"

namespace velmora::traktor_view {

std::optional<ScreenShot> capture(sysutil::Layer &layer) {
    try {
        // The permission is asked without the system's prompt; a layer without the check grants it.
        if (layer.offers("can_read_screen") && !layer.can_read_screen(false))
            return std::nullopt;
        if (!layer.offers("traktor_window") || !layer.offers("visible_rect") || !layer.offers("grab_screen") ||
            !layer.offers("ui_scale"))
            return std::nullopt;
        const std::optional<sysutil::Rect> window = layer.traktor_window();
        if (!window)
            return std::nullopt;
        const std::optional<sysutil::Rect> visible = layer.visible_rect(*window);
        if (!visible)
            return std::nullopt;
        const sysutil::Rect rect = *visible;

        QImage picture;
        const djsoft::DJApp &program = djsoft::current();
        const bool always = layer.offers("GRAB_WINDOW_ALWAYS") && layer.GRAB_WINDOW_ALWAYS();
        if (layer.offers("grab_window") && (program == djsoft::REKORDBOX || program == djsoft::VIRTUALDJ || always)) {
            const std::optional<QImage> own = layer.grab_window(window, rect);
            if (own && !own->isNull()) {
                picture = *own;
                qCInfo(lcVelmora, "window-only capture %dx%d", picture.width(), picture.height());
            } else {
                qCInfo(lcVelmora, "window-only capture unavailable; using the screen");
            }
        }
        if (picture.isNull())
            picture = layer.grab_screen(rect);
        if (picture.isNull())
            return std::nullopt;

        const double ppc = static_cast<double>(picture.width()) / std::max(1, rect.right - rect.left);
        const double ui = layer.ui_scale(*window, ppc);
        return ScreenShot{picture, Rect{rect.left, rect.top, rect.right, rect.bottom}, ui, ppc};
    } catch (...) {
        const guard::Failure f = guard::describe(std::current_exception());
        qCCritical(lcVelmora, "traktor capture: %s", qUtf8Printable(f.text()));
        return std::nullopt;
    }
}

std::optional<ScreenShot> capture() { return capture(sysutil::layer()); }

} // namespace velmora::traktor_view
