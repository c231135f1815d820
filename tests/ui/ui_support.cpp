/*
 * While a LogCapture lives, Qt's messages pass through handler, which keeps those of the wanted
 * category and level and forwards the rest to the handler installed before. The state is shared by
 * the whole process, so it serves one capture at a time.
 */
#include "ui_support.h"

#include <QMutex>

namespace velmora::uitest {

namespace {
QMutex mutex;
LogCapture *active = nullptr;
// Only the pointer is kept, so the category's text must outlive the capture.
const char *wanted = nullptr;
bool allLevels = false;
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    {
        QMutexLocker lock(&mutex);
        if (active && ctx.category && qstrcmp(ctx.category, wanted) == 0 &&
            (allLevels || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)) {
            active->lines << msg;
            return;
        }
    }
    // Runs after the lock's block has ended: QMutex is not recursive, and a message logged from in
    // there would wait on itself.
    if (previous)
        previous(type, ctx, msg);
}
} // namespace

LogCapture::LogCapture(const char *category, bool all_levels) {
    QMutexLocker lock(&mutex);
    active = this;
    wanted = category;
    allLevels = all_levels;
    previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture() {
    QMutexLocker lock(&mutex);
    active = nullptr;
    qInstallMessageHandler(previous);
}

} // namespace velmora::uitest
