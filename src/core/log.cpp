#include "core/log.h"

#include "core/fileio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::core::log {

Q_LOGGING_CATEGORY(lcVelmora, "velmora")

namespace {

QMutex g_mutex;
QFile *g_file = nullptr; // guarded by g_mutex
QString g_path;          // its name (a file opened by its descriptor keeps none), guarded by g_mutex
bool g_installed = false;

struct SinkList {
    std::vector<std::pair<int, Sink>> sinks;
    int next = 1;
};
QMutex g_sink_mutex;
std::shared_ptr<const SinkList> g_sinks = std::make_shared<SinkList>(); // replaced whole under g_sink_mutex
thread_local bool t_in_sink = false;

void tell_sinks(QtMsgType type, const char *logger, const QString &message) {
    if (t_in_sink)
        return;
    std::shared_ptr<const SinkList> list;
    {
        QMutexLocker lock(&g_sink_mutex);
        list = g_sinks;
    }
    if (list->sinks.empty())
        return;
    t_in_sink = true;
    for (const auto &[id, sink] : list->sinks) {
        try {
            sink(type, logger, message);
        } catch (...) {
            // A listener's failure never stops the record or the program.
        }
    }
    t_in_sink = false;
}

const char *level_name(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARNING";
    case QtCriticalMsg: return "ERROR";
    case QtFatalMsg: return "CRITICAL";
    }
    return "INFO";
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtDebugMsg)
        return; // the log runs at level INFO
    const char *logger = context.category ? context.category : "default";
    const QByteArray line =
        (format_record(QDateTime::currentDateTime(), type, logger, message) + QLatin1Char('\n')).toUtf8();
    {
        QMutexLocker lock(&g_mutex);
        if (g_file) {
            g_file->write(line);
            g_file->flush();
        } else {
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
        }
    }
    tell_sinks(type, qstrcmp(logger, "default") == 0 ? "qt" : logger, message);
    if (type == QtFatalMsg) {
        shutdown();
        std::abort();
    }
}

} // namespace

QString format_record(const QDateTime &when, QtMsgType type, const char *logger, const QString &message) {
    // Records without a category of their own come from Qt or a library inside it.
    const QLatin1String name(qstrcmp(logger, "default") == 0 ? "qt" : logger);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QLatin1Char(' ') +
           QLatin1String(level_name(type)) + QLatin1Char(' ') + name + QLatin1String(": ") + message;
}

void install() {
    QMutexLocker lock(&g_mutex);
    if (!g_installed) {
        qInstallMessageHandler(handler);
        g_installed = true;
    }
}

bool open(const QString &path) {
    install();
    core::fileio::make_private_dir(QFileInfo(path).absolutePath());
    // The log names songs and folders: readable by its owner alone, as the settings file is. It
    // is ours, never a file elsewhere that a link at its name points to.
    auto *file = new QFile(path);
    if (!core::fileio::open_private(*file, QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        return false;
    }
    struct stat st;
    if (::fstat(file->handle(), &st) == 0 && st.st_nlink == 1)
        ::fchmod(file->handle(), 0600);
    QMutexLocker lock(&g_mutex);
    if (g_file) {
        g_file->close();
        delete g_file;
    }
    g_file = file;
    g_path = path;
    return true;
}

void shutdown() {
    QMutexLocker lock(&g_mutex);
    if (g_file) {
        g_file->flush();
        g_file->close();
        delete g_file;
        g_file = nullptr;
        g_path.clear();
    }
    std::fflush(stderr);
}

int add_sink(Sink sink) {
    QMutexLocker lock(&g_sink_mutex);
    auto list = std::make_shared<SinkList>(*g_sinks);
    const int id = list->next++;
    list->sinks.emplace_back(id, std::move(sink));
    g_sinks = std::move(list);
    return id;
}

void remove_sink(int id) {
    QMutexLocker lock(&g_sink_mutex);
    auto list = std::make_shared<SinkList>(*g_sinks);
    std::erase_if(list->sinks, [id](const auto &s) { return s.first == id; });
    g_sinks = std::move(list);
}

QString file_path() {
    QMutexLocker lock(&g_mutex);
    return g_path;
}

} // namespace velmora::core::log
