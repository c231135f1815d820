// Runs the start-up guard around a main that behaves as the first argument says:
//   before      fails before the event loop
//   after       runs the event loop, then fails
//   event       an event handler fails inside the loop; the loop goes on and ends normally
//   thread      a thread nobody guarded fails
//   normal      returns 0
//   autostart   brings the login entry in line with "on" and returns 0
// Further arguments (such as --autostart) stay on the command line for the guard to see.
#include "app/application.h"
#include "app/autostart.h"
#include "app/startup.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/paths.h"

#include <QEvent>
#include <QTimer>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

class Throwing : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw std::logic_error("handler failed");
        return QObject::event(e);
    }
};

int probe_main(int argc, char **argv) {
    using namespace velmora;
    const char *mode = argc > 1 ? argv[1] : "normal";
    core::log::open(core::paths::data_dir() + QStringLiteral("/log.txt"));
    core::guard::install_terminate_handler();
    if (std::strcmp(mode, "before") == 0)
        throw std::runtime_error("shell could not load /home/someone/secret/file.mp3");
    if (std::strcmp(mode, "autostart") == 0) {
        app::autostart::apply(true);
        return 0;
    }
    app::Application application(argc, argv);
    Throwing target;
    app::startup::started = true;
    if (std::strcmp(mode, "event") == 0) {
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTimer::singleShot(50, &application, [] { QCoreApplication::exit(0); });
    } else if (std::strcmp(mode, "thread") == 0) {
        std::thread([] { throw std::runtime_error("worker failed"); }).detach();
        QTimer::singleShot(5000, &application, [] { QCoreApplication::exit(0); });
    } else {
        QTimer::singleShot(0, &application, [] { QCoreApplication::exit(0); });
    }
    const int code = application.exec();
    if (std::strcmp(mode, "after") == 0)
        throw std::runtime_error("closing failed");
    return code;
}

} // namespace

int main(int argc, char **argv) {
    return velmora::app::startup::run([&] { return probe_main(argc, argv); });
}
