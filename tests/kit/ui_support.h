#pragma once
// Helpers of the window tests: catching the addresses handed to the desktop.
#include <QObject>
#include <QUrl>

namespace velmora::uitest {

// Receives the addresses QDesktopServices would hand to the system (install with
// QDesktopServices::setUrlHandler(scheme, &sink, "open")).
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace velmora::uitest
