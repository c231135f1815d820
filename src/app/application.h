#pragma once
// The program's application object: a failure that escapes an event handler is logged as
// "Uncaught" and the event loop goes on.
#include <QApplication>

class QTranslator;

namespace velmora::app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Installs Qt's own texts in Hebrew (the file and folder pickers, the standard buttons) from the
// translations installed with Qt; the translator, or none (logged) when they are missing.
QTranslator *load_qt_hebrew(QCoreApplication &app);

} // namespace velmora::app
