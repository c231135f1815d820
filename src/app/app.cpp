#include "app/app.h"

#include "app/application.h"
#include "app/startup.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"

#include <stdexcept>

namespace velmora::app {

int shell_main(int argc, char **argv) {
    const QString data = paths::data_dir();
    if (data.isEmpty())
        throw std::runtime_error("the data folder cannot be created");
    log::open(data + QStringLiteral("/log.txt"));
    guard::install_terminate_handler();

    Application application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    settings::Settings store;
    qCInfo(log::lcVelmora, "started");

    startup::started = true;
    const int code = application.exec();
    log::shutdown();
    return code;
}

int run(int argc, char **argv) {
    return startup::run([&] { return shell_main(argc, argv); });
}

} // namespace velmora::app
