#include <QFile>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "platform/ZeltoFiles.h"

using namespace LocalTest;

namespace {

class ZeltoIssuedFoliosTest : public Fixture {
protected:
    QString recordFile() const { return path(QString::fromLatin1(ZeltoIssuedFolios::kFileName)); }
    // A free local business with sales of folios 1 and 2, a held order 3
    // and the current order 4, made by a register in a file of its own.
    ZeltoDemoState soldTwice()
    {
        std::unique_ptr<ZeltoDemoRegister> store =
            openFree(business(true), QStringLiteral("origen-%1.sqlite3").arg(++m_made));
        for (int sold = 0; sold < 2; ++sold) {
            store->add(QStringLiteral("cafe"), 1);
            const ZeltoOrder order = store->state().order;
            store->complete(order, cash(ZeltoTotals(order).totalCents()));
        }
        store->add(QStringLiteral("pan"), 1);
        store->holdOrder();
        ZeltoDemoState state = store->state();
        state.revision = 0;
        return state;
    }

private:
    int m_made = 0;
};

TEST_F(ZeltoIssuedFoliosTest, UnsoldOrdersAtOrBelowTheFloorAreNumberedAfterIt)
{
    struct Case {
        const char* name;
        int64_t floor;
        int64_t current;
        int64_t held;
        int64_t next;
        bool changed;
    };
    // The business holds sales 1 and 2, held order 3, current order 4.
    const Case cases[] = {
        {"no folio printed elsewhere", 0, 4, 3, 5, false},
        {"the floor is its own last sale", 2, 4, 3, 5, false},
        {"the floor reaches the held order", 3, 4, 5, 6, true},
        {"the floor reaches both", 4, 5, 6, 7, true},
        {"the floor is past both", 9, 10, 11, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoState state = soldTwice();
        ASSERT_EQ(state.order.number, 4);
        ASSERT_EQ(state.heldOrders.front().number, 3);
        const ZeltoDemoState before = state;
        EXPECT_EQ(ZeltoIssuedFolios::continueAfter(state, c.floor), c.changed);
        EXPECT_EQ(state.order.number, c.current);
        EXPECT_EQ(state.heldOrders.front().number, c.held);
        EXPECT_EQ(state.nextOrderNumber, c.next);
        // Sales keep the folios they were printed with; the result is still
        // a valid free local business.
        EXPECT_EQ(state.sales, before.sales);
        EXPECT_EQ(failureOf([&] { freeRepository(QStringLiteral("check-%1.sqlite3").arg(c.floor)).save(
                                      ZeltoDemoState(state), 0); }),
                  kNoFailure);
    }
}

TEST_F(ZeltoIssuedFoliosTest, TheRecordOnlyGoesUpAndAFileWithoutANumberCountsAsNone)
{
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 0);
    ZeltoIssuedFolios::record(folder.path(), 7);
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 7);
    ZeltoIssuedFolios::record(folder.path(), 3);
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 7);
    EXPECT_EQ(*ZeltoFiles::read(recordFile(), 64), QByteArray("7\n"));

    ZeltoFiles::replaceAtomically(recordFile(), QByteArray("dañado"));
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 0);
    ZeltoIssuedFolios::record(folder.path(), 5);
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 5);
}

TEST_F(ZeltoIssuedFoliosTest, ARegisterOpenedOverOlderNumberingSellsAfterTheRecordedFolio)
{
    struct Case {
        const char* name;
        int64_t recorded;
        int64_t firstSale;
    };
    // The stored business's current order is 4.
    const Case cases[] = {
        {"nothing recorded", 0, 4},
        {"recorded below its numbering", 2, 4},
        {"recorded above its numbering", 7, 8},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(recordFile());
        const ZeltoDemoState stored = soldTwice();
        if (c.recorded > 0)
            ZeltoIssuedFolios::record(folder.path(), c.recorded);
        const QString name = QStringLiteral("negocio-%1.sqlite3").arg(++round);
        std::unique_ptr<ZeltoDemoRegister> store = openFree(stored, name);
        // Opening writes nothing.
        EXPECT_EQ(freeRepository(name).storedRevision(), 1);
        store->add(QStringLiteral("cafe"), 1);
        const ZeltoOrder order = store->state().order;
        const ZeltoSale sale = store->complete(order, cash(ZeltoTotals(order).totalCents()));
        EXPECT_EQ(sale.order.number, c.firstSale);
        // What was sold is stored with its folio, and the held order keeps a
        // number no ticket carries.
        const std::optional<ZeltoDemoState> saved = freeRepository(name).load();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->sales.front().order.number, c.firstSale);
        EXPECT_TRUE(saved->heldOrders.front().number > c.recorded || saved->heldOrders.front().number == 3);
        EXPECT_GT(saved->order.number, c.firstSale);
    }
}

TEST_F(ZeltoIssuedFoliosTest, AnEmptyBusinessBesideARecordStartsAfterIt)
{
    ZeltoIssuedFolios::record(folder.path(), 12);
    ZeltoDemoRegister store(freeRepository(), QStringLiteral("Papelería Robles"), std::nullopt,
                            [] { return kInstallation; }, clock);
    EXPECT_EQ(store.state().order.number, 13);
    EXPECT_EQ(store.state().nextOrderNumber, 14);
}

}  // namespace
