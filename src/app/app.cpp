#include "app/app.h"

#include "app/application.h"
#include "app/autostart.h"
#include "app/shell.h"
#include "app/shell_server.h"
#include "app/startup.h"
#include "core/fileio.h"
#include "core/guard.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/sysutil.h"
#include "server/report.h"
#include "server/updater.h"
#include "kit/brand.h"
#include "kit/splash.h"

#include <QFile>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace velmora::app {

using core::log::lcVelmora;

bool is_update_switch(const QStringList &arguments) {
    return arguments.mid(1).contains(QStringLiteral("--updated"), Qt::CaseSensitive);
}

int shell_main(int argc, char **argv) {
    const QString data = core::paths::data_dir();
    if (data.isEmpty())
        throw std::runtime_error("the data folder cannot be created");
    core::log::open(data + QStringLiteral("/log.txt"));
    core::guard::install_terminate_handler();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool login = app::autostart::started_by_login(arguments);
    const bool updated = is_update_switch(arguments);
    const QString show_request = data + QStringLiteral("/show_request");

    // One copy at a time. A copy started right after an update gives the old one up to 20 s.
    bool running = platform::already_running();
    for (int i = 0; updated && running && i < 40; ++i) {
        QThread::msleep(500);
        running = platform::already_running();
    }
    if (running) {
        if (!login) {
            QFile marker(show_request);
            if (core::fileio::open_private(marker, QIODevice::WriteOnly | QIODevice::Truncate))
                marker.close();
        }
        qCInfo(lcVelmora, "another copy runs; asked it to show itself");
        core::log::shutdown();
        return 0;
    }
    QFile::remove(show_request);
    // Files an earlier version left open to other users (settings.json among them) are closed
    // before anything is read; what this version makes is private from the start.
    if (const int opened = core::fileio::tighten_tree(data))
        qCInfo(lcVelmora, "data folder: %d entries made private", opened);

    Application application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    application.setApplicationName(kit::APP_NAME);
    load_qt_hebrew(application);
    kit::install_font_fallbacks();
    platform::prepare_app(&application);
    core::settings::Settings store;
    app::autostart::apply(store.get(QStringLiteral("auto_start")).to_bool(true));
    // A start right after an update: the mark the install left, or the update switch.
    const std::optional<QString> done_ver = server::updater::just_updated(server::report::VERSION());
    const bool just_updated = updated || done_ver.has_value();
    QPointer<kit::Splash> splash;
    if (store.get(QStringLiteral("splash")).to_bool(true) && !login && !just_updated)
        splash = kit::show_splash();

    Shell shell(application, store, Shell::Options{.login = login});
    shell.server->splash_up = [&splash] { return kit::splash_up(splash); };
    shell.start();
    if (done_ver)
        shell.server->greet_update(*done_ver);

    app::startup::started = true;
    const int code = application.exec();
    shell.shut_down();
    core::log::shutdown();
    std::fflush(nullptr);
    // Ends at once: no worker thread is waited for. Files of our own are only ever replaced whole
    // (temporary file, then an atomic rename), so no file is left half written.
    ::_exit(code);
}

int run(int argc, char **argv) {
    return app::startup::run([&] { return shell_main(argc, argv); });
}

} // namespace velmora::app
