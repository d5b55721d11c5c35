/*
 * Makes throwaway P-256 certificates with OpenSSL and carries them into Qt as PEM text, together
 * with the TLS settings for both ends of a test connection. Generating and issuing share one
 * builder: with no issuer it yields a self-signed authority, with one it yields a server
 * certificate signed by it. Issuing turns the stored Qt certificate and key back into OpenSSL
 * objects first, so it has to be called on a generated authority. A failed check throws
 * std::runtime_error.
 */
#include "support/FakeServiceCertificate.h"

#include <memory>
#include <random>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// The OpenSSL objects in this file sit in unique_ptr owners, so a throw from here releases
// whatever was built so far.
void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

// `value` uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". X509_add_ext stores a
// copy, so the local owner still frees its own extension.
void addExtension(X509* cert, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    check(extension != nullptr, "extension");
    check(X509_add_ext(cert, extension.get(), -1) == 1, "add extension");
}

// The BIO keeps ownership of the bytes it points to; QByteArray copies them, so the result
// outlives the BIO.
QByteArray pem(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

}  // namespace

namespace {

// A certificate for `address` of the new key `key`, signed by `issuer` with
// `issuerKey`; self-signed, and an authority, without an issuer.
FakeServiceCertificate make(const QHostAddress& address, X509* issuer, EVP_PKEY* issuerKey, bool expired)
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    long serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // The mask keeps 31 bits, so the serial is never negative.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial & 0x7fffffff);
    if (expired) {
        // Both ends lie in the past, from three days ago to one day ago, so the period is well
        // formed and simply over.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3 * 24 * 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), -24 * 3600);
    } else {
        // Starting an hour back keeps the certificate valid when clocks differ slightly.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    }
    X509_set_pubkey(cert.get(), key.get());
    // This is the certificate's own name object, edited in place. It must be filled before the
    // issuer name is set, because a self-signed certificate copies it from here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Zelto loopback test service"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    if (issuer) {
        addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
    } else {
        addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        // keyCertSign together with CA:TRUE is what lets clients accept certificates signed by
        // this one.
        addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    }
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), NID_subject_alt_name, "IP:" + address.toString().toStdString());
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's size, hence the test for a positive value.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key.get(), EVP_sha256()) > 0, "sign");

    Bio certBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(certBio.get(), cert.get()) == 1, "write certificate");
    // Without a cipher the key is written unencrypted, so QSslKey needs no passphrase.
    check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");

    FakeServiceCertificate result;
    result.certificate = QSslCertificate(pem(certBio.get()), QSsl::Pem);
    result.key = QSslKey(pem(keyBio.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    // Qt reports unreadable PEM through a null object instead of an exception.
    check(!result.certificate.isNull() && !result.key.isNull(), "load into Qt");
    return result;
}

}  // namespace

FakeServiceCertificate FakeServiceCertificate::generate(const QHostAddress& address)
{
    return make(address, nullptr, nullptr, false);
}

FakeServiceCertificate FakeServiceCertificate::issue(const QHostAddress& address, Validity validity) const
{
    const QByteArray certificatePem = certificate.toPem();
    const QByteArray keyPem = key.toPem();
    // A read-only memory BIO does not copy its input, so both byte arrays must live until the PEM
    // has been parsed.
    Bio certBio(BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())));
    Bio keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    Cert issuer(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    Key issuerKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    check(issuer != nullptr && issuerKey != nullptr, "read the issuer");
    return make(address, issuer.get(), issuerKey.get(), validity == Validity::expired);
}

QSslConfiguration FakeServiceCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration FakeServiceCertificate::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the default list of authorities, so a certificate signed by a system authority
    // is refused too.
    configuration.setCaCertificates({certificate});
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

QHostAddress FakeServiceCertificate::randomLoopback()
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> octet(1, 254);
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(octet(generator)).arg(octet(generator)).arg(octet(generator)));
}
