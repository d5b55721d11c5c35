#pragma once

#include <optional>
#include <utility>

#include <QDateTime>
#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"

// One read of the branch's quotes.
class ZeltoConnectedQuoteRead {
public:
    enum class Kind { list, detail, products, document };

    // A page of the list, searched and optionally narrowed to the day that
    // holds `day` in `timeZone`.
    static ZeltoConnectedQuoteRead list(QString search, std::optional<QDateTime> day, int64_t page,
                                        std::optional<QString> timeZone);
    static ZeltoConnectedQuoteRead detail(QString id);
    static ZeltoConnectedQuoteRead products(QString id);
    static ZeltoConnectedQuoteRead document(QString id);

    Kind kind() const { return m_kind; }

    // Path and query items in order, every read with "branch". Throws
    // invalidScope for a bad branch or quote id, a page outside 1 to 500, a
    // search over 240 bytes, or a day whose bounds cannot be formed.
    std::pair<QString, ZeltoConnectedQuery> request(const QString& branchID) const;

private:
    explicit ZeltoConnectedQuoteRead(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    QString m_id;
    QString m_search;
    std::optional<QDateTime> m_day;
    int64_t m_page = 1;
    std::optional<QString> m_timeZone;
};
