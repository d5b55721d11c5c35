#include "local/engine/ZeltoDemoStateEncoder.h"

#include <algorithm>
#include <stdexcept>

#include "domain/ZeltoError.h"

namespace {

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

std::string ZeltoDemoStateEncoder::encode(const ZeltoDemoState& state, const Sales& sales)
{
    const std::lock_guard lock(m_mutex);
    size_t salesBytes = 0;
    for (const std::shared_ptr<Sale>& sale : sales) {
        if (sale->json.isEmpty())
            sale->json = encodeSale(sale->sale);
        salesBytes += size_t(sale->json.size()) + 1;
    }

    if (sales.size() != state.sales.size())
        throw std::logic_error("encoder entries do not match the document's sales");
    JsonStreamWriter json;
    // The rest of the document (a catalog with photos is megabytes) is
    // about as large as last time: one buffer, never moved while it grows.
    json.reserve(std::max(salesBytes + 65'536, m_lastBytes + m_lastBytes / 8));
    try {
        writeJson(json, state, [&sales](JsonStreamWriter& out, size_t index) {
            const QByteArray& text = sales[index]->json;
            out.raw(std::string_view(text.constData(), size_t(text.size())));
        });
    } catch (const JsonError&) {
        throw encodingFailure();
    }
    std::string out = json.take();
    m_lastBytes = out.size();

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
