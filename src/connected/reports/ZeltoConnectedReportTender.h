#pragma once

#include <optional>

#include <QString>

// The payment-method filter of the sales report, in the order it is offered.
enum class ZeltoConnectedReportTender { all, cash, debit, credit, transfer, storeCredit };

inline constexpr ZeltoConnectedReportTender kZeltoConnectedReportTenders[] = {
    ZeltoConnectedReportTender::all,    ZeltoConnectedReportTender::cash,     ZeltoConnectedReportTender::debit,
    ZeltoConnectedReportTender::credit, ZeltoConnectedReportTender::transfer, ZeltoConnectedReportTender::storeCredit};

// The wire value: "" for `all`, "cash", "debit_card", "credit_card",
// "transfer", "store_credit".
QString rawValue(ZeltoConnectedReportTender tender);
// The case of exactly that wire value, or nothing.
std::optional<ZeltoConnectedReportTender> reportTender(const QString& raw);
// "Todos", "Efectivo", "Tarjeta débito", "Tarjeta crédito", "Transferencia",
// "Crédito emitido".
QString label(ZeltoConnectedReportTender tender);

namespace ZeltoConnectedReportTenders {

// A payment method as report rows name it, as people read it: "card" and
// "debit" are the debit card, "credit" the credit card, a wire value its
// label; any other name as it stands.
QString label(const QString& method);

}  // namespace ZeltoConnectedReportTenders
