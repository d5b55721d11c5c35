/*
 * Turns the registers reply into the list one branch can use: parse, decode, filter, then refuse
 * repeated ids.
 */
#include "connected/session/ZeltoConnectedAccountWire.h"

#include <QSet>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"

namespace ZeltoConnectedAccountWire {

std::vector<ZeltoConnectedRegister> activeRegisters(const QByteArray& reply, const QString& branch)
{
    std::vector<ZeltoConnectedRegister> kept;
    try {
        const JsonValue json = parseJson(reply);
        ZeltoConnectedJson::object(json, "registers");
        const JsonValue& data = ZeltoConnectedJson::required(json, "data");
        if (!data.isArray())
            throw JsonError("\"data\": expected an array");
        for (const JsonValue& item : data.array()) {
            // Decoding comes before the filter, so a malformed register of another branch, or an
            // inactive one, still refuses the whole reply.
            auto reg = ZeltoConnectedJson::fromJson<ZeltoConnectedRegister>(item);
            if (reg.active && reg.branchDocumentId == branch)
                kept.push_back(std::move(reg));
        }
    } catch (...) {
        // Parse, shape and decode failures all leave as the same error.
        throw ZeltoConnectedError::invalidResponse();
    }
    // Only kept registers are compared; a repeat among the dropped ones passes.
    QSet<QString> ids;
    for (const auto& reg : kept) {
        if (ids.contains(reg.documentId))
            throw ZeltoConnectedError::invalidResponse();
        ids.insert(reg.documentId);
    }
    return kept;
}

}  // namespace ZeltoConnectedAccountWire
