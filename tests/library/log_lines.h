/*
 * Swaps in a Qt message handler for the object's life and restores the previous one after. The
 * handler and its list are shared by the whole process, so a second object alive at the same time
 * would empty the first one's lines.
 */
#pragma once
// The library's warnings and worse, kept while a LibraryLog lives.
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace velmora::library::testing {

class LibraryLog {
public:
    LibraryLog() {
        QMutexLocker l(&mutex());
        lines().clear();
        m_old = qInstallMessageHandler(keep);
    }
    ~LibraryLog() { qInstallMessageHandler(m_old); }
    LibraryLog(const LibraryLog &) = delete;
    LibraryLog &operator=(const LibraryLog &) = delete;

    QStringList taken() const {
        QMutexLocker l(&mutex());
        return lines();
    }

private:
    static QMutex &mutex() {
        static QMutex m;
        return m;
    }
    static QStringList &lines() {
        static QStringList l;
        return l;
    }
    // Messages can come from several threads, hence the lock. Nothing is passed on to the previous
    // handler.
    static void keep(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
        if (type == QtDebugMsg || type == QtInfoMsg || qstrcmp(ctx.category, "velmora.library") != 0)
            return;
        QMutexLocker l(&mutex());
        lines().append(msg);
    }
    QtMessageHandler m_old;
};

} // namespace velmora::library::testing
