#pragma once

#include <functional>
#include <memory>

#include "local/engine/LocalTestSupport.h"
#include "migration/windows/ZeltoWindowsBackup.h"
#include "platform/JsonValue.h"
#include "support/WindowsBackupWriter.h"

namespace WindowsTest {

// The text a refusal shows, whichever error type carries it.
template <class F>
QString shown(F&& call)
{
    try {
        call();
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    }
    return LocalTest::kNoFailure;
}

inline QString windows(const char* sentence)
{
    return QString::fromUtf8(ZeltoWindowsBackup::Failure::kPrefix) + QString::fromUtf8(sentence);
}

// The member `key` of an object, for editing in place.
inline JsonValue& at(JsonValue& object, std::string_view key)
{
    for (JsonValue::Member& member : object.object())
        if (member.first == key)
            return member.second;
    object.set(key, JsonValue());
    return at(object, key);
}

inline void erase(JsonValue& object, std::string_view key)
{
    JsonValue::Object& members = object.object();
    std::erase_if(members, [&](const JsonValue::Member& member) { return member.first == key; });
}

// A free local business as the Windows edition could have kept it: sales in
// cash, by card and by transfer, a closed shift counted by denominations with
// an income, an open shift, a held order, a stock entry, categories and a
// current order of catalog articles.
class Fixture : public LocalTest::Fixture {
protected:
    ZeltoDemoState source()
    {
        ZeltoDemoState start = business(true);
        ZeltoLocalOperationPreferences preferences;
        preferences.allowOutOfStock = false;
        preferences.receiptBusinessName = QStringLiteral("Papelería Robles");
        preferences.receiptFooter = QStringLiteral("Gracias por su compra");
        preferences.transferInstructions = QStringLiteral("CLABE 012345678901234567");
        start.localOperationPreferences = preferences;
        std::unique_ptr<ZeltoDemoRegister> store = openFree(start, QStringLiteral("source.sqlite3"));
        store->saveLocalCategory(std::nullopt, QStringLiteral("Papelería"), QStringLiteral("Cuadernos y plumas"));
        const auto sell = [&](const char* id, int64_t quantity, const ZeltoPayment& pay) {
            store->add(QString::fromLatin1(id), quantity);
            const ZeltoOrder order = store->state().order;
            return store->complete(order, pay);
        };
        sell("cafe", 1, LocalTest::cash(4'900, 5'000));
        store->moveCash(ZeltoCashMovement::Kind::income, 2'000, QStringLiteral("Cambio del banco"));
        store->add(QStringLiteral("pan"), 2);
        store->editOrder(QStringLiteral("Para llevar"), ZeltoDiscount::percentage(1'000), std::nullopt,
                         QStringLiteral("Cliente frecuente"));
        const ZeltoOrder discounted = store->state().order;
        store->complete(discounted, LocalTest::card(ZeltoTotals(discounted).totalCents()));
        const ZeltoSale cancelled = sell("cafe", 1, LocalTest::cash(4'900));
        store->cancelSale(cancelled.id, QStringLiteral("Error de captura"));
        const ZeltoShift open = *store->state().activeShift;
        // $500.00 of float, two cash sales of $49.00 (one cancelled, still
        // in the drawer) and an income of $20.00.
        EXPECT_EQ(open.expectedCash(store->state().sales), 61'800);
        store->closeShift(61'800, QStringLiteral("Sin diferencias"),
                          std::vector<ZeltoCashDenomination>{
                              {50'000, 1}, {10'000, 1}, {1'000, 1}, {500, 1}, {200, 1}, {100, 1}, {50, 0}},
                          open.id);
        store->openShift(30'000);
        sell("pan", 1, LocalTest::transfer(2'500));
        store->moveInventory(LocalTest::movement("cafe", ZeltoInventoryDirection::incoming, 5, 2'000));
        store->add(QStringLiteral("pan"), 1);
        store->holdOrder();
        store->add(QStringLiteral("cafe"), 1);
        return WindowsBackupWriter::representable(store->state());
    }
};

}  // namespace WindowsTest
