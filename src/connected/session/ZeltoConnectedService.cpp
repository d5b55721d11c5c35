#include "connected/session/ZeltoConnectedService.h"

#include <QFile>
#include <QFileInfo>

#include "connected/session/ZeltoNetworkSystem.h"
#include "domain/ZeltoError.h"

#ifndef ZELTO_SERVICE_ORIGIN
#error "ZELTO_SERVICE_ORIGIN must name the web service's origin"
#endif

namespace {

// Every refusal ends the same way: the tester learns that the connected
// mode is off for this run, not merely that one value was odd.
QString refusal(const QString& reason)
{
    return reason + QStringLiteral(" El modo conectado no está disponible.");
}

QUrl originFrom(const QString& text)
{
    // Letter for letter: the transport compares request addresses with the
    // origin the same way, and "HTTPS://" is not what it sends.
    if (!text.startsWith(QLatin1String("https://")))
        throw ZeltoError::invalid(refusal(QStringLiteral("ZELTO_SERVICE_ORIGIN debe empezar con https://.")));
    QUrl url(text, QUrl::StrictMode);
    const bool bareOrigin = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
                            && !url.hasFragment() && (url.path().isEmpty() || url.path() == QLatin1String("/"))
                            && url.port() != 0;
    if (!bareOrigin)
        throw ZeltoError::invalid(refusal(QStringLiteral(
            "ZELTO_SERVICE_ORIGIN no es un origen válido: escribe https://, el servidor y, si hace falta, el puerto, "
            "sin ruta, usuario, consulta ni fragmento.")));
    url.setPath(QString());
    return url;
}

QList<QByteArray> authoritiesFrom(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ZeltoError::invalid(refusal(QStringLiteral("No existe el archivo de ZELTO_SERVICE_CA: %1.").arg(path)));
    QFile file(path);
    // Only a file: a folder or a device would never end in certificates.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw ZeltoError::invalid(
            refusal(QStringLiteral("No se pudo leer el archivo de ZELTO_SERVICE_CA: %1.").arg(path)));
    const QList<QByteArray> certificates = ZeltoNetworkSystem::get().pemCertificates(file.readAll());
    if (certificates.isEmpty())
        throw ZeltoError::invalid(refusal(
            QStringLiteral("El archivo de ZELTO_SERVICE_CA no contiene ningún certificado PEM: %1.").arg(path)));
    return certificates;
}

}  // namespace

ZeltoConnectedService ZeltoConnectedService::builtIn()
{
    return {QUrl(QStringLiteral(ZELTO_SERVICE_ORIGIN)), {}};
}

ZeltoConnectedService ZeltoConnectedService::fromVariables(const QString& origin, const QString& authoritiesFile)
{
    if (origin.isEmpty() && authoritiesFile.isEmpty())
        return builtIn();
    // Certificates alone would leave requests on the built-in service while
    // the tester believes they reach another.
    if (origin.isEmpty())
        throw ZeltoError::invalid(
            refusal(QStringLiteral("ZELTO_SERVICE_CA solo se puede usar junto con ZELTO_SERVICE_ORIGIN.")));
    ZeltoConnectedService service{originFrom(origin), {}};
    if (!authoritiesFile.isEmpty())
        service.authorities = authoritiesFrom(authoritiesFile);
    return service;
}

ZeltoConnectedService ZeltoConnectedService::fromEnvironment()
{
    return fromVariables(qEnvironmentVariable(kOriginVariable), qEnvironmentVariable(kAuthoritiesVariable));
}
