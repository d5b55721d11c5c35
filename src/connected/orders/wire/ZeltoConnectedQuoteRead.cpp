/*
 * Turns one read of quotes into a path and its query items. A factory picks the kind and stores
 * its arguments as given; nothing is judged until request(), which checks them and throws before
 * any request exists. The branch is supplied there and becomes the first query item. The list and
 * products kinds share one path and differ in their filters, while detail and document put the
 * quote id into the path.
 */
#include "connected/orders/wire/ZeltoConnectedQuoteRead.h"

#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

const QString kSalesQuotes = QStringLiteral("/api/sales/quotes");

QString instant(const QDateTime& time)
{
    // The closing "Z" is plain text in the format, so it is true only because the time is
    // converted to UTC first.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

}  // namespace

ZeltoConnectedQuoteRead ZeltoConnectedQuoteRead::list(QString search, std::optional<QDateTime> day, int64_t page,
                                                      std::optional<QString> timeZone)
{
    ZeltoConnectedQuoteRead read(Kind::list);
    read.m_search = std::move(search);
    read.m_day = std::move(day);
    read.m_page = page;
    read.m_timeZone = std::move(timeZone);
    return read;
}

ZeltoConnectedQuoteRead ZeltoConnectedQuoteRead::detail(QString id)
{
    ZeltoConnectedQuoteRead read(Kind::detail);
    read.m_id = std::move(id);
    return read;
}

ZeltoConnectedQuoteRead ZeltoConnectedQuoteRead::products(QString id)
{
    ZeltoConnectedQuoteRead read(Kind::products);
    read.m_id = std::move(id);
    return read;
}

ZeltoConnectedQuoteRead ZeltoConnectedQuoteRead::document(QString id)
{
    ZeltoConnectedQuoteRead read(Kind::document);
    read.m_id = std::move(id);
    return read;
}

std::pair<QString, ZeltoConnectedQuery> ZeltoConnectedQuoteRead::request(const QString& branchID) const
{
    using ZeltoConnectedQuoteWire::validID;
    // Checked before the ids are joined into paths and filters; a list has no quote id to check.
    if (!validID(branchID) || (m_kind != Kind::list && !validID(m_id)))
        throw ZeltoConnectedError::invalidScope();
    ZeltoConnectedQuery query{{QStringLiteral("branch"), branchID}};
    const auto add = [&query](const QString& name, const QString& value) { query.append({name, value}); };
    switch (m_kind) {
    case Kind::list: {
        const QString search = m_search.trimmed();
        // The limit counts UTF-8 bytes after trimming, so an "é" uses two of the 240.
        if (m_page < 1 || m_page > 500 || search.toUtf8().size() > 240)
            throw ZeltoConnectedError::invalidScope();
        add(QStringLiteral("pagination[page]"), QString::number(m_page));
        // Must agree with kPageSize in ZeltoConnectedQuoteWire.cpp, where listPage() refuses a
        // reply with a 26th row.
        add(QStringLiteral("pagination[pageSize]"), QStringLiteral("25"));
        add(QStringLiteral("sort[0]"), QStringLiteral("createdAt:desc"));
        const QStringList fields{"documentId", "quote_number", "quote_status", "title",
                                 "total_cents", "valid_until",  "createdAt",    "currency_code"};
        for (qsizetype i = 0; i < fields.size(); ++i)
            add(QStringLiteral("fields[%1]").arg(i), fields.at(i));
        add(QStringLiteral("populate[customer][fields][0]"), QStringLiteral("firstName"));
        add(QStringLiteral("populate[customer][fields][1]"), QStringLiteral("lastName"));
        if (!search.isEmpty()) {
            const QStringList paths{"[quote_number]", "[title]", "[customer][firstName]", "[customer][lastName]"};
            for (qsizetype i = 0; i < paths.size(); ++i)
                add(QStringLiteral("filters[$or][%1]").arg(i) + paths.at(i) + QStringLiteral("[$containsi]"), search);
        }
        if (m_day) {
            const QTimeZone zone = ZeltoConnectedQuoteWire::zone(m_timeZone);
            const QDate date = m_day->toTimeZone(zone).date();
            const QDateTime start = date.startOfDay(zone);
            // The end is the start of the next date, not 24 hours later, so a day of 23 or 25
            // hours at a clock change is still covered whole. In a zone at UTC−6 the bounds are
            // 06:00Z and 06:00Z of the next day, the second one excluded.
            const QDateTime end = date.addDays(1).startOfDay(zone);
            if (!start.isValid() || !end.isValid())
                throw ZeltoConnectedError::invalidScope();
            add(QStringLiteral("filters[createdAt][$gte]"), instant(start));
            add(QStringLiteral("filters[createdAt][$lt]"), instant(end));
        }
        return {kSalesQuotes, query};
    }
    case Kind::detail:
        return {kSalesQuotes + QLatin1Char('/') + m_id, query};
    case Kind::products:
        add(QStringLiteral("filters[documentId][$eq]"), m_id);
        // Room for two rows, so a second quote under the same id would show in the reply.
        add(QStringLiteral("pagination[pageSize]"), QStringLiteral("2"));
        add(QStringLiteral("populate[lines][populate][product][fields][0]"), QStringLiteral("documentId"));
        add(QStringLiteral("populate[branch][fields][0]"), QStringLiteral("documentId"));
        return {kSalesQuotes, query};
    case Kind::document:
        return {QStringLiteral("/api/mobile/pos/quotes/") + m_id + QStringLiteral("/pdf"), query};
    }
    return {};
}
