#include "common/manifest/fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace manifest {

Fetcher::Fetcher(QObject* parent, std::chrono::milliseconds transferTimeout)
    : m_network(new QNetworkAccessManager(parent))
{
    // A request aborted by the time-out finishes like any failed one.
    m_network->setTransferTimeout(transferTimeout);
}

QNetworkReply* Fetcher::get(const QUrl& address, Handler handler) const
{
    QNetworkReply* reply = m_network->get(QNetworkRequest(address));
    QObject::connect(reply, &QNetworkReply::finished, m_network, [reply, handler = std::move(handler)] {
        reply->deleteLater();
        // A reply aborted by the time-out is closed and has nothing to read.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        handler(body, reply->error() == QNetworkReply::NoError);
    });
    return reply;
}

} // namespace manifest
