#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "platform/ZeltoFiles.h"

using namespace LocalTest;

namespace {

class ZeltoIssuedFoliosTest : public Fixture {
protected:
    QString recordFile() const { return path(QString::fromLatin1(ZeltoIssuedFolios::kFileName)); }
    // The names of the records set aside in the folder.
    QStringList setAside() const
    {
        return QDir(folder.path())
            .entryList({QString::fromLatin1(ZeltoIssuedFolios::kFileName) + QLatin1String(ZeltoIssuedFolios::kSetAsideMark)
                        + u'*'},
                       QDir::AllEntries | QDir::Hidden | QDir::System);
    }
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

TEST_F(ZeltoIssuedFoliosTest, TheRecordOnlyGoesUpAndAFileWithoutANumberIsSetAsideBeforeItIsWritten)
{
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 0);
    ZeltoIssuedFolios::record(folder.path(), 7);
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 7);
    ZeltoIssuedFolios::record(folder.path(), 3);
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 7);
    EXPECT_EQ(*ZeltoFiles::read(recordFile(), 64), QByteArray("7\n"));

    ZeltoFiles::replaceAtomically(recordFile(), QByteArray("dañado"));
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), std::nullopt);
    ZeltoIssuedFolios::record(folder.path(), 5);
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 5);
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(*ZeltoFiles::read(path(aside.front()), 64), QByteArray("dañado"));
}

// A record beside the business that cannot be read keeps no register from
// opening, whatever is wrong with it: it is set aside, kept as it was, the
// business is numbered as it stands, and the register says where the record
// went; the next opening finds nothing to say.
TEST_F(ZeltoIssuedFoliosTest, AnUnreadableRecordIsSetAsideAndTheBusinessOpensOnItsOwnNumbering)
{
    struct Case {
        const char* name;
        std::function<void()> damage;
        // What the record set aside still holds; a folder's file for a folder.
        QByteArray kept;
    };
    const QByteArray large(5'000, '7');
    const Case cases[] = {
        {"larger than any record", [&] { ZeltoFiles::replaceAtomically(recordFile(), large); }, large},
        {"a folder of its name",
         [&] {
             ASSERT_TRUE(QDir().mkpath(recordFile()));
             ZeltoFiles::replaceAtomically(recordFile() + QStringLiteral("/dentro"), "8\n");
         },
         "8\n"},
        {"the largest number", [&] { ZeltoFiles::replaceAtomically(recordFile(), "9223372036854775807\n"); },
         "9223372036854775807\n"},
        {"a number that leaves its held order no folio",
         [&] { ZeltoFiles::replaceAtomically(recordFile(), "9223372036854775805\n"); }, "9223372036854775805\n"},
        {"a number too large to read", [&] { ZeltoFiles::replaceAtomically(recordFile(), "99999999999999999999\n"); },
         "99999999999999999999\n"},
        {"words", [&] { ZeltoFiles::replaceAtomically(recordFile(), "dañado"); }, "dañado"},
        {"nothing", [&] { ZeltoFiles::replaceAtomically(recordFile(), ""); }, ""},
        {"no folio", [&] { ZeltoFiles::replaceAtomically(recordFile(), "0\n"); }, "0\n"},
        {"a negative folio", [&] { ZeltoFiles::replaceAtomically(recordFile(), "-4\n"); }, "-4\n"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : setAside())
            ASSERT_TRUE(QFileInfo(path(name)).isDir() ? QDir(path(name)).removeRecursively() : QFile::remove(path(name)));
        // Sales 1 and 2, held order 3, current order 4.
        const ZeltoDemoState stored = soldTwice();
        c.damage();
        const QString name = QStringLiteral("negocio-%1.sqlite3").arg(++round);
        std::unique_ptr<ZeltoDemoRegister> store;
        ASSERT_EQ(failureOf([&] { store = openFree(stored, name); }), kNoFailure);
        EXPECT_EQ(store->state().order.number, 4);
        EXPECT_EQ(store->state().heldOrders.front().number, 3);
        EXPECT_FALSE(ZeltoFiles::exists(recordFile()));
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), 1);
        ASSERT_TRUE(store->setAsideFolioRecord());
        EXPECT_EQ(*store->setAsideFolioRecord(), path(aside.front()));
        const QString keptFile = QFileInfo(path(aside.front())).isDir() ? path(aside.front()) + QStringLiteral("/dentro")
                                                                        : path(aside.front());
        EXPECT_EQ(ZeltoFiles::read(keptFile, 8'192), c.kept);
        store->add(QStringLiteral("cafe"), 1);
        const ZeltoOrder order = store->state().order;
        EXPECT_EQ(store->complete(order, cash(ZeltoTotals(order).totalCents())).order.number, 4);
        // Told once: opened again, there is nothing more to set aside.
        const ZeltoDemoRegister again(freeRepository(name), QStringLiteral("Papelería Robles"), std::nullopt,
                                      [] { return kInstallation; }, clock);
        EXPECT_FALSE(again.setAsideFolioRecord());
        EXPECT_EQ(again.state().order.number, 5);
    }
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
