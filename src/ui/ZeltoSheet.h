#pragma once

#include <optional>

#include <QString>
#include <QUuid>

#include "domain/ZeltoOrderLine.h"
#include "domain/ZeltoPayment.h"
#include "domain/ZeltoSale.h"

// The one sheet that the local register window presents. Its identity
// decides whether a new value replaces the sheet on screen: a value of
// another identity closes that sheet and presents its own, a value of the
// same identity keeps it.
struct ZeltoSheet {
    enum class Kind { quickNumber, line, checkout, receipt, product, order, discountApproval, customer, newCustomer,
                      held, quotes };

    Kind kind = Kind::product;
    // quickNumber: the current order when the bar was asked for.
    QUuid orderID;
    // line: the line to edit.
    std::optional<ZeltoOrderLine> line;
    // checkout: the payment method chosen first.
    ZeltoPayment::Method method = ZeltoPayment::Method::cash;
    // receipt: the sale to show.
    std::optional<ZeltoSale> sale;

    static ZeltoSheet quickNumber(const QUuid& orderID);
    static ZeltoSheet editLine(const ZeltoOrderLine& line);
    static ZeltoSheet checkout(ZeltoPayment::Method method);
    static ZeltoSheet receipt(const ZeltoSale& sale);
    static ZeltoSheet of(Kind kind);

    // "quick-number" (whatever the order), "line." and the product's id,
    // "checkout." and the method's raw value, "receipt." and the sale's id,
    // "product", "order", "discount-approval", "customer", "new-customer",
    // "held", "quotes".
    QString id() const;

    bool operator==(const ZeltoSheet&) const = default;
};
