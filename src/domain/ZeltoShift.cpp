/*
 * Works out the cash a shift's drawer should hold and stores shifts and their closures as JSON.
 * The overload that takes sales first reduces them to one cash sum, then leaves the rest to the
 * overload that takes cents, so the float and the movements are added in one place. Neither looks
 * at the closure, so the result is the same for an open and a closed shift.
 */
#include "domain/ZeltoShift.h"

#include "domain/ZeltoSale.h"

int64_t ZeltoShift::expectedCash(const std::deque<ZeltoSale>& sales) const
{
    int64_t salesCash = 0;
    // Sales of other shifts may be in the list and are passed over. With 2500 and 1500 in this
    // shift and 900 in another, salesCash is 4000.
    for (const ZeltoSale& sale : sales)
        if (sale.shiftID == id)
            salesCash += sale.payment.cashCents();
    return expectedCash(salesCash);
}

int64_t ZeltoShift::expectedCash(int64_t salesCashCents) const
{
    // Movements are added with their own sign: a float of 10000, sales cash of 4000 and a movement
    // of -3000 give 11000.
    int64_t expected = openingCents + salesCashCents;
    for (const ZeltoCashMovement& movement : movements)
        expected += movement.netCents();
    return expected;
}

void writeJson(JsonStreamWriter& json, const ZeltoShift::Closure& value)
{
    // The difference is not stored, since differenceCents() derives it from the two amounts.
    ZeltoJsonObjectWriter out(json);
    out.add("date", value.date);
    out.add("expectedCents", value.expectedCents);
    out.add("countedCents", value.countedCents);
    out.add("notes", value.notes);
    out.add("denominations", value.denominations);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoShift::Closure& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"date", value.date},
                           {"expectedCents", value.expectedCents},
                           {"countedCents", value.countedCents},
                           {"notes", value.notes},
                           {"denominations", value.denominations}});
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoShift& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"openedAt", value.openedAt},
                           {"openingCents", value.openingCents},
                           {"movements", value.movements},
                           {"closure", value.closure}});
}
