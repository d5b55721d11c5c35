#pragma once

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedAccount.h"

// The company's default validity of new quotes.
namespace ZeltoConnectedQuoteValidity {

// Days from 1 to 365 as "settings"."default_validity_days" gives them;
// invalidResponse outside that range, the reader's own error for a reply
// without them.
QCoro::Task<int64_t> quoteDefaultValidityDays(ZeltoConnectedAccount& account, ZeltoConnectedScope scope,
                                              ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedQuoteValidity
