#pragma once
// GET requests for the update check and the updater: every request times out after a
// stretch without data, and every reply goes to the handler given with its request, so a
// late reply can never be taken for the answer to another one.

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace manifest {

class Fetcher {
public:
    // body is empty when the request failed or was aborted by the time-out; succeeded
    // tells whether the reply reported no error.
    using Handler = std::function<void(const QByteArray& body, bool succeeded)>;

    // The requests and their replies live under parent.
    Fetcher(QObject* parent, std::chrono::milliseconds transferTimeout);

    // The returned reply lives until its handler has run; connect to its progress only.
    QNetworkReply* get(const QUrl& address, Handler handler) const;

private:
    QNetworkAccessManager* m_network;
};

} // namespace manifest
