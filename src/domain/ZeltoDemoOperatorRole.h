#pragma once

#include "domain/ZeltoJsonRecord.h"

// Role of the demonstration's operator; a document without one means admin.
enum class ZeltoDemoOperatorRole { admin, supervisor, accounting, sales, staff };

// "admin", "supervisor", "contador", "ventas", "staff".
std::string_view rawValue(ZeltoDemoOperatorRole role);
template <> std::optional<ZeltoDemoOperatorRole> fromRaw<ZeltoDemoOperatorRole>(std::string_view raw);
// Whether the role may decide on what needs supervision.
bool canSupervise(ZeltoDemoOperatorRole role);

void writeJson(JsonStreamWriter& json, ZeltoDemoOperatorRole role);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoOperatorRole& value);
