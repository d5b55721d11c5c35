#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// Where a card-terminal charge stands.
enum class ZeltoConnectedCheckoutTerminalPhase {
    preparing,
    readyToSend,
    pending,
    uncertain,
    declined,
    approved,
    verifiedNoCharge,
    needsReview,
};

// "Preparando el cobro", "Cobro en terminal", … as the panel heads the phase.
QString title(ZeltoConnectedCheckoutTerminalPhase phase);
// The system symbol name the panel shows beside the title.
QString symbol(ZeltoConnectedCheckoutTerminalPhase phase);
// Whether a charge may be at the terminal in this phase: it left, or may
// have, and nothing has said it was not made.
bool mayBeCharging(ZeltoConnectedCheckoutTerminalPhase phase);

// The terminal panel's whole content.
struct ZeltoConnectedCheckoutTerminalStatus {
    ZeltoConnectedCheckoutTerminalPhase phase = ZeltoConnectedCheckoutTerminalPhase::preparing;
    QString message;
    std::optional<QString> orderFolio;
    std::optional<QString> terminalLabel;
    // Sent to the terminal.
    std::optional<int64_t> amountCents;
    // The panel offers to ask the service for the charge's result.
    bool canCheck = false;
    // The panel offers to abandon the attempt.
    bool canCancel = false;
    // The panel offers another attempt for the same order.
    bool canRetry = false;

    bool operator==(const ZeltoConnectedCheckoutTerminalStatus&) const = default;
};
