#pragma once

#include <map>
#include <optional>

#include <QByteArray>
#include <QString>

#include "admin/branding/ZeltoBrandingAdminVariant.h"
#include "domain/ZeltoLocalRaster.h"

// The formats of the receipt branding: colours, the PNG gate of a logo, the
// save body and the stored logos' text. Stateless; any thread.
namespace ZeltoBrandingAdminWire {

// A chosen logo file.
constexpr qsizetype kMaxFileBytes = 2'097'152;
// The data-URI prefix plus the Base64 length of kMaxFileBytes: a stored
// logo's text longer than this cannot hold a logo and is not decoded.
constexpr qsizetype kMaxStoredBytes = 2'796'226;
constexpr const char* kDataURIPrefix = "data:image/png;base64,";
constexpr const char* kRefused = "Revisa los colores hexadecimales y los logos PNG.";

// One complete, single-image PNG of at most 2 MiB, 8 192 pixels a side and
// 16 777 216 pixels, whatever its colour type, depth or interlacing: its
// thumbnail and its tickets bring it down by rows (ZeltoPngReduction), so
// 8 192 × 2 048 of RGBA in 65 KB costs no whole 64 MiB decode.
constexpr ZeltoLocalRaster::Limits kLogoLimits{kMaxFileBytes, 8'192, 16'777'216, true};

// "#" and 3 or 6 hexadecimal digits, either case, nothing else.
bool hex(const QString& text);

// Whether `data` passes the logo gate; read by the program's own header
// walk, never by a decoder.
bool validatePNG(const QByteArray& data);

// The save body: a compact object of texts with keys in byte order; the
// colours exactly as typed, each chosen logo under its variant's raw value
// as "data:image/png;base64," and standard Base64. Throws
// ZeltoTaxAdminFailure(kRefused) without status or code when a colour or a
// logo does not pass.
QByteArray payload(const QString& primary, const QString& secondary,
                   const std::map<ZeltoBrandingAdminVariant, QByteArray>& images);

// The PNG a stored logo's text holds: none past kMaxStoredBytes of UTF-8
// (undecoded), else the prefix dropped when present, strict Base64, and the
// gate.
std::optional<QByteArray> storedLogo(const QString& text);

}  // namespace ZeltoBrandingAdminWire
