#pragma once
// The program's application object: a failure that escapes an event handler is logged as
// "Uncaught" and the event loop goes on.
#include <QApplication>

namespace velmora::app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace velmora::app
