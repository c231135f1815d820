#pragma once
// The two small objects that carry notices from worker threads to the GUI thread, and the tray
// icon's picture.
//
// Both objects are made on the GUI thread, so their receivers (connected with Qt's automatic
// kind) run there whatever thread emits: the library's scan thread and the server check never
// call window code directly.
#include <QIcon>
#include <QObject>
#include <QVariantMap>

namespace velmora::app {

// The music library's content changed.
class LibSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
    // A refresh of the DJ programs' libraries ended (whether or not anything changed).
    void refreshed();
    // A scan of the drives ended and the library was rebuilt from it.
    void scanned();
};

// The result of a check against the maker's server: "latest" (or "error") and "manual".
class ServerSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void checked(const QVariantMap &result);
};

// The record-with-heart icon of the tray.
QIcon make_icon();

} // namespace velmora::app
