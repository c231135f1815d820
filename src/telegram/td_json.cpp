#include "telegram/td_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <dlfcn.h>

namespace velmora::telegram::tdjson {

Q_LOGGING_CATEGORY(lcTd, "velmora.telegram")

namespace {

#ifndef VELMORA_TDJSON_DEFAULT
#define VELMORA_TDJSON_DEFAULT ""
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

const char *const FILE_NAME = "libtdjson.so";

QString in(const QString &where) {
    if (where.isEmpty())
        return {};
    const QFileInfo info(where);
    if (info.isDir()) {
        const QString f = QDir(where).filePath(QString::fromLatin1(FILE_NAME));
        return QFileInfo::exists(f) ? f : QString();
    }
    return info.exists() ? info.absoluteFilePath() : QString();
}

class Library final : public TdJson {
public:
    using Create = int (*)();
    using Send = void (*)(int, const char *);
    using Receive = const char *(*)(double);
    using Execute = const char *(*)(const char *);

    Library(void *handle, Create c, Send s, Receive r, Execute e)
        : m_handle(handle), m_create(c), m_send(s), m_receive(r), m_execute(e) {}
    // The library stays loaded for the rest of the run: TDLib keeps threads and static state that
    // must not lose their code under them.
    ~Library() override { (void)m_handle; }

    int create_client_id() override { return m_create(); }
    void send(int client_id, const QByteArray &request) override { m_send(client_id, request.constData()); }
    QByteArray receive(double timeout) override {
        const char *answer = m_receive(timeout);
        return answer ? QByteArray(answer) : QByteArray();
    }
    QByteArray execute(const QByteArray &request) override {
        const char *answer = m_execute(request.constData());
        return answer ? QByteArray(answer) : QByteArray();
    }

private:
    void *m_handle;
    Create m_create;
    Send m_send;
    Receive m_receive;
    Execute m_execute;
};

} // namespace

QString library_path() {
    const QString env = qEnvironmentVariable("VELMORA_TDJSON");
    for (const QString &where :
         {env, QCoreApplication::applicationDirPath(), QString::fromUtf8(VELMORA_TDJSON_DEFAULT)})
        if (const QString f = in(where); !f.isEmpty())
            return f;
    return {};
}

std::unique_ptr<TdJson> load(QString *why) {
    const QString path = library_path();
    if (path.isEmpty()) {
        if (why)
            *why = QStringLiteral("libtdjson not found");
        return nullptr;
    }
    // The prebuilt library carries its own OpenSSL and exports every symbol of it. Loaded the
    // ordinary way, its calls bind to the system's libcrypto where the process already has one
    // (Tesseract brings it through libcurl), and TDLib then runs half on a foreign OpenSSL (its
    // random generator aborts). DEEPBIND makes the library use its own symbols first. The
    // address sanitizer refuses DEEPBIND; sanitized builds load it plainly (tests only).
    int flags = RTLD_NOW | RTLD_LOCAL;
    if (!SANITIZED)
        flags |= RTLD_DEEPBIND;
    void *handle = dlopen(QFile::encodeName(path).constData(), flags);
    if (!handle) {
        if (why)
            *why = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    auto c = reinterpret_cast<Library::Create>(dlsym(handle, "td_create_client_id"));
    auto s = reinterpret_cast<Library::Send>(dlsym(handle, "td_send"));
    auto r = reinterpret_cast<Library::Receive>(dlsym(handle, "td_receive"));
    auto e = reinterpret_cast<Library::Execute>(dlsym(handle, "td_execute"));
    if (!c || !s || !r || !e) {
        if (why)
            *why = QStringLiteral("libtdjson lacks its JSON functions");
        dlclose(handle);
        return nullptr;
    }
    // TDLib logs to standard error by default; only its errors matter here.
    e(R"({"@type":"setLogVerbosityLevel","new_verbosity_level":1})");
    qCInfo(lcTd, "telegram library loaded from %s", qUtf8Printable(path));
    return std::make_unique<Library>(handle, c, s, r, e);
}

} // namespace velmora::telegram::tdjson
