#pragma once

#include <optional>

#include <QString>

// The value rules every organization record, draft and request shares.
namespace ZeltoOrganizationAdminValue {

// Trimmed of white space and line breaks at both ends; nothing is "".
QString clean(const std::optional<QString>& value);
// clean() in lower case, the same whatever the system's language.
QString normalized(const std::optional<QString>& value);
// 1 to 200 bytes, each an ASCII letter, digit, "-" or "_": what may go
// into a path, a query or a body as an id.
bool identifier(const QString& value);
// 2 to 100 UTF-16 units without control or format characters.
bool name(const QString& value);

}  // namespace ZeltoOrganizationAdminValue
