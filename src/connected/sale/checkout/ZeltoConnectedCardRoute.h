#pragma once

#include <QString>

// How the card share of a checkout is charged: on a card terminal through
// the service, or outside the system with a typed authorisation reference.
struct ZeltoConnectedCardRoute {
    enum class Kind { terminal, manual };

    Kind kind = Kind::manual;
    // terminal: the terminal's key.
    QString terminalKey;

    static ZeltoConnectedCardRoute terminal(QString key) { return {Kind::terminal, std::move(key)}; }
    static ZeltoConnectedCardRoute manual() { return {Kind::manual, {}}; }

    bool operator==(const ZeltoConnectedCardRoute&) const = default;
};
