#pragma once

#include <QString>

// The one rule for identifiers of the web service that travel in paths,
// queries and bodies (document ids, customer ids, idempotency keys): 1 to
// `maximumBytes` bytes of UTF-8, each an ASCII letter, an ASCII digit, "-"
// or "_". Such an id needs no escaping anywhere it is put. Kiosk and delivery
// ids, and product ids of stock reads, take the same rule with 128 bytes.
namespace ZeltoConnectedServiceID {

constexpr qsizetype kMaximumBytes = 200;
constexpr qsizetype kShortMaximumBytes = 128;

bool validID(const QString& text, qsizetype maximumBytes = kMaximumBytes);

}  // namespace ZeltoConnectedServiceID
