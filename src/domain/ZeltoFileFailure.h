#pragma once

#include <QString>

#include "platform/ZeltoFiles.h"

// How a person is told that a file could not be used: what went wrong in
// words, and what to look at, never the system's name for the error (EACCES)
// nor the C library's English text for it.
namespace ZeltoFileFailure {

// `failed` ("No se pudo guardar el PDF") followed by the cause and what to do:
// "No se pudo guardar el PDF: el disco está lleno. Libera espacio y vuelve a
// intentarlo."
QString sentence(const QString& failed, const ZeltoFileError& error);
// The cause and what to do alone, for a place that already says what failed
// (an alert's title): "El disco está lleno. Libera espacio y vuelve a
// intentarlo."
QString reason(const ZeltoFileError& error);

}  // namespace ZeltoFileFailure
