/*
 * Builds sheet values and derives their text identity. The factories that carry content start from
 * of(), which sets the kind and leaves the rest at its defaults, then fill the field that kind
 * uses. Identity is looser than equality: two quick-number sheets for different orders compare
 * unequal but share one id().
 */
#include "ui/ZeltoSheet.h"

ZeltoSheet ZeltoSheet::quickNumber(const QUuid& orderID)
{
    ZeltoSheet sheet = of(Kind::quickNumber);
    sheet.orderID = orderID;
    return sheet;
}

ZeltoSheet ZeltoSheet::editLine(const ZeltoOrderLine& line)
{
    ZeltoSheet sheet = of(Kind::line);
    sheet.line = line;
    return sheet;
}

ZeltoSheet ZeltoSheet::checkout(ZeltoPayment::Method method)
{
    ZeltoSheet sheet = of(Kind::checkout);
    sheet.method = method;
    return sheet;
}

ZeltoSheet ZeltoSheet::receipt(const ZeltoSale& sale)
{
    ZeltoSheet sheet = of(Kind::receipt);
    sheet.sale = sale;
    return sheet;
}

ZeltoSheet ZeltoSheet::of(Kind kind)
{
    ZeltoSheet sheet;
    sheet.kind = kind;
    return sheet;
}

QString ZeltoSheet::id() const
{
    switch (kind) {
    case Kind::quickNumber:
        return QStringLiteral("quick-number");
    case Kind::line:
        // of(Kind::line) leaves the line empty, and the id is then just "line.".
        return QStringLiteral("line.") + (line ? line->id() : QString());
    case Kind::checkout: {
        const std::string_view raw = rawValue(method);
        // A string view need not end in a null character, so its length is passed along.
        return QStringLiteral("checkout.") + QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    }
    case Kind::receipt:
        // The sale's UUID is written in upper case without braces; without a sale only "receipt."
        // remains.
        return QStringLiteral("receipt.") + (sale ? sale->id.toString(QUuid::WithoutBraces).toUpper() : QString());
    case Kind::product:
        return QStringLiteral("product");
    case Kind::order:
        return QStringLiteral("order");
    case Kind::discountApproval:
        return QStringLiteral("discount-approval");
    case Kind::customer:
        return QStringLiteral("customer");
    case Kind::newCustomer:
        return QStringLiteral("new-customer");
    case Kind::held:
        return QStringLiteral("held");
    case Kind::quotes:
        return QStringLiteral("quotes");
    }
    return {};
}
