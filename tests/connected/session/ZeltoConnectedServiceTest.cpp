#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "connected/session/ZeltoConnectedService.h"
#include "domain/ZeltoError.h"
#include "support/FakeServiceCertificate.h"

namespace {

const QString kOff = QStringLiteral(" El modo conectado no está disponible.");
const QString kNotHttps = QStringLiteral("ZELTO_SERVICE_ORIGIN debe empezar con https://.") + kOff;
const QString kMalformed =
    QStringLiteral("ZELTO_SERVICE_ORIGIN no es un origen válido: escribe https://, el servidor y, si hace falta, el "
                   "puerto, sin ruta, usuario, consulta ni fragmento.")
    + kOff;
const QString kWithoutOrigin = QStringLiteral("ZELTO_SERVICE_CA solo se puede usar junto con ZELTO_SERVICE_ORIGIN.") + kOff;

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// What the two values give: the refusal's text, or "" when they name a service.
QString refusalOf(const QString& origin, const QString& file)
{
    try {
        ZeltoConnectedService::fromVariables(origin, file);
    } catch (const ZeltoError& error) {
        EXPECT_EQ(error.kind(), ZeltoError::Kind::invalid);
        return error.description();
    }
    return {};
}

class ZeltoConnectedServiceTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    FakeServiceCertificate first = FakeServiceCertificate::generate(QHostAddress(QStringLiteral("127.0.0.1")));
    FakeServiceCertificate second = FakeServiceCertificate::generate(QHostAddress(QStringLiteral("127.0.0.2")));
    QString bothCertificates =
        writeFile(folder, QStringLiteral("ca.pem"), first.certificate.toPem() + second.certificate.toPem());
};

TEST_F(ZeltoConnectedServiceTest, ValuesThatCannotBeUsedAreRefusedWithWhatIsWrong)
{
    const QString origin = QStringLiteral("https://127.0.0.1:8443");
    const QString missing = folder.filePath(QStringLiteral("ausente.pem"));
    const QString text = writeFile(folder, QStringLiteral("texto.pem"), "no es un certificado\n");
    const QString keyOnly = writeFile(folder, QStringLiteral("llave.pem"), first.key.toPem());
    struct Case {
        const char* name;
        QString origin;
        QString file;
        QString message;
    };
    const Case cases[] = {
        {"an http origin", QStringLiteral("http://127.0.0.1:8443"), {}, kNotHttps},
        {"no scheme", QStringLiteral("127.0.0.1:8443"), {}, kNotHttps},
        {"the scheme in capitals", QStringLiteral("HTTPS://127.0.0.1:8443"), {}, kNotHttps},
        {"a space before it", QStringLiteral(" https://127.0.0.1"), {}, kNotHttps},
        {"no host", QStringLiteral("https://"), {}, kMalformed},
        {"only a port", QStringLiteral("https://:8443"), {}, kMalformed},
        {"a path", QStringLiteral("https://127.0.0.1:8443/api"), {}, kMalformed},
        {"a user", QStringLiteral("https://ana@127.0.0.1"), {}, kMalformed},
        {"a user and password", QStringLiteral("https://ana:secreto@127.0.0.1"), {}, kMalformed},
        {"a query", QStringLiteral("https://127.0.0.1/?a=1"), {}, kMalformed},
        {"an empty query", QStringLiteral("https://127.0.0.1?"), {}, kMalformed},
        {"a fragment", QStringLiteral("https://127.0.0.1#inicio"), {}, kMalformed},
        {"port 0", QStringLiteral("https://127.0.0.1:0"), {}, kMalformed},
        {"a port past 65535", QStringLiteral("https://127.0.0.1:65536"), {}, kMalformed},
        {"a port that is no number", QStringLiteral("https://127.0.0.1:ocho"), {}, kMalformed},
        {"a space in the host", QStringLiteral("https://quembino staging"), {}, kMalformed},
        {"certificates without an origin", {}, bothCertificates, kWithoutOrigin},
        {"a missing certificate file", origin, missing,
         QStringLiteral("No existe el archivo de ZELTO_SERVICE_CA: %1.").arg(missing) + kOff},
        {"a folder for a file", origin, folder.path(),
         QStringLiteral("No se pudo leer el archivo de ZELTO_SERVICE_CA: %1.").arg(folder.path()) + kOff},
        {"a device for a file", origin, QStringLiteral("/dev/null"),
         QStringLiteral("No se pudo leer el archivo de ZELTO_SERVICE_CA: /dev/null.") + kOff},
        {"a file of text", origin, text,
         QStringLiteral("El archivo de ZELTO_SERVICE_CA no contiene ningún certificado PEM: %1.").arg(text) + kOff},
        {"a file with only a key", origin, keyOnly,
         QStringLiteral("El archivo de ZELTO_SERVICE_CA no contiene ningún certificado PEM: %1.").arg(keyOnly) + kOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.origin, c.file), c.message);
    }
}

TEST_F(ZeltoConnectedServiceTest, UsableValuesNameTheServiceAndNothingButTheBuiltInOne)
{
    const auto origin = [](const char* text) { return QUrl(QString::fromLatin1(text)); };
    struct Case {
        const char* name;
        QString origin;
        QString file;
        ZeltoConnectedService service;
    };
    const Case cases[] = {
        {"neither set", {}, {}, ZeltoConnectedService::builtIn()},
        {"both empty", QStringLiteral(""), QStringLiteral(""), ZeltoConnectedService::builtIn()},
        {"an origin with a port", QStringLiteral("https://127.0.0.1:8443"), {}, {origin("https://127.0.0.1:8443"), {}}},
        {"a closing slash", QStringLiteral("https://staging.quembino.example/"), {},
         {origin("https://staging.quembino.example"), {}}},
        {"a host in capitals", QStringLiteral("https://Staging.Quembino.Example:9443"), {},
         {origin("https://staging.quembino.example:9443"), {}}},
        {"an IPv6 host", QStringLiteral("https://[::1]:8443"), {}, {origin("https://[::1]:8443"), {}}},
        {"an origin and its certificates", QStringLiteral("https://127.0.0.1:8443"), bothCertificates,
         {origin("https://127.0.0.1:8443"), {first.certificate.toDer(), second.certificate.toDer()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedService::fromVariables(c.origin, c.file), c.service);
    }
    EXPECT_EQ(ZeltoConnectedService::builtIn().origin.port(), -1);
    EXPECT_TRUE(ZeltoConnectedService::builtIn().authorities.isEmpty());
}

TEST_F(ZeltoConnectedServiceTest, ItsCertificatesAreTrustedBesideTheSystemsForItAlone)
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    ASSERT_FALSE(system.isEmpty()) << "the system's authorities";
    const ZeltoConnectedService service =
        ZeltoConnectedService::fromVariables(QStringLiteral("https://127.0.0.1:8443"), bothCertificates);
    const QList<QSslCertificate> own{first.certificate, second.certificate};
    EXPECT_EQ(service.sslConfiguration().caCertificates(), system + own);
    // Every other host (the product photos among them) is reached with the
    // process's own settings, which never learn of them.
    const QList<QSslCertificate> others = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_FALSE(others.contains(first.certificate));
    EXPECT_FALSE(others.contains(second.certificate));
}

}  // namespace
