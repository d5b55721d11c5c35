#pragma once

#include <cstdint>
#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of the cash shift, with the sentences shown for them. Kept
// beside the session's errors so that everything that reads a cash reply,
// the cash engine and the printed cash close alike, raises the same error.
// `notSent` proves that a write never left: its journal entry can be dropped.
class ZeltoConnectedCashError final : public ZeltoDescribedError {
public:
    enum class Case {
        rejected,
        notSent,
        alreadyOpen,
        shiftChanged,
        previewChanged,
        invalidResponse,
        unavailableEvidence,
        uncertain,
        deniedDecision,
    };

    static ZeltoConnectedCashError rejected(int64_t status, std::optional<QString> code);
    static ZeltoConnectedCashError make(Case kind);
    // `because`, when given, is what proved that nothing left (a connection
    // that never opened), said in place of the general sentence.
    static ZeltoConnectedCashError notSent(std::optional<QString> because = std::nullopt);
    static ZeltoConnectedCashError invalidResponse() { return make(Case::invalidResponse); }

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }
    // Not what proved a write unsent.
    bool operator==(const ZeltoConnectedCashError& other) const
    {
        return m_case == other.m_case && m_status == other.m_status && m_code == other.m_code;
    }

private:
    ZeltoConnectedCashError(Case kind, int64_t status, std::optional<QString> code);
    Case m_case;
    int64_t m_status;
    std::optional<QString> m_code;
    std::optional<QString> m_because;
    QByteArray m_what;
};
