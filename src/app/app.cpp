#include "app/app.h"

#include <QApplication>

namespace velmora::app {

int run(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return app.exec();
}

} // namespace velmora::app
