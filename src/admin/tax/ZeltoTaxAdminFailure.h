#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failure of the administration panes: the sentence for the operator
// and, for a refusal by the service, its HTTP status and error code, which
// tell whether a write provably did not apply.
class ZeltoTaxAdminFailure final : public ZeltoDescribedError {
public:
    ZeltoTaxAdminFailure(QString message, std::optional<int> status = std::nullopt,
                         std::optional<QString> code = std::nullopt);

    // `data` unchanged for a 2xx status; otherwise throws the failure read
    // from the service's error body {"error", "code"}.
    static QByteArray validated(const QByteArray& data, int status);

    // True only for a refusal that proves the service did not apply the
    // write: a 4xx other than 408, 425 and 429, whose code does not say the
    // outcome is unknown.
    bool isDefinitiveRejection() const;

    const QString& message() const { return m_message; }
    const std::optional<int>& status() const { return m_status; }
    const std::optional<QString>& code() const { return m_code; }

    QString description() const override { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ZeltoTaxAdminFailure& other) const
    {
        return m_message == other.m_message && m_status == other.m_status && m_code == other.m_code;
    }

private:
    QString m_message;
    std::optional<int> m_status;
    std::optional<QString> m_code;
    QByteArray m_what;
};
