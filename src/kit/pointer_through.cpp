#include "kit/pointer_through.h"

#include <QApplication>
#include <QWindow>

namespace velmora::kit {

PointerThrough::PointerThrough() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QWindow *handle = w->windowHandle();
        if (!w->isVisible() || !handle || handle->flags().testFlag(Qt::WindowTransparentForInput))
            continue;
        // The window's own flag, not the widget's: a widget given new flags is hidden and made
        // anew.
        handle->setFlag(Qt::WindowTransparentForInput, true);
        m_windows.emplace_back(w);
    }
}

PointerThrough::~PointerThrough() {
    for (const QPointer<QWidget> &w : m_windows)
        if (w && w->windowHandle())
            w->windowHandle()->setFlag(Qt::WindowTransparentForInput, false);
}

} // namespace velmora::kit
