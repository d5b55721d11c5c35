#pragma once

// The documents the order detail asks its opener for.
enum class ZeltoConnectedOrderDocumentAction {
    // The remission PDF.
    remission,
    // The receipt sent to the customer.
    send,
};
