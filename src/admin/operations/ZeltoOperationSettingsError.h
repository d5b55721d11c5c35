#pragma once

#include <string>

#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of the operation settings and terminal records: a refused
// edit with its Spanish reason, a reply that does not belong where it was
// asked, and a write whose outcome nobody can confirm.
class ZeltoOperationSettingsError final : public ZeltoDescribedError {
public:
    enum class Case { invalidValue, invalidResponse, uncertainWrite };

    static ZeltoOperationSettingsError invalidValue(const QString& message)
    {
        return ZeltoOperationSettingsError(Case::invalidValue, message);
    }
    static ZeltoOperationSettingsError invalidResponse() { return ZeltoOperationSettingsError(Case::invalidResponse); }
    static ZeltoOperationSettingsError uncertainWrite() { return ZeltoOperationSettingsError(Case::uncertainWrite); }

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ZeltoOperationSettingsError& other) const
    {
        return m_case == other.m_case && m_message == other.m_message;
    }

private:
    explicit ZeltoOperationSettingsError(Case kind, QString message = {});
    Case m_case;
    QString m_message;
    std::string m_what;
};
