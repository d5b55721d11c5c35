#pragma once

#include <variant>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedSaleQuoteDisplay.h"
#include "connected/sale/wire/ZeltoConnectedSaleReceiptDisplay.h"

// The one published stage of a connected sale. Two states are equal when
// their case and their value are: quoted(d) differs from charging(d).
class ZeltoConnectedSaleState {
public:
    enum class Case {
        // The working order may be edited; no sale is under way.
        editing,
        // The service's tax quote is awaited.
        quoting,
        // The quote is held; the checkout may open.
        quoted,
        // The submission of that quote runs.
        charging,
        // A sale of this register is unresolved; the sentence says what next.
        recovery,
        // Recorded and verified; shown until a new sale starts.
        receipt,
    };

    ZeltoConnectedSaleState() = default;

    static ZeltoConnectedSaleState editing() { return {}; }
    static ZeltoConnectedSaleState quoting() { return ZeltoConnectedSaleState(Case::quoting, std::monostate{}); }
    static ZeltoConnectedSaleState quoted(ZeltoConnectedSaleQuoteDisplay display)
    {
        return ZeltoConnectedSaleState(Case::quoted, std::move(display));
    }
    static ZeltoConnectedSaleState charging(ZeltoConnectedSaleQuoteDisplay display)
    {
        return ZeltoConnectedSaleState(Case::charging, std::move(display));
    }
    static ZeltoConnectedSaleState recovery(QString message)
    {
        return ZeltoConnectedSaleState(Case::recovery, std::move(message));
    }
    static ZeltoConnectedSaleState receipt(ZeltoConnectedSaleReceiptDisplay display)
    {
        return ZeltoConnectedSaleState(Case::receipt, std::move(display));
    }

    Case kind() const { return m_case; }
    // The display of quoted and charging, else nothing.
    const ZeltoConnectedSaleQuoteDisplay* quote() const { return std::get_if<ZeltoConnectedSaleQuoteDisplay>(&m_value); }
    // The sentence of recovery, else nothing.
    const QString* recoveryMessage() const { return std::get_if<QString>(&m_value); }
    // The receipt of receipt, else nothing.
    const ZeltoConnectedSaleReceiptDisplay* receiptDisplay() const
    {
        return std::get_if<ZeltoConnectedSaleReceiptDisplay>(&m_value);
    }

    bool operator==(const ZeltoConnectedSaleState&) const = default;

private:
    using Value = std::variant<std::monostate, ZeltoConnectedSaleQuoteDisplay, QString, ZeltoConnectedSaleReceiptDisplay>;
    ZeltoConnectedSaleState(Case kind, Value value) : m_case(kind), m_value(std::move(value)) {}

    Case m_case = Case::editing;
    Value m_value;
};
