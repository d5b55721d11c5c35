#include "domain/ZeltoShift.h"

#include "domain/ZeltoSale.h"

namespace {
constexpr std::array<std::string_view, 5> kClosureKeys{"date", "expectedCents", "countedCents", "notes",
                                                       "denominations"};
constexpr std::array<std::string_view, 5> kKeys{"id", "openedAt", "openingCents", "movements", "closure"};
}  // namespace

int64_t ZeltoShift::expectedCash(const std::vector<ZeltoSale>& sales) const
{
    int64_t expected = openingCents;
    for (const ZeltoSale& sale : sales)
        if (sale.shiftID == id)
            expected += sale.payment.cashCents();
    for (const ZeltoCashMovement& movement : movements)
        expected += movement.netCents();
    return expected;
}

void writeJson(JsonStreamWriter& json, const ZeltoShift::Closure& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("date", value.date);
    out.add("expectedCents", value.expectedCents);
    out.add("countedCents", value.countedCents);
    out.add("notes", value.notes);
    out.add("denominations", value.denominations);
}

template <>
ZeltoShift::Closure fromJson<ZeltoShift::Closure>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kClosureKeys);
    ZeltoShift::Closure value;
    value.date = in.get<ZeltoDate>("date");
    value.expectedCents = in.get<int64_t>("expectedCents");
    value.countedCents = in.get<int64_t>("countedCents");
    value.notes = in.get<QString>("notes");
    value.denominations = in.optionalList<ZeltoCashDenomination>("denominations");
    return value;
}

void writeJson(JsonStreamWriter& json, const ZeltoShift& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("openedAt", value.openedAt);
    out.add("openingCents", value.openingCents);
    out.add("movements", value.movements);
    out.add("closure", value.closure);
}

template <>
ZeltoShift fromJson<ZeltoShift>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoShift value;
    value.id = in.get<QUuid>("id");
    value.openedAt = in.get<ZeltoDate>("openedAt");
    value.openingCents = in.get<int64_t>("openingCents");
    value.movements = in.list<ZeltoCashMovement>("movements");
    value.closure = in.optional<ZeltoShift::Closure>("closure");
    return value;
}
