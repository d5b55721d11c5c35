#pragma once

#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The sale's own errors, each with the sentence the screens show next to
// the action. `notSent` is what every register-scoped write reports when
// the account refused to send: nothing reached the service.
class ZeltoConnectedSaleError final : public ZeltoDescribedError {
public:
    enum class Case {
        rejected,
        unavailableProduct,
        stockExceeded,
        shiftRequired,
        quoteChanged,
        quoteRequired,
        cashInsufficient,
        pending,
        busy,
        notSent,
        unverified,
        invalidResponse,
    };

    // The service refused; `code` is its error code when one was read.
    static ZeltoConnectedSaleError rejected(std::optional<QString> code = std::nullopt);
    static ZeltoConnectedSaleError make(Case kind);
    // `because`, when given, is what proved that nothing left (a connection
    // that never opened), said in place of the general sentence.
    static ZeltoConnectedSaleError notSent(std::optional<QString> because = std::nullopt);
    // Whether a caught failure is notSent: the proof that a write never left.
    static bool isNotSent(const std::exception_ptr& failure);

    Case kind() const { return m_case; }
    const std::optional<QString>& code() const { return m_code; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }

    // The case and the code; not what proved a write unsent.
    bool operator==(const ZeltoConnectedSaleError& other) const
    {
        return m_case == other.m_case && m_code == other.m_code;
    }

private:
    ZeltoConnectedSaleError(Case kind, std::optional<QString> code);
    Case m_case;
    std::optional<QString> m_code;
    std::optional<QString> m_because;
    QByteArray m_what;
};
