/*
 * Resolves scanned or typed text to the id of a sold order. The text is trimmed and measured
 * first, then sent as a history search, and the decoded first page is narrowed to an exact match.
 */
#include "connected/workspace/ZeltoConnectedScannedOrder.h"

#include "connected/gateway/ZeltoConnectedHistoryReads.h"
#include "connected/reports/ZeltoConnectedSalesPage.h"

namespace {

constexpr qsizetype kLargestCodeBytes = 200;

bool isTrimmed(QChar c)
{
    return c.isSpace() || c == u'#';
}

}  // namespace

namespace ZeltoConnectedScannedOrder {

std::optional<QString> searchText(const QString& code)
{
    qsizetype begin = 0;
    qsizetype end = code.size();
    // " #A-15 " comes out as "A-15". For "##" begin reaches end, the second loop does not run and
    // the text is empty.
    while (begin < end && isTrimmed(code[begin]))
        ++begin;
    while (end > begin && isTrimmed(code[end - 1]))
        --end;
    const QString text = code.mid(begin, end - begin);
    // The limit counts bytes, not characters: 101 times "ñ" makes 202 bytes and is refused.
    if (text.isEmpty() || text.toUtf8().size() > kLargestCodeBytes)
        return std::nullopt;
    return text;
}

std::optional<QString> pick(const QString& text, const std::vector<ZeltoConnectedSaleSummary>& sales)
{
    for (const ZeltoConnectedSaleSummary& sale : sales)
        if (sale.id == text || (sale.folio && sale.folio->compare(text, Qt::CaseInsensitive) == 0))
            return sale.id;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> find(ZeltoConnectedAccount& account, ZeltoConnectedScope scope, QString code)
{
    const std::optional<QString> text = searchText(code);
    if (!text)
        co_return std::nullopt;
    auto reading = ZeltoConnectedHistoryReads::saleHistory(account, *text, 1, std::nullopt, scope);
    const QByteArray reply = co_await reading;
    const ZeltoConnectedSalesPage page = ZeltoConnectedSalesPage::decode(reply, 1);
    co_return pick(*text, page.sales);
}

}  // namespace ZeltoConnectedScannedOrder
