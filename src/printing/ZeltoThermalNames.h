#pragma once

#include <QString>

// The order a file browser lists names in: case-insensitive, digits compared
// by value ("Puerto 2" before "Puerto 10").
namespace ZeltoThermalNames {

bool standardLess(const QString& left, const QString& right);

}  // namespace ZeltoThermalNames
