#pragma once

#include <optional>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedQuoteRead.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWrite.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedRequest.h"

// The service operations the quotes model uses; the connected account
// fulfils them with its checks, headers and time-outs.
class ZeltoConnectedQuotesTransport {
public:
    virtual ~ZeltoConnectedQuotesTransport() = default;

    // The operator who may sell in `scope`; the account's refusal passes on.
    virtual ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope& scope) const = 0;
    // The service's tax quote of a cart: the reply and its status.
    virtual QCoro::Task<ZeltoConnectedResponse> saleQuote(QByteArray body, ZeltoConnectedOwner owner) = 0;
    // A read's body; a status outside 200 to 299 fails there.
    virtual QCoro::Task<QByteArray> quoteRead(ZeltoConnectedQuoteRead read, ZeltoConnectedOwner owner) = 0;
    // A write's reply and status, unjudged; notSent when nothing left.
    virtual QCoro::Task<ZeltoConnectedResponse> quoteWrite(ZeltoConnectedQuoteWrite write, std::optional<QByteArray> body,
                                                           ZeltoConnectedOwner owner) = 0;
};
