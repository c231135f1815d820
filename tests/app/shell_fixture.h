#pragma once
// The parts a shell test stands on: a private home, the log's records, a fake desktop put in
// place, a settings store whose receiver listens on a port of its own, and the shell over them.
#include "app/shell.h"

#include "core/djsoft.h"
#include "core/settings.h"
#include "log_capture.h"
#include "platform/fakelayer.h"
#include "platform/sysutil.h"
#include "test_env.h"

#include <QApplication>

#include <memory>

namespace velmora::test {

struct ShellParts {
    void make_store() {
        store = std::make_unique<settings::Settings>(home.data_home() + QStringLiteral("/settings.json"));
        store->set(QStringLiteral("broadcast_port"), 0);
    }
    void make_shell() { shell = std::make_unique<app::Shell>(*qApp, *store, app::Shell::Options{}); }
    void drop_shell() {
        shell.reset();
        djsoft::set_current(djsoft::TRAKTOR);
    }

    TempHome home;
    LogCapture log;
    sysutil::FakeLayer fake;
    sysutil::ScopedLayer layer{fake};
    std::unique_ptr<settings::Settings> store;
    std::unique_ptr<app::Shell> shell;
};

} // namespace velmora::test
