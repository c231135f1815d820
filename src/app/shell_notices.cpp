#include "app/shell_notices.h"

#include "app/shell.h"
#include "core/log.h"
#include "loader/toast.h"
#include "ui/searchpopup.h"

namespace velmora::app {

Notices::Notices(ui::SearchPopup &popup, loader::Toast &toast) : m_popup(popup), m_toast(toast) {
    m_queue_timer.setSingleShot(true);
    connect(&m_queue_timer, &QTimer::timeout, this, core::guard::guarded([this] { show_next(); }));
}

void Notices::notify(const QString &text) {
    qCInfo(core::log::lcVelmora, "notify: %s", qUtf8Printable(text));
    if (m_batch > 0 || m_queue_timer.isActive()) {
        m_queue << text;
        return;
    }
    show_now(text);
}

void Notices::begin_batch() { ++m_batch; }

void Notices::end_batch() {
    --m_batch;
    if (m_batch == 0 && !m_queue_timer.isActive())
        show_next();
}

void Notices::show_now(const QString &text) {
    // Notices are Hebrew sentences, also those that open with a Latin name: shown with the
    // right-to-left mark in front, they read from the right.
    const QString shown = text.startsWith(QChar(0x200F)) ? text : QChar(0x200F) + text;
    if (m_popup.isVisible())
        m_popup.show_message(shown);
    else
        m_toast.show_text(shown);
}

void Notices::show_next() {
    if (m_queue.isEmpty())
        return;
    show_now(m_queue.takeFirst());
    // The next waits until this one had its full time on screen.
    if (!m_queue.isEmpty())
        m_queue_timer.start(m_popup.isVisible() ? 4000 : 4500);
}

} // namespace velmora::app
