/*
 * Maps each terminal provider to its wire name, title, charge path and intent id form, and decides
 * which terminal to offer first. Terminals come in through fromJson, which checks types and
 * enumerations only; valid() holds the key and text rules and has to be called separately.
 * availableTerminals() filters by the two flags, and preferredTerminal() ranks what is left.
 */
#include "connected/sale/wire/ZeltoConnectedTerminal.h"

#include <QRegularExpression>

#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"

QString rawValue(ZeltoConnectedTerminalProvider provider)
{
    // Any provider other than clip takes the second branch, here and in title(), chargePath() and
    // acceptsIntentID(). A third enumerator would compile and pass as Mercado Pago until each of
    // them is extended.
    return provider == ZeltoConnectedTerminalProvider::clip ? QStringLiteral("clip") : QStringLiteral("mercado_pago_point");
}

// The match is exact and case-sensitive, so "Clip" gives nullopt. The two names must stay equal to
// those rawValue() writes.
std::optional<ZeltoConnectedTerminalProvider> terminalProvider(const QString& raw)
{
    if (raw == QLatin1String("clip"))
        return ZeltoConnectedTerminalProvider::clip;
    if (raw == QLatin1String("mercado_pago_point"))
        return ZeltoConnectedTerminalProvider::mercadoPago;
    return std::nullopt;
}

QString title(ZeltoConnectedTerminalProvider provider)
{
    return provider == ZeltoConnectedTerminalProvider::clip ? QStringLiteral("Clip") : QStringLiteral("Mercado Pago Point");
}

QString chargePath(ZeltoConnectedTerminalProvider provider)
{
    return provider == ZeltoConnectedTerminalProvider::clip ? QStringLiteral("/api/mobile/clip/payment")
                                                            : QStringLiteral("/api/mobile/mercado-pago-point/payment");
}

bool acceptsIntentID(ZeltoConnectedTerminalProvider provider, const QString& id)
{
    // Both patterns are built once, on the first call, and reused. "pinpad-1234567" fails with
    // seven characters after the prefix, while "ORD12345" has the minimum of five and passes.
    static const QRegularExpression clip(QStringLiteral("^pinpad-[A-Za-z0-9-]{8,180}$"));
    static const QRegularExpression point(QStringLiteral("^ORD[A-Za-z0-9]{5,180}$"));
    // "$" would also match before a final line feed.
    return !id.endsWith(u'\n') && (provider == ZeltoConnectedTerminalProvider::clip ? clip : point).match(id).hasMatch();
}

bool ZeltoConnectedTerminal::valid() const
{
    // Only the key carries the upper case; the reference keeps its own. For the reference "ab12"
    // the key must be "clip:AB12" with Clip, but "mercado_pago_point:ab12" with the other
    // provider.
    const QString canonical = provider == ZeltoConnectedTerminalProvider::clip ? reference.toUpper() : reference;
    // The key's 200 bytes include its prefix, which leaves the canonical reference 195 bytes after
    // "clip:" and 181 after "mercado_pago_point:", even though the reference alone may have 200.
    return ZeltoConnectedTerminalWire::validText(key, 200) && ZeltoConnectedTerminalWire::validText(reference, 200)
        && ZeltoConnectedTerminalWire::validText(label, 200) && key == rawValue(provider) + u':' + canonical;
}

std::vector<ZeltoConnectedTerminal> ZeltoConnectedTerminalAvailability::availableTerminals() const
{
    std::vector<ZeltoConnectedTerminal> available;
    std::copy_if(terminals.begin(), terminals.end(), std::back_inserter(available),
                 [](const ZeltoConnectedTerminal& terminal) { return terminal.isAvailable(); });
    return available;
}

std::optional<ZeltoConnectedTerminal> ZeltoConnectedTerminalAvailability::preferredTerminal() const
{
    // Ranking starts from the available terminals, so a personal one that is disabled or not
    // configured loses to an available branch one.
    const auto available = availableTerminals();
    for (const auto& terminal : available)
        if (terminal.assignment == ZeltoConnectedTerminal::Assignment::personal)
            return terminal;
    // A manual card provider gives nullopt, which equals no terminal's provider. The loop below
    // then finds nothing and the first available terminal is taken.
    const auto provider = cardProvider == CardProvider::clip        ? std::optional(ZeltoConnectedTerminalProvider::clip)
                          : cardProvider == CardProvider::mercadoPago ? std::optional(ZeltoConnectedTerminalProvider::mercadoPago)
                                                                    : std::nullopt;
    for (const auto& terminal : available)
        if (terminal.provider == provider)
            return terminal;
    return available.empty() ? std::nullopt : std::optional(available.front());
}

// Writes the seven keys that fromJson reads back, so the two must change together. valid() is not
// consulted, so an invalid terminal is written as it stands.
JsonValue toJson(const ZeltoConnectedTerminal& terminal)
{
    return JsonValue(JsonValue::Object{
        {"key", terminal.key},
        {"provider", rawValue(terminal.provider)},
        {"reference", terminal.reference},
        {"label", terminal.label},
        {"enabled", JsonValue(terminal.enabled)},
        {"configured", JsonValue(terminal.configured)},
        {"assignment", QString(terminal.assignment == ZeltoConnectedTerminal::Assignment::personal ? "personal" : "branch")},
    });
}

template <>
ZeltoConnectedTerminal ZeltoConnectedJson::fromJson<ZeltoConnectedTerminal>(const JsonValue& json)
{
    object(json, "terminal");
    const auto provider = terminalProvider(requiredString(json, "provider"));
    const QString assignment = requiredString(json, "assignment");
    // An unknown provider name is still an empty optional here, so this check has to come before
    // the dereference below. It also lets the last conditional treat anything but "personal" as
    // "branch".
    if (!provider || (assignment != QLatin1String("personal") && assignment != QLatin1String("branch")))
        throw JsonError("terminal: unknown provider or assignment");
    return {requiredString(json, "key"),
            *provider,
            requiredString(json, "reference"),
            requiredString(json, "label"),
            requiredBool(json, "enabled"),
            requiredBool(json, "configured"),
            assignment == QLatin1String("personal") ? ZeltoConnectedTerminal::Assignment::personal
                                                    : ZeltoConnectedTerminal::Assignment::branch};
}

template <>
ZeltoConnectedTerminalAvailability ZeltoConnectedJson::fromJson<ZeltoConnectedTerminalAvailability>(const JsonValue& json)
{
    using CardProvider = ZeltoConnectedTerminalAvailability::CardProvider;
    object(json, "availability");
    const QString card = requiredString(json, "cardProvider");
    ZeltoConnectedTerminalAvailability availability;
    if (card == QLatin1String("manual"))
        availability.cardProvider = CardProvider::manual;
    else if (card == QLatin1String("clip"))
        availability.cardProvider = CardProvider::clip;
    else if (card == QLatin1String("mercado_pago_point"))
        availability.cardProvider = CardProvider::mercadoPago;
    else
        throw JsonError("\"cardProvider\": unknown provider");
    availability.manualCardEnabled = requiredBool(json, "manualCardEnabled");
    // One terminal that cannot be decoded throws out of the loop and fails the whole reply; it is
    // not skipped.
    for (const JsonValue& item : requiredArray(json, "terminals"))
        availability.terminals.push_back(fromJson<ZeltoConnectedTerminal>(item));
    // The three scope ids may be missing at this stage. ZeltoConnectedTerminalWire::availability()
    // compares them with the operator's own and refuses a missing one.
    availability.tenantID = optionalString(json, "tenantId");
    availability.branchID = optionalString(json, "branchDocumentId");
    availability.userID = optionalString(json, "userId");
    return availability;
}
