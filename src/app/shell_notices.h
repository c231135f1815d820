#pragma once
// The one route for short notices to the DJ: the search window's status line while it shows,
// else the toast. Every notice is logged ("notify: …"). The notices of one activation are queued
// and shown one after another, each with its full time on screen. GUI thread only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace velmora::ui {
class SearchPopup;
}
namespace velmora::loader {
class Toast;
}

namespace velmora::app {

class Notices : public QObject {
    Q_OBJECT
public:
    Notices(ui::SearchPopup &popup, loader::Toast &toast);

    void notify(const QString &text);
    // Between these two, notices wait in the queue; the end shows the first of them.
    void begin_batch();
    void end_batch();

private:
    void show_now(const QString &text);
    void show_next();

    ui::SearchPopup &m_popup;
    loader::Toast &m_toast;
    int m_batch = 0;
    QStringList m_queue;
    QTimer m_queue_timer;
};

} // namespace velmora::app
