#pragma once
// Helpers of the window tests: catching the addresses handed to the desktop and the log lines
// of one logger.
#include <QObject>
#include <QStringList>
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

// Collects the messages of one logging category, at warning level and above or at every level,
// for its lifetime.
class LogCapture {
public:
    explicit LogCapture(const char *category, bool all_levels = false);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QStringList lines;
};

} // namespace velmora::uitest
