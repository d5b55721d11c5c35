#pragma once

#include <exception>

#include <QString>

// What the table screen shows of a failure: the error's own Spanish
// sentence, or, for anything without one, the connected error of a reply
// that could not be verified.
namespace ZeltoServeFailure {

QString text(const std::exception_ptr& error);

}  // namespace ZeltoServeFailure
