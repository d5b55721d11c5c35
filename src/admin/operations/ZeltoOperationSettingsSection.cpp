/*
 * Holds the fixed vocabulary of the configuration panes: the words that kinds and sections have on
 * the wire, the titles shown, the levels a section has and the fields expected in it. The other
 * operation files lean on it: field decoding and scaling use the kinds, and request building uses
 * a section's word and its company-wide rule. A new section has to be added to the switches and to
 * the table in expectedFields().
 */
#include "admin/operations/ZeltoOperationSettingsSection.h"

using Section = ZeltoOperationSettingsSection;
using Kind = ZeltoOperationSettingsKind;

namespace {

// Indexed by the enumerator's number in both directions, so the order must be that of
// ZeltoOperationSettingsKind: "money" at index 3 stands for Kind(3). Reordering only one of them
// would silently swap kinds.
constexpr std::array<const char*, 7> kKindRaws{"toggle", "text", "multiline", "money", "percentage", "integer", "select"};

}  // namespace

QString rawValue(ZeltoOperationSettingsKind kind)
{
    return QString::fromLatin1(kKindRaws[size_t(kind)]);
}

std::optional<ZeltoOperationSettingsKind> operationSettingsKind(const QString& raw)
{
    // The comparison is exact and case-sensitive; a word not in the table gives nullopt, which
    // Field::fromJson() turns into a JsonError.
    for (size_t i = 0; i < kKindRaws.size(); ++i)
        if (raw == QLatin1String(kKindRaws[i]))
            return Kind(i);
    return std::nullopt;
}

// Decimal places between edited and stored units: with 2, a percentage of 12.5 is stored as 1250
// basis points, while an integer is stored as typed.
int scalePlaces(ZeltoOperationSettingsKind kind)
{
    return kind == Kind::money || kind == Kind::percentage ? 2 : 0;
}

namespace ZeltoOperationSettingsSections {

QString rawValue(ZeltoOperationSettingsSection section)
{
    switch (section) {
    case Section::card:
        return QStringLiteral("card-provider");
    case Section::transfers:
        return QStringLiteral("transfers");
    case Section::cash:
        return QStringLiteral("cash");
    case Section::discounts:
        return QStringLiteral("discounts");
    case Section::quotes:
        return QStringLiteral("quotes");
    case Section::preferences:
        return QStringLiteral("preferences");
    }
    return {};
}

std::optional<ZeltoOperationSettingsSection> fromRaw(const QString& raw)
{
    // Goes through kAll and reuses rawValue(), so the words are written once; a section left out
    // of kAll could be sent but not recognised here.
    for (const Section section : kAll)
        if (rawValue(section) == raw)
            return section;
    return std::nullopt;
}

bool allowsGlobal(ZeltoOperationSettingsSection section)
{
    // configurationRequest() relies on this to refuse a company-wide read or write of any other
    // section.
    return section == Section::cash || section == Section::discounts;
}

bool appliesToTenant(ZeltoOperationSettingsSection section)
{
    // No section is in both this list and that of allowsGlobal(), and the card section is in
    // neither.
    return section == Section::transfers || section == Section::quotes || section == Section::preferences;
}

const std::map<QString, ZeltoOperationSettingsKind>& expectedFields(ZeltoOperationSettingsSection section)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A dot in a key joins parent and child, as in Field::key. The kind follows how a value
    // is edited and not how it is stored: maxDiscountBasisPoints is a percentage, so 15 is typed
    // and 1500 stored.
    static const std::map<Section, std::map<QString, Kind>> fields{
        {Section::card, {{"activeCardProvider", Kind::select}}},
        {Section::transfers,
         {{"enabled", Kind::toggle},
          {"bank_name", Kind::text},
          {"account_holder", Kind::text},
          {"clabe", Kind::text},
          {"reference_prefix", Kind::text},
          {"instructions", Kind::multiline}}},
        {Section::cash,
         {{"warningDifferenceCents", Kind::money},
          {"noteRequiredDifferenceCents", Kind::money},
          {"approvalRequiredDifferenceCents", Kind::money},
          {"extraordinaryWithdrawCents", Kind::money}}},
        {Section::discounts,
         {{"enabled", Kind::toggle},
          {"requireReason", Kind::toggle},
          {"maxDiscountBasisPoints", Kind::percentage},
          {"requestExpiresMinutes", Kind::integer},
          {"roleAutoApprovalBasisPoints.administrador", Kind::percentage},
          {"roleAutoApprovalBasisPoints.supervisor", Kind::percentage},
          {"roleAutoApprovalBasisPoints.ventas", Kind::percentage},
          {"roleAutoApprovalBasisPoints.contador", Kind::percentage},
          {"roleAutoApprovalBasisPoints.staff", Kind::percentage}}},
        {Section::quotes, {{"default_validity_days", Kind::integer}}},
        {Section::preferences, {{"currency", Kind::select}, {"locale", Kind::select}, {"timezone", Kind::select}}},
    };
    // at() throws std::out_of_range for a section without a row, whereas the switches in this
    // namespace give an empty string for a value they do not cover.
    return fields.at(section);
}

QString title(ZeltoOperationSettingsSection section)
{
    switch (section) {
    case Section::card:
        return QStringLiteral("Preferencia de tarjeta");
    case Section::transfers:
        return QStringLiteral("Transferencias bancarias");
    case Section::cash:
        return QStringLiteral("Control de caja");
    case Section::discounts:
        return QStringLiteral("Descuentos y autorizaciones");
    case Section::quotes:
        return QStringLiteral("Cotizaciones");
    case Section::preferences:
        return QStringLiteral("Moneda, idioma y horario");
    }
    return {};
}

}  // namespace ZeltoOperationSettingsSections
