/*
 * Keeps the event loop alive when a handler throws, and gives Qt's own texts in Hebrew.
 * Translation works in two layers: Qt's installed qtbase file, and a small built-in table for
 * texts that file lacks. Loading needs an existing application object, which owns both layers.
 */
#include "app/application.h"

#include "core/guard.h"
#include "core/log.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <utility>

namespace velmora::app {

// Qt keeps the reference to argc, so the caller's variable must outlive this object.
Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        core::guard::log_uncaught(std::current_exception());
        return false;
    }
}

namespace {

// The type names of Qt's file model that its Hebrew translation lacks: the pickers' type column
// would say "Folder".
class HebrewGaps : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No file is loaded here, so the inherited answer would be true.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !source)
            return {};
        static const std::pair<const char *, const char *> TEXTS[] = {
            {"Folder", "תיקייה"}, {"Drive", "כונן"}, {"Shortcut", "קיצור דרך"}, {"Unknown", "לא ידוע"}};
        for (const auto &[english, hebrew] : TEXTS)
            if (qstrcmp(source, english) == 0)
                return QString::fromUtf8(hebrew);
        // A null string sends Qt on to the next translator; this one, installed last, is asked
        // first.
        return {};
    }
};

} // namespace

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
    // Goes with the translator it mends (a translator leaves the application when deleted).
    QCoreApplication::installTranslator(new HebrewGaps(translator));
    return translator;
}

} // namespace velmora::app
