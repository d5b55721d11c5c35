/*
 * Builds, checks and converts a manual stock movement. make() gives it a request id, validate()
 * holds it to its limits, and the two JSON functions write and read the same keys, so a stored
 * movement comes back with the same id. Checking is a separate step that neither make() nor the
 * reader takes.
 */
#include "connected/directory/ZeltoDirectoryStockInput.h"

#include <QRegularExpression>
#include <QUuid>

#include "connected/session/ZeltoConnectedServiceID.h"
#include "domain/ZeltoError.h"

using namespace ZeltoConnectedJson;
using Input = ZeltoDirectoryStockInput;

Input Input::make(QString productDocumentId, Kind kind, int64_t quantity, QString reason,
                  std::optional<int64_t> unitCostCents)
{
    // QUuid writes braces by default; they are dropped to give the form validate() expects.
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), std::move(productDocumentId), kind, quantity,
            std::move(reason), unitCostCents};
}

QString Input::rawValue(Kind kind)
{
    return kind == Kind::entry ? QStringLiteral("in") : QStringLiteral("out");
}

std::optional<Input::Kind> Input::kindFromRaw(const QString& text)
{
    if (text == QLatin1String("in"))
        return Kind::entry;
    if (text == QLatin1String("out"))
        return Kind::exit;
    return std::nullopt;
}

QString Input::title(Kind kind)
{
    return kind == Kind::entry ? QStringLiteral("Entrada") : QStringLiteral("Salida");
}

void Input::validate() const
{
    // The anchors cover the whole text, so not even a trailing line break passes.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    // No cost fits either kind. A cost of 500 fits an entry, but an exit refuses any cost, even 0.
    const bool costFits = !unitCostCents
        || (kind == Kind::entry && *unitCostCents >= 0 && *unitCostCents <= kLargestUnitCostCents);
    // The reason's length is in UTF-16 units and counts spaces: 3 to 500.
    if (!uuid.match(requestId).hasMatch()
        || !ZeltoConnectedServiceID::validID(productDocumentId, ZeltoConnectedServiceID::kShortMaximumBytes)
        || quantity < 1 || quantity > kLargestQuantity || reason.size() < 3 || reason.size() > 500 || !costFits)
        throw ZeltoError::invalid(QStringLiteral("Revisa la cantidad, el motivo y el costo del movimiento."));
}

QByteArray toJsonBytes(const Input& input)
{
    JsonValue json = JsonValue::emptyObject();
    json.set("requestId", input.requestId);
    json.set("productDocumentId", input.productDocumentId);
    json.set("kind", Input::rawValue(input.kind));
    json.set("quantity", input.quantity);
    json.set("reason", input.reason);
    if (input.unitCostCents)
        json.set("unitCostCents", *input.unitCostCents);
    return writeJsonBytes(json);
}

template <>
Input ZeltoConnectedJson::fromJson<Input>(const JsonValue& json)
{
    object(json, "movement");
    Input input;
    input.requestId = requiredString(json, "requestId");
    input.productDocumentId = requiredString(json, "productDocumentId");
    // An unknown kind throws; keeping the default entry could reverse the movement's direction.
    const auto kind = Input::kindFromRaw(requiredString(json, "kind"));
    if (!kind)
        throw JsonError("kind: expected \"in\" or \"out\"");
    input.kind = *kind;
    input.quantity = requiredInteger(json, "quantity");
    input.reason = requiredString(json, "reason");
    input.unitCostCents = optionalInteger(json, "unitCostCents");
    return input;
}
