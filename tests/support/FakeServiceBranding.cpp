/*
 * Serves the receipt colours, logos and PDF preview from one JSON object in memory. A save first
 * meets the faults that refuse it, then the body check, then apply(), and last the faults that
 * spoil the answer to a save already kept. That order is what lets a test tell a save that was
 * lost from one whose reply was lost, by comparing the counters.
 */
#include "support/FakeServiceBranding.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace {

const QString kLogo = QStringLiteral("/api/tenant/branding/logo");
const QString kPreview = QStringLiteral("/api/tenant/branding/preview");

JsonValue objectBranding(std::initializer_list<std::pair<const char*, JsonValue>> members)
{
    JsonValue value = JsonValue::emptyObject();
    for (const auto& [key, member] : members)
        value.append(key, member);
    return value;
}

}  // namespace

FakeServiceBranding::FakeServiceBranding(FakeService& service)
{
    service.on("GET", kLogo, [this](const FakeService::Request&) { return read(); });
    service.on("PUT", kLogo, [this](const FakeService::Request& request) { return save(request); });
    service.on("GET", kPreview, [this](const FakeService::Request&) { return preview(); });
}

void FakeServiceBranding::failNextSave(Fault fault, QString error)
{
    m_fault = fault;
    m_error = std::move(error);
}

QByteArray FakeServiceBranding::samplePDF()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer, which finishes the PDF, before the
        // buffer is read.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Vista previa del recibo"));
    }
    return buffer.data();
}

FakeService::Reply FakeServiceBranding::read()
{
    if (m_failedReads > 0) {
        --m_failedReads;
        return FakeService::Reply::empty(m_readStatus);
    }
    // The support flags go into a copy, so `stored` keeps only what was saved.
    JsonValue reply = stored;
    reply.set("dark_logo_supported", JsonValue(darkSupported));
    reply.set("thermal_logo_supported", JsonValue(thermalSupported));
    return FakeService::Reply::json(200, reply);
}

// Gives no value when the body has no dark logo, so save() can leave "dark_logo_saved" out of its
// reply. A refused dark logo does not stop the other members from being kept.
std::optional<bool> FakeServiceBranding::apply(const JsonValue& body)
{
    std::optional<bool> darkSaved;
    // Only a string replaces what is stored: an absent or null member leaves the old value.
    const auto keep = [&](const char* sent, const char* kept) {
        if (const JsonValue* value = body.find(sent); value && value->isString())
            stored.set(kept, *value);
    };
    keep("primary_color", "primary_color");
    keep("secondary_color", "secondary_color");
    keep("dataUri", "logo_base64");
    if (thermalSupported)
        keep("thermalDataUri", "logo_thermal_base64");
    if (body.contains("darkDataUri")) {
        darkSaved = darkSupported && !refuseDark;
        if (*darkSaved)
            keep("darkDataUri", "logo_dark_base64");
    }
    ++m_applied;
    return darkSaved;
}

FakeService::Reply FakeServiceBranding::save(const FakeService::Request& request)
{
    ++m_saves;
    // The fault is cleared as it is taken, so a retry of the same save goes through.
    const Fault fault = std::exchange(m_fault, Fault::none);
    switch (fault) {
    case Fault::rejected:
        return FakeService::Reply::json(422, objectBranding({{"error", JsonValue(m_error)}}));
    case Fault::scopeChanged:
        return FakeService::Reply::json(409, objectBranding({{"error", JsonValue("Cambió el espacio")},
                                                     {"code", JsonValue("SCOPE_CHANGED")}}));
    case Fault::tooMany:
        return FakeService::Reply::empty(429);
    case Fault::serverError:
        return FakeService::Reply::empty(500);
    case Fault::dropBefore:
        return FakeService::Reply::drop();
    case Fault::notConfirmed:
        return FakeService::Reply::json(200, objectBranding({{"ok", JsonValue(false)}}));
    // The faults that need the save applied fall through here and are handled after apply().
    default:
        break;
    }
    JsonValue body;
    try {
        body = request.json();
    } catch (const JsonError&) {
        return FakeService::Reply::empty(400);
    }
    if (!body.isObject())
        return FakeService::Reply::empty(400);
    const std::optional<bool> darkSaved = apply(body);
    // Keyed by the exact bytes: the same save sent twice counts 2 under one key.
    ++m_byBody[request.body];
    switch (fault) {
    case Fault::dropAfter:
        return FakeService::Reply::drop();
    case Fault::malformed:
        return FakeService::Reply::text(200, "{\"ok\": tru");
    case Fault::readBackFails:
        // Replaces whatever count failReads() had left.
        m_failedReads = 1;
        m_readStatus = 500;
        break;
    default:
        break;
    }
    JsonValue reply = objectBranding({{"ok", JsonValue(true)}});
    if (darkSaved)
        reply.set("dark_logo_saved", JsonValue(*darkSaved));
    return FakeService::Reply::json(200, reply);
}

FakeService::Reply FakeServiceBranding::preview() const
{
    // The asterisk is outside the Base64 alphabet, so a strict decoder refuses the text.
    JsonValue reply = objectBranding({{"base64", previewInvalidBase64 ? JsonValue("JVBERi0*") : JsonValue(QString::fromLatin1(samplePDF().toBase64()))},
                              {"fileName", JsonValue("vista previa.pdf")}});
    if (previewTitle)
        reply.set("title", JsonValue("Vista previa de marca"));
    return FakeService::Reply::json(200, reply);
}
