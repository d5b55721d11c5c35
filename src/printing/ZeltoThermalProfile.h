#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QString>

#include "domain/ZeltoJsonRecord.h"

// The paper roll and the few ESC/POS commands a ticket may send: roll and
// printable width, characters per line, character table, print area, cut and
// final feed. Held inside the printer configuration; widths are millimetres.
struct ZeltoThermalProfile {
    enum class CodePage { ascii, cp850, cp858 };
    enum class Cut { none, full, partial };

    double rollWidthMM = 80;
    // Absent: automatic (the roll minus its margins).
    std::optional<double> printableWidthMM;
    // Absent: derived from the printable width.
    std::optional<int64_t> columns;
    CodePage codePage = CodePage::cp858;
    bool selectCodePage = true;
    // The printer's table number; absent selects the code page's usual one.
    std::optional<int64_t> codePageIndex;
    bool setPrintArea = true;
    Cut cut = Cut::full;
    int64_t feedLines = 3;

    // The fixed 58 mm profile of the USB setup carried over from the earlier
    // USB switch: plain ASCII, no print area, no cut, two feed lines.
    static const ZeltoThermalProfile& legacy();
    bool isLegacy() const { return *this == legacy(); }

    // Roll 20 to 1000 mm; an explicit printable width 10 mm up to the roll.
    // Throws ZeltoError::invalid.
    void validatePaper() const;
    // validatePaper(), then columns 8 to 512, table 0 to 255, feed 0 to 10.
    void validate() const;

    // The explicit width, else the roll minus 10 mm (rolls up to 60 mm) or
    // minus 8 mm, never under 10 mm: 80 mm -> 72 mm, 58 mm -> 48 mm.
    double effectivePrintableWidthMM() const;
    // The explicit columns, else 8 dots per mm over 12-dot characters, kept
    // within 8 to 512: 72 mm -> 48, 48 mm -> 32.
    int64_t effectiveColumns() const;
    // The printable width in printer dots (8 per mm), rounded down.
    int64_t printableDots() const;

    bool operator==(const ZeltoThermalProfile&) const = default;
};

inline constexpr std::array<ZeltoThermalProfile::CodePage, 3> kZeltoThermalCodePages{
    ZeltoThermalProfile::CodePage::ascii, ZeltoThermalProfile::CodePage::cp850, ZeltoThermalProfile::CodePage::cp858};
inline constexpr std::array<ZeltoThermalProfile::Cut, 3> kZeltoThermalCuts{
    ZeltoThermalProfile::Cut::none, ZeltoThermalProfile::Cut::full, ZeltoThermalProfile::Cut::partial};

std::string_view rawValue(ZeltoThermalProfile::CodePage codePage);
template <> std::optional<ZeltoThermalProfile::CodePage> fromRaw<ZeltoThermalProfile::CodePage>(std::string_view raw);
// "ASCII", "CP850", "CP858".
QString title(ZeltoThermalProfile::CodePage codePage);
std::string_view rawValue(ZeltoThermalProfile::Cut cut);
template <> std::optional<ZeltoThermalProfile::Cut> fromRaw<ZeltoThermalProfile::Cut>(std::string_view raw);

// Keys in field order, absent optionals left out.
void writeJson(JsonStreamWriter& json, const ZeltoThermalProfile& profile);
// The stored form: a missing key keeps its default; a wrong type or an
// unknown raw value throws JsonError.
ZeltoThermalProfile storedThermalProfile(const JsonValue& json);
