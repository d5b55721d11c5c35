#pragma once

#include <exception>
#include <string>

#include <QString>

// The failure of the connected cash shift's exchanges with the service. Its
// description is the Spanish text the screens show unchanged. Kept beside
// the session's errors so that everything that reads a cash reply, the cash
// engine and the printed cash close alike, raises the same error.
class ZeltoConnectedCashError final : public std::exception {
public:
    enum class Case {
        // A cash reply was incomplete or belonged to another shift.
        invalidResponse,
    };

    static ZeltoConnectedCashError invalidResponse() { return ZeltoConnectedCashError(Case::invalidResponse); }

    Case kind() const { return m_case; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ZeltoConnectedCashError& other) const { return m_case == other.m_case; }

private:
    explicit ZeltoConnectedCashError(Case kind);
    Case m_case;
    std::string m_what;
};
