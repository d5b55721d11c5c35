#pragma once

#include <functional>
#include <optional>

#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"
#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"

// Sales of a kiosk order as the sale journal keeps them, for the review of
// kiosk charges begun on this computer.
namespace KioskSaleSamples {

using Journal = ZeltoConnectedSaleJournal;

inline const ZeltoConnectedOwner kOwner{{"42", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
inline const QUuid kDraft("{11111111-2222-4333-8444-555555555555}");
inline const QUuid kClaim("{6b1d2c3e-4f50-4a61-8b72-93a4b5c6d7e8}");

// A sale of this register prepared with `handoff` in its body and the
// create request changed by `change`.
inline Journal::Preparation preparation(std::optional<ZeltoConnectedKioskHandoff> handoff, bool terminal,
                                 std::function<void(ZeltoConnectedSaleCreateRequest&)> change = {})
{
    Journal::Preparation prepared{kDraft, kOwner, "shift-1", 1160, 1160, "{\"quote\":1}", std::nullopt, false,
                                  std::nullopt, nullptr, std::nullopt};
    // With a terminal, 1,000 of the 1,160 go to the card and the rest in cash.
    const int64_t cash = terminal ? 160 : 1160;
    prepared.paymentPlan = Journal::PaymentPlan{terminal ? "mixed" : "cash", cash, 0, std::nullopt};
    if (terminal)
        prepared.paymentPlan->terminal = Journal::Terminal{"clip", "clip:T-1", "Terminal Clip", 1000, {}, false, {}, false, false};
    prepared.makeBody = [handoff, change, cash](const QString& key) {
        ZeltoConnectedSaleCreateRequest request;
        request.lines = {{7, "CAF", "Café", 1000, 1, "standard", {}, {}}};
        request.payments = {{"cash", SaleWireMoney::amount(cash), {}, {}, {}}};
        request.expectedTotalCents = 1160;
        request.expectedQuoteHash = QString(64, 'c');
        request.idempotencyKey = key;
        request.kioskHandoff = handoff;
        if (change)
            change(request);
        return ZeltoConnectedSaleWire::encode(request);
    };
    return prepared;
}

inline const ZeltoConnectedKioskHandoff kHandoff{"kiosk-1", kClaim, "reg-1"};

}  // namespace KioskSaleSamples
