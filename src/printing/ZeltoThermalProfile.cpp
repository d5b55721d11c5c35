/*
 * Checks a paper profile, derives the measurements a ticket needs from it and converts it to and
 * from JSON. The derivations build on each other: columns and dots both start from
 * effectivePrintableWidthMM(), which falls back on the roll width. They also accept a profile that
 * has not been validated, so they clamp their results and guard against values that are not
 * finite. Reading JSON fills in defaults but checks no ranges; that is left to validate().
 */
#include "printing/ZeltoThermalProfile.h"

#include <cmath>

#include "domain/ZeltoError.h"
#include "printing/ZeltoPrinterJson.h"

namespace {

// Both tables are indexed by the enum's numeric value, so their order has to match the
// declarations. The words are also the stored form: changing one makes saved profiles that use it
// unreadable.
constexpr std::array<std::string_view, 3> kCodePages{"ascii", "cp850", "cp858"};
constexpr std::array<std::string_view, 3> kCuts{"none", "full", "partial"};

void failThermalProfile(const char* message)
{
    throw ZeltoError::invalid(QString::fromUtf8(message));
}

}  // namespace

const ZeltoThermalProfile& ZeltoThermalProfile::legacy()
{
    // The values follow the field order: roll, printable width, columns, code page,
    // selectCodePage, table index, print area, cut, feed lines. A field inserted in the struct
    // shifts them.
    static const ZeltoThermalProfile profile{
        58, std::nullopt, std::nullopt, CodePage::ascii, false, std::nullopt, false, Cut::none, 2};
    return profile;
}

void ZeltoThermalProfile::validatePaper() const
{
    // NaN would slip past both range comparisons, as each is false for it, hence the separate
    // isfinite test.
    if (!std::isfinite(rollWidthMM) || rollWidthMM < 20 || rollWidthMM > 1000)
        failThermalProfile("El ancho del rollo debe estar entre 20 y 1000 mm.");
    if (printableWidthMM
        && (!std::isfinite(*printableWidthMM) || *printableWidthMM < 10 || *printableWidthMM > rollWidthMM))
        failThermalProfile("El ancho imprimible debe ir de 10 mm hasta el ancho del rollo.");
}

void ZeltoThermalProfile::validate() const
{
    // The roll is checked first because the printable width is measured against it.
    validatePaper();
    if (columns && (*columns < 8 || *columns > 512))
        failThermalProfile("El ticket debe tener entre 8 y 512 columnas.");
    if (codePageIndex && (*codePageIndex < 0 || *codePageIndex > 255))
        failThermalProfile("El índice de la página de códigos debe estar entre 0 y 255.");
    if (feedLines < 0 || feedLines > 10)
        failThermalProfile("El avance de papel debe estar entre 0 y 10 líneas.");
}

double ZeltoThermalProfile::effectivePrintableWidthMM() const
{
    if (printableWidthMM)
        return *printableWidthMM;
    const double margin = rollWidthMM <= 60 ? 10 : 8;
    // The lower bound only takes effect for rolls under 20 mm, which validatePaper() refuses: 15
    // mm would give 5 and yields 10.
    return std::max(rollWidthMM - margin, 10.0);
}

int64_t ZeltoThermalProfile::effectiveColumns() const
{
    if (columns)
        return *columns;
    // Rounded down so that a partial character is not counted: 50 mm is 400 dots, or 33.3
    // characters, and gives 33. A 1000 mm roll leaves 992 mm, which makes 661 and is capped at
    // 512.
    const double derived = std::floor(effectivePrintableWidthMM() * 8 / 12);
    // Tested before the cast because clamp passes NaN through, and converting NaN to an integer is
    // undefined.
    if (!std::isfinite(derived))
        return 8;
    return int64_t(std::clamp(derived, 8.0, 512.0));
}

int64_t ZeltoThermalProfile::printableDots() const
{
    const double dots = std::floor(effectivePrintableWidthMM() * 8);
    if (!std::isfinite(dots))
        return 0;
    // A valid profile stays far below the cap, since 1000 mm makes 8000 dots.
    return int64_t(std::clamp(dots, 0.0, 65535.0));
}

std::string_view rawValue(ZeltoThermalProfile::CodePage codePage)
{
    return kCodePages[size_t(codePage)];
}

template <> std::optional<ZeltoThermalProfile::CodePage> fromRaw<ZeltoThermalProfile::CodePage>(std::string_view raw)
{
    return rawLookup<ZeltoThermalProfile::CodePage>(kCodePages, raw);
}

QString title(ZeltoThermalProfile::CodePage codePage)
{
    return QString::fromLatin1(rawValue(codePage)).toUpper();
}

std::string_view rawValue(ZeltoThermalProfile::Cut cut)
{
    return kCuts[size_t(cut)];
}

template <> std::optional<ZeltoThermalProfile::Cut> fromRaw<ZeltoThermalProfile::Cut>(std::string_view raw)
{
    return rawLookup<ZeltoThermalProfile::Cut>(kCuts, raw);
}

void writeJson(JsonStreamWriter& json, const ZeltoThermalProfile& profile)
{
    json.beginObject();
    json.key("rollWidthMM");
    json.number(profile.rollWidthMM);
    if (profile.printableWidthMM) {
        json.key("printableWidthMM");
        json.number(*profile.printableWidthMM);
    }
    if (profile.columns) {
        json.key("columns");
        json.integer(*profile.columns);
    }
    json.key("codePage");
    json.string(rawValue(profile.codePage));
    json.key("selectCodePage");
    json.boolean(profile.selectCodePage);
    if (profile.codePageIndex) {
        json.key("codePageIndex");
        json.integer(*profile.codePageIndex);
    }
    json.key("setPrintArea");
    json.boolean(profile.setPrintArea);
    json.key("cut");
    json.string(rawValue(profile.cut));
    json.key("feedLines");
    json.integer(profile.feedLines);
    json.endObject();
}

ZeltoThermalProfile storedThermalProfile(const JsonValue& json)
{
    using namespace ZeltoPrinterJson;
    const JsonValue& stored = object(json);
    const ZeltoThermalProfile defaults;
    // Starts from the defaults, and the optional fields are read without a fallback, so a missing
    // key keeps its meaning of "automatic".
    ZeltoThermalProfile profile;
    profile.rollWidthMM = real(stored, "rollWidthMM", defaults.rollWidthMM);
    profile.printableWidthMM = optionalReal(stored, "printableWidthMM");
    profile.columns = optionalInteger(stored, "columns");
    profile.codePage = raw(stored, "codePage", defaults.codePage);
    profile.selectCodePage = boolean(stored, "selectCodePage", defaults.selectCodePage);
    profile.codePageIndex = optionalInteger(stored, "codePageIndex");
    profile.setPrintArea = boolean(stored, "setPrintArea", defaults.setPrintArea);
    profile.cut = raw(stored, "cut", defaults.cut);
    profile.feedLines = integer(stored, "feedLines", defaults.feedLines);
    return profile;
}
