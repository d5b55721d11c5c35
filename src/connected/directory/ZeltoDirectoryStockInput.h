#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// A manual stock movement as the operator asked for it: both the body of
// its request and the record its journal keeps until the service settles it.
struct ZeltoDirectoryStockInput {
    enum class Kind { entry, exit };

    static constexpr int64_t kLargestQuantity = 1'000'000'000;
    static constexpr int64_t kLargestUnitCostCents = 1'000'000'000;

    // A lowercase UUID made once per movement: its only identity toward the
    // service, kept by every resend and recovery.
    QString requestId;
    QString productDocumentId;
    Kind kind = Kind::entry;
    // Always positive; the direction is `kind`.
    int64_t quantity = 0;
    // As typed.
    QString reason;
    // Entries only.
    std::optional<int64_t> unitCostCents;

    // A new movement with a fresh request id.
    static ZeltoDirectoryStockInput make(QString productDocumentId, Kind kind, int64_t quantity, QString reason,
                                         std::optional<int64_t> unitCostCents);

    // "in" and "out".
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString& text);
    // "Entrada" and "Salida".
    static QString title(Kind kind);

    // Throws ZeltoError::invalid("Revisa la cantidad, el motivo y el costo
    // del movimiento.") unless every rule holds.
    void validate() const;

    bool operator==(const ZeltoDirectoryStockInput&) const = default;
};

// The six keys, compact; "unitCostCents" left out when absent.
QByteArray toJsonBytes(const ZeltoDirectoryStockInput& input);
// Every key required but "unitCostCents"; integers only.
template <>
ZeltoDirectoryStockInput ZeltoConnectedJson::fromJson<ZeltoDirectoryStockInput>(const JsonValue& json);
