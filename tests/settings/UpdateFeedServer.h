#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

// An https server on 127.0.0.1 only, with a certificate made for the test, serving fixed
// bodies by path and counting connections. Clients trust it through clientConfiguration().
class UpdateFeedServer final : public QObject {
    Q_OBJECT
public:
    UpdateFeedServer();

    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] QSslConfiguration clientConfiguration() const;
    void serve(const QString &path, const QByteArray &body) { m_bodies.insert(path, body); }
    // Answers `path` with its headers and the first `bytes` of its body, then sends nothing more
    // and keeps the connection open (0: not even the headers), as a stalled server does.
    // A negative count answers in full again.
    void stallAfter(const QString &path, qint64 bytes)
    {
        if (bytes < 0)
            m_stalls.remove(path);
        else
            m_stalls.insert(path, bytes);
    }
    void remove(const QString &path) { m_bodies.remove(path); }
    [[nodiscard]] int connections() const { return m_connections; }

private:
    void answer(QSslSocket *socket);

    QSslServer m_server;
    QSslCertificate m_certificate;
    QHash<QString, QByteArray> m_bodies;
    QHash<QString, qint64> m_stalls;
    int m_connections = 0;
};

// An Ed25519 key pair made for the test.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey &) = delete;
    TestSigningKey &operator=(const TestSigningKey &) = delete;

    [[nodiscard]] QByteArray publicKey() const;
    [[nodiscard]] QByteArray sign(const QByteArray &message) const;

private:
    struct evp_pkey_st *m_key;
};
