#pragma once

#include "domain/ZeltoJsonRecord.h"

// Money put into or taken out of the drawer during a shift.
struct ZeltoCashMovement {
    enum class Kind { income, expense };

    QUuid id;
    Kind kind = Kind::income;
    // Always positive; the kind gives the direction.
    int64_t amountCents = 0;
    QString reason;
    ZeltoDate date;

    // The movement's effect on the drawer: + for income, − for expense.
    int64_t netCents() const { return kind == Kind::income ? amountCents : -amountCents; }

    bool operator==(const ZeltoCashMovement&) const = default;
};

std::string_view rawValue(ZeltoCashMovement::Kind kind);
template <> std::optional<ZeltoCashMovement::Kind> fromRaw<ZeltoCashMovement::Kind>(std::string_view raw);
// "Entrada" or "Salida".
QString title(ZeltoCashMovement::Kind kind);

void writeJson(JsonStreamWriter& json, ZeltoCashMovement::Kind kind);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCashMovement::Kind& value);
void writeJson(JsonStreamWriter& json, const ZeltoCashMovement& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCashMovement& value);
