#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class QSslConfiguration;

// The web service the connected mode talks to in this run: the origin the
// program was built with, trusted through the system's certificate
// authorities, or one that a tester names when starting the program (a
// staging service), with certificates of its own trusted for it alone.
struct ZeltoConnectedService {
    // "https", a host and, when it is not the scheme's own, a port; no path.
    QUrl origin;
    // Trusted for `origin` on top of the system's authorities: each
    // certificate in DER form.
    QList<QByteArray> authorities;

    bool operator==(const ZeltoConnectedService&) const = default;

    static constexpr const char* kOriginVariable = "ZELTO_SERVICE_ORIGIN";
    static constexpr const char* kAuthoritiesVariable = "ZELTO_SERVICE_CA";

    static ZeltoConnectedService builtIn();
    // The service that the values of the two variables name: an origin such
    // as "https://staging.example:8443" and, optionally, a PEM file of
    // certificates. An empty value counts as unset, and with neither set the
    // service is the built-in one. Certificates are read through the network
    // module (ZeltoNetworkSystem). Throws ZeltoError::invalid, with a
    // Spanish sentence saying what is wrong, when they cannot be used: the
    // connected mode then has no service at all, never the built-in one.
    static ZeltoConnectedService fromVariables(const QString& origin, const QString& authoritiesFile);
    // fromVariables() over this process's environment.
    static ZeltoConnectedService fromEnvironment();

    // The TLS settings of a connection to this service: the system's
    // authorities and `authorities`. The process's
    // default settings, which every other host is reached with, stay as
    // they are. Only a binary that links Qt Network has it (the network
    // module, the tests).
    QSslConfiguration sslConfiguration() const;
};
