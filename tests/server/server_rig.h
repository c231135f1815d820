#pragma once
// What the server area's tests share: the local server standing in for the maker's, and a
// release signing key made at test time.
#include "http_server.h"
#include "core/log.h"
#include "server/server.h"
#include "server/updater.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <sodium.h>

namespace velmora::servertest {

// The maker's server on 127.0.0.1 for one test; the client is pointed at it.
struct LocalServer {
    test::HttpServer http;
    server::ScopedBase base{http.url().toString() + QStringLiteral("/")};
};

// The log records written while it lives ("LEVEL logger: message").
class LogLines {
public:
    LogLines() {
        core::log::install();
        m_id = core::log::add_sink([this](QtMsgType type, const char *logger, const QString &message) {
            static const char *const names[] = {"DEBUG", "WARNING", "ERROR", "CRITICAL", "INFO"};
            QMutexLocker lock(&m_lock);
            m_lines << QString::fromLatin1(names[type]) + QLatin1Char(' ') + QString::fromLatin1(logger) +
                           QStringLiteral(": ") + message;
        });
    }
    ~LogLines() { core::log::remove_sink(m_id); }
    QStringList lines() const {
        QMutexLocker lock(&m_lock);
        return m_lines;
    }
    QStringList matching(const QString &part) const { return lines().filter(part); }

private:
    mutable QMutex m_lock;
    QStringList m_lines;
    int m_id = 0;
};

// A fresh Ed25519 key pair, trusted by the updater for the signing key's lifetime.
class SigningKey {
public:
    explicit SigningKey(const QString &label = QStringLiteral("test-label-17chr"))
        : m_label(label), m_trust(make(label, m_public, m_secret)) {}

    // A release record for data, signed for platform (the record may then be spoiled by a test).
    QJsonObject release(const QString &version, const QByteArray &data, const QString &platform) const {
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
        return QJsonObject{{QStringLiteral("version"), version},
                           {QStringLiteral("notes"), QStringLiteral("שיפורים")},
                           {QStringLiteral("url"), QStringLiteral("https://example.invalid/get")},
                           {QStringLiteral("sha256"), digest},
                           {QStringLiteral("size"), double(data.size())},
                           {QStringLiteral("sig"),
                            sign(server::updater::signed_text(m_label, version, platform, digest, data.size()))}};
    }
    QString sign(const QByteArray &text) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(text.constData()),
                             quint64(text.size()), m_secret);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sig), sizeof sig).toBase64());
    }

private:
    static server::updater::Trust make(const QString &label, unsigned char *pub, unsigned char *sec) {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium");
        crypto_sign_keypair(pub, sec);
        return {
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pub), crypto_sign_PUBLICKEYBYTES).toBase64()),
            label};
    }
    QString m_label;
    unsigned char m_public[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_secret[crypto_sign_SECRETKEYBYTES];
    server::updater::ScopedTrust m_trust;
};

} // namespace velmora::servertest
