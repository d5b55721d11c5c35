#pragma once

#include <QString>

// One sale of the branch's sales list.
struct ZeltoConnectedSaleSummary {
    enum class Status { pending, completed, canceled, refunded, cod_pending, unknown };
};

// The status as the service writes it: the case name.
QString rawValue(ZeltoConnectedSaleSummary::Status status);
