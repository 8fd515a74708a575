#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 for tests: answers GET requests from a table of
// paths (404 with an empty body, or the fallback body, otherwise), one request per
// connection, and records every requested path in order. With a certificate and key it
// speaks HTTPS.

#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpServer;
class QTcpSocket;

class HttpTestServer : public QObject {
    Q_OBJECT

public:
    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    bool listen();
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);

    // "http://127.0.0.1:PORT" + path (or "https://...").
    QString url(const QString& path) const;

    void serve(const QString& path, const QByteArray& body, int status = 200);
    // Served with status 200 for every path not in the table.
    void serveEverywhere(const QByteArray& body) { m_fallback = Response{200, body}; }
    // Requests for path are read and recorded but never answered: the connection stays open
    // until the client gives up.
    void stall(const QString& path) { m_responses.insert(path, Response{0, {}, false}); }

    QStringList requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // An address on 127.0.0.1 where nobody listens, so connecting is refused.
    static QString refusedUrl(const QString& path);

signals:
    void requested(const QString& path);

private:
    struct Response {
        int status = 404;
        QByteArray body;
        bool answered = true;
    };

    bool start(std::unique_ptr<QTcpServer> server, const char* scheme);
    void accept();
    void answer(QTcpSocket* socket, const QByteArray& head);

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme;
    QHash<QString, Response> m_responses;
    Response m_fallback;
    QStringList m_requests;
};
