/*
 * Runs a small HTTPS server on the loopback address for update tests and makes Ed25519 keys that
 * sign test data. The constructor generates a certificate, keeps it and gives it to the TLS server
 * with its private key; clientConfiguration() passes the same certificate to clients as their CA,
 * so server and client settings must come from one instance. Accepted sockets feed answer(), which
 * collects the request and replies from the body and stall tables. The tables are read once the
 * request headers are complete, so a test can change them between requests.
 */
#include "UpdateFeedServer.h"

#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// BIO_get_mem_data only lends a pointer into the BIO's own buffer. The bytes are copied here, so
// they outlive the BIO the caller frees.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// A self-signed certificate for 127.0.0.1 and its private key, both PEM.
std::pair<QByteArray, QByteArray> makeCertificate()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509 *certificate = X509_new();
    // X.509 counts versions from zero: 2 means v3, the version that allows the extensions added
    // below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Offsets in seconds from now: valid since a minute ago, so it is already valid at the first
    // handshake, and for one hour ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(certificate, name);
    // The alternative name lists the address as an IP entry, where host name checks look for it.
    // CA:TRUE lets the same certificate act as the trust anchor in clientConfiguration().
    for (const auto &[nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, nullptr, nid, value);
        // X509_add_ext stores a copy, so the extension made here still has to be freed; -1 appends
        // it.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    X509_sign(certificate, key, EVP_sha256());
    BIO *certificateBio = BIO_new(BIO_s_mem());
    BIO *keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateBio, certificate);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::pair<QByteArray, QByteArray> pem{bioBytes(certificateBio), bioBytes(keyBio)};
    BIO_free(certificateBio);
    BIO_free(keyBio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace

UpdateFeedServer::UpdateFeedServer()
{
    const auto [certificatePem, keyPem] = makeCertificate();
    m_certificate = QSslCertificate(certificatePem, QSsl::Pem);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(QSslKey(keyPem, QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // returns null.
        while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
            ++m_connections;
            connect(socket, &QSslSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // Data decrypted before the connect above raised a readyRead nobody heard. A client
            // that has sent its whole request sends no more, so it would wait forever without this
            // call.
            if (socket->bytesAvailable() > 0)
                answer(socket);
        }
    });
    // Without a port argument the system picks a free one, which baseUrl() reads back.
    m_server.listen(QHostAddress::LocalHost);
}

QString UpdateFeedServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

QSslConfiguration UpdateFeedServer::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the default CA list instead of adding to it.
    configuration.setCaCertificates({m_certificate});
    return configuration;
}

void UpdateFeedServer::answer(QSslSocket *socket)
{
    // A request can arrive in pieces. The part read so far is kept as a property of the socket, so
    // it is separate for each connection and goes away with it.
    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    // "GET /feed HTTP/1.1" splits into three words and the second is the path. A line without a
    // second word gives an empty path.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    QByteArray response;
    if (m_stalls.contains(path)) {
        const qint64 sent = m_stalls.value(path);
        if (sent > 0) {
            const QByteArray body = m_bodies.value(path);
            // Content-Length names the whole body although less follows: with 1000 bytes and a
            // stall after 300, the client goes on waiting for 700.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(sent));
        }
        return;
    }
    if (m_bodies.contains(path)) {
        const QByteArray body = m_bodies.value(path);
        response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    socket->write(response);
    // Qt closes the socket only after the pending response is written; the disconnected signal
    // then deletes it.
    socket->disconnectFromHost();
}

TestSigningKey::TestSigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

TestSigningKey::~TestSigningKey()
{
    EVP_PKEY_free(m_key);
}

QByteArray TestSigningKey::publicKey() const
{
    QByteArray key(32, 0);
    // The size goes in as the room in the buffer and comes back as the length written. A raw
    // Ed25519 public key has 32 bytes, a signature 64.
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(key.data()), &size);
    return key;
}

QByteArray TestSigningKey::sign(const QByteArray &message) const
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the message is signed in one call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
    QByteArray signature(64, 0);
    size_t size = 64;
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
}
