#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeService.h"

// The company's receipt branding as the service keeps it: GET and PUT
// "/api/tenant/branding/logo" (a save keeps the colours and the logos sent,
// a logo variant it does not take is left out and reported false) and GET
// "/api/tenant/branding/preview" (a small PDF in Base64). One-shot faults
// let a test meet every way a save can end.
class FakeServiceBranding {
public:
    enum class Fault {
        none,
        rejected,       // 422 {"error": `error`}, nothing applied
        scopeChanged,   // 409 {"code": "SCOPE_CHANGED"}, nothing applied
        tooMany,        // 429, nothing applied
        serverError,    // 500, nothing applied
        dropBefore,     // the connection closes before the save applies
        dropAfter,      // the save applies, then the connection closes
        notConfirmed,   // nothing applied, the reply is {"ok": false}
        malformed,      // the save applies, the reply is no JSON
        readBackFails,  // the save applies and is confirmed; the next read answers 500
    };

    explicit FakeServiceBranding(FakeService& service);

    // The next save meets `fault`, once.
    void failNextSave(Fault fault, QString error = QStringLiteral("El logo no cumple las reglas de Quembino."));
    // The next `count` reads of the logo answer `status` without a body.
    void failReads(int count, int status = 500)
    {
        m_failedReads = count;
        m_readStatus = status;
    }

    // What a read answers: "logo_base64"... "secondary_color" as stored.
    JsonValue stored = JsonValue::emptyObject();
    bool darkSupported = true;
    bool thermalSupported = true;
    // A dark logo sent is not kept: "dark_logo_saved": false.
    bool refuseDark = false;
    // The preview's reply: with a "title", or Base64 that is not valid.
    bool previewTitle = true;
    bool previewInvalidBase64 = false;

    // Saves that reached the service, and those that applied.
    int saves() const { return m_saves; }
    int applied() const { return m_applied; }
    // Saves applied per body sent: more than one for a body is a repeat.
    const std::map<QByteArray, int>& appliedByBody() const { return m_byBody; }

    // A one-page PDF.
    static QByteArray samplePDF();

private:
    FakeService::Reply read();
    FakeService::Reply save(const FakeService::Request& request);
    FakeService::Reply preview() const;
    // Keeps what the body asks; false for a dark logo refused.
    std::optional<bool> apply(const JsonValue& body);

    Fault m_fault = Fault::none;
    QString m_error;
    int m_failedReads = 0;
    int m_readStatus = 500;
    int m_saves = 0;
    int m_applied = 0;
    std::map<QByteArray, int> m_byBody;
};
