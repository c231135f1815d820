#include "app/application.h"

#include "core/guard.h"

namespace velmora::app {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        guard::log_uncaught(std::current_exception());
        return false;
    }
}

} // namespace velmora::app
