#pragma once

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

// A self-signed certificate made at test time for one loopback address, and
// the two TLS configurations that go with it: the server's, and a client's
// that trusts this certificate and nothing else.
struct FakeServiceCertificate {
    QSslCertificate certificate;
    QSslKey key;

    static FakeServiceCertificate generate(const QHostAddress& address);
    // A server certificate signed by this one, which clients trust: for
    // `address`, valid now or expired a day ago.
    enum class Validity { current, expired };
    FakeServiceCertificate issue(const QHostAddress& address, Validity validity) const;
    // A random 127.x.y.z address, so parallel tests rarely meet on one.
    static QHostAddress randomLoopback();

    QSslConfiguration serverConfiguration() const;
    QSslConfiguration clientConfiguration() const;
};
