#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"

// One look-up of a code read by a scanner or typed in the catalog's code
// field: the article it names goes into the order, else the order of the
// branch with that folio opens, else a notice says neither matched.
namespace ZeltoConnectedCodeScan {

// What a scan calls outward, in this order where they happen.
struct Steps {
    // The article the code names, or none (the catalog client's answer for
    // the untrimmed code).
    std::function<QCoro::Task<std::optional<ZeltoConnectedProduct>>(QString code)> product;
    // Whether the order takes articles now, asked once the article is known.
    std::function<bool()> canAdd;
    // Adds the article with the quantity; throws the refusal to show.
    std::function<void(const ZeltoConnectedProduct&, int64_t quantity)> add;
    // Opens the branch's order that the code names: true when one opened.
    std::function<QCoro::Task<bool>(QString code)> findOrder;
};

struct Outcome {
    // The article found, shown alone in the results.
    std::optional<ZeltoConnectedProduct> lookup;
    std::optional<QString> notice;
    // A verdict was reached (article, order or neither): the code field
    // empties unless the person edited it meanwhile. After a failure the
    // code stays for another attempt.
    bool settled = false;
    // The article went into the order with the quantity: the per-scan
    // quantity goes back to 1 unless the person changed it meanwhile.
    bool added = false;
};

inline const QString kNoMatch =
    QStringLiteral("El código no coincide con un producto ni con un pedido de esta sucursal.");

// The article was found but the order takes nothing now (a charge is on its
// way, the register is closed, ...): saying so keeps a scan from vanishing.
inline const QString kOrderLocked =
    QStringLiteral("La orden está bloqueada en este momento; no se agregó el artículo.");

// Never throws: a failure becomes the notice, a cancellation ends silently.
QCoro::Task<Outcome> run(QString code, int64_t quantity, Steps steps);

}  // namespace ZeltoConnectedCodeScan
