// The TLS side of ZeltoConnectedService: its certificates as Qt Network
// reads and trusts them.

#include <QSslCertificate>
#include <QSslConfiguration>

#include "connected/session/ZeltoConnectedService.h"
#include "connected/session/system/ZeltoLinkedNetwork.h"

QList<QByteArray> ZeltoLinkedNetwork::pemCertificates(const QByteArray& pem)
{
    QList<QByteArray> certificates;
    for (const QSslCertificate& certificate : QSslCertificate::fromData(pem, QSsl::Pem))
        certificates.append(certificate.toDer());
    return certificates;
}

QSslConfiguration ZeltoConnectedService::sslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (authorities.isEmpty())
        return configuration;
    // Naming any authority ends the on-demand loading of the system's, so
    // they are named too.
    QList<QSslCertificate> own;
    for (const QByteArray& der : authorities)
        own.append(QSslCertificate(der, QSsl::Der));
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + own);
    return configuration;
}
