#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/sale/wire/ZeltoConnectedSaleItem.h"

enum class ZeltoConnectedServeDiscountDecision { approved, rejected };

// One write about discount approvals: a request, a decision or a
// cancellation.
class ZeltoConnectedServeDiscountMutation {
public:
    enum class Kind { request, decision, cancel };

    static ZeltoConnectedServeDiscountMutation request(std::vector<ZeltoConnectedSaleItem> lines, QString reason);
    static ZeltoConnectedServeDiscountMutation decision(QString id, ZeltoConnectedServeDiscountDecision decision,
                                                        QString comment);
    static ZeltoConnectedServeDiscountMutation cancel(QString id);

    Kind kind() const { return m_kind; }

    // The service path and the JSON body (none for a cancellation). Throws
    // ZeltoConnectedServeDiscountError: needsReason or needsDecisionReason
    // for a trimmed text outside 3 to 500 characters, invalidResponse for a
    // bad approval id or lines without a discount to approve.
    std::pair<QString, std::optional<QByteArray>> destination() const;

    // Gross and discount of the lines; invalidResponse unless 1 to 500 sound
    // lines carry a discount of at least one cent.
    static std::pair<int64_t, int64_t> metrics(const std::vector<ZeltoConnectedSaleItem>& lines);
    // 1 to 128 bytes of ASCII letters, digits, "-" and "_".
    static bool validIdentifier(const QString& text);

private:
    explicit ZeltoConnectedServeDiscountMutation(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    std::vector<ZeltoConnectedSaleItem> m_lines;
    QString m_text;
    QString m_id;
    ZeltoConnectedServeDiscountDecision m_decision = ZeltoConnectedServeDiscountDecision::approved;
};
