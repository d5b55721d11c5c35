#include "local/ZeltoDemoStateEncoder.h"

#include "domain/ZeltoError.h"

namespace {

// Every member of the document but the sales, which come already encoded.
// The structured binding names each field once: a field added to the
// document stops the build here until it is copied too, so nothing is ever
// silently left out of a save.
ZeltoDemoState shellOf(const ZeltoDemoState& state)
{
    const auto& [version, revision, catalog, customers, order, nextOrderNumber, heldOrders, sales, activeShift,
                 closedShifts, inventoryMovements, freeInstallationID, localOperationPreferences, demoOperatorRole,
                 demoDiscountApprovals, localCategories, demoQuotes, nextDemoQuoteNumber] = state;
    (void)sales;
    ZeltoDemoState shell;
    shell.version = version;
    shell.revision = revision;
    shell.catalog = catalog;
    shell.customers = customers;
    shell.order = order;
    shell.nextOrderNumber = nextOrderNumber;
    shell.heldOrders = heldOrders;
    shell.activeShift = activeShift;
    shell.closedShifts = closedShifts;
    shell.inventoryMovements = inventoryMovements;
    shell.freeInstallationID = freeInstallationID;
    shell.localOperationPreferences = localOperationPreferences;
    shell.demoOperatorRole = demoOperatorRole;
    shell.demoDiscountApprovals = demoDiscountApprovals;
    shell.localCategories = localCategories;
    shell.demoQuotes = demoQuotes;
    shell.nextDemoQuoteNumber = nextDemoQuoteNumber;
    return shell;
}

// The failure ZeltoDemoState::encode() reports for a value JSON cannot hold.
ZeltoError encodingFailure()
{
    return ZeltoError::storage(QStringLiteral("No se pudo preparar el documento de Zelto para guardarlo."));
}

QByteArray encodeSale(const ZeltoSale& sale)
{
    try {
        JsonStreamWriter json;
        writeJson(json, sale);
        return json.takeBytes();
    } catch (const JsonError&) {
        throw encodingFailure();
    }
}

}  // namespace

ZeltoDemoStateEncoder::Sales ZeltoDemoStateEncoder::match(const std::vector<ZeltoSale>& sales)
{
    Sales matched;
    matched.reserve(sales.size());
    const std::lock_guard lock(m_mutex);
    for (const ZeltoSale& sale : sales) {
        const auto kept = m_kept.find(sale.id);
        if (kept != m_kept.end() && kept->second->sale == sale)
            matched.push_back(kept->second);
        else
            matched.push_back(std::make_shared<Sale>(Sale{sale, {}}));
    }
    return matched;
}

QByteArray ZeltoDemoStateEncoder::encode(const ZeltoDemoState& state, const Sales& sales)
{
    const std::lock_guard lock(m_mutex);
    size_t salesBytes = 0;
    for (const std::shared_ptr<Sale>& sale : sales) {
        if (sale->json.isEmpty())
            sale->json = encodeSale(sale->sale);
        salesBytes += size_t(sale->json.size()) + 1;
    }

    JsonValue shell;
    try {
        shell = toJson(shellOf(state));
    } catch (const JsonError&) {
        throw encodingFailure();
    }

    QByteArray out;
    out.reserve(qsizetype(salesBytes + 65'536));
    out.append('{');
    bool first = true;
    for (const auto& [key, value] : shell.object()) {
        if (!first)
            out.append(',');
        first = false;
        out.append('"').append(key.data(), qsizetype(key.size())).append("\":");
        if (key == "sales") {
            out.append('[');
            for (size_t i = 0; i < sales.size(); ++i) {
                if (i > 0)
                    out.append(',');
                out.append(sales[i]->json);
            }
            out.append(']');
        } else {
            std::string member;
            try {
                member = writeJson(value);
            } catch (const JsonError&) {
                throw encodingFailure();
            }
            out.append(member.data(), qsizetype(member.size()));
        }
    }
    out.append('}');

    // The sales of this document are kept for the next save. Sales are never
    // removed from a business, so entries of other documents (a restored
    // backup) are dropped only once they pile up.
    if (m_kept.size() > sales.size() + kStaleAllowance)
        m_kept.clear();
    for (const std::shared_ptr<Sale>& sale : sales) {
        std::shared_ptr<Sale>& kept = m_kept[sale->sale.id];
        if (kept != sale)
            kept = sale;
    }
    return out;
}
