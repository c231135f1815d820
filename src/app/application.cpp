#include "app/application.h"

#include "core/guard.h"
#include "core/log.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora::app {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        core::guard::log_uncaught(std::current_exception());
        return false;
    }
}

QTranslator *load_qt_hebrew(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Hebrew, QLocale::Israel), QStringLiteral("qtbase"), QStringLiteral("_"),
                          dir)) {
        qCWarning(core::log::lcVelmora, "Qt's Hebrew texts are missing in %s", qUtf8Printable(dir));
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace velmora::app
