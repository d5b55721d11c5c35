#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failure of one printer transport: a case of the transport's own
// enumeration, whose Spanish description (found by `describe(Case)` beside the
// enumeration) screens show unchanged. Only the case `uncertain` means bytes
// may have reached the printer.
template <class Case> class ZeltoThermalFailure final : public ZeltoDescribedError {
public:
    explicit ZeltoThermalFailure(Case kind) : m_case(kind), m_what(describe(kind).toUtf8()) {}

    Case kind() const { return m_case; }
    QString description() const override { return describe(m_case); }
    // Paper may have come out, so a repeat may print a duplicate.
    bool mayHavePrinted() const { return m_case == Case::uncertain; }
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ZeltoThermalFailure& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_what;
};

// Every transport refuses, before touching any device or server, a ticket
// that is not 3 to 65,536 bytes long beginning with ESC @ (1B 40).
namespace ZeltoThermalTicketRule {

constexpr qsizetype kMinimumBytes = 3;
constexpr qsizetype kMaximumBytes = 65'536;

bool accepts(const QByteArray& ticket);

}  // namespace ZeltoThermalTicketRule
