#include <cerrno>
#include <set>

#include <QFile>

#include "local/engine/LocalTestSupport.h"
#include "platform/ZeltoDeferredRelease.h"
#include "support/FileCalls.h"
#include "support/TestChild.h"

using namespace LocalTest;

// In the local business of the first argument ("free" or "demo", the
// second), sells a bag, then charges two more while the next syncs of the
// file named by the third argument fail with the error number of the
// fourth, as many as the fifth says; then the disk works again and the
// cashier presses "Registrar cobro" once more for the same charge. Writes
// what the register said at each step, a line each.
ZELTO_TEST_CHILD(chargeOnAFailingDisk)
{
    FakeClock clock;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    const auto say = [&](const QString& line) {
        out.write(line.toUtf8() + '\n');
        out.flush();
    };
    {
        const bool freeLocal = arguments.at(1) == QLatin1String("free");
        const std::unique_ptr<ZeltoDemoRegister> opened =
            freeLocal ? std::make_unique<ZeltoDemoRegister>(ZeltoDemoRepository(arguments.at(0), true),
                                                            QStringLiteral("Papelería Robles"), std::nullopt,
                                                            [] { return kInstallation; }, clock)
                      : std::make_unique<ZeltoDemoRegister>(ZeltoDemoRepository(arguments.at(0), false),
                                                            std::nullopt, std::nullopt, ZeltoDemoRegister::Authorize{},
                                                            clock);
        ZeltoDemoRegister& store = *opened;
        const auto charge = [&](const ZeltoOrder& order) {
            return failureOf([&] { store.complete(order, cash(ZeltoTotals(order).totalCents())); });
        };
        store.add(QStringLiteral("bolsa"), 1);
        if (charge(store.state().order) != kNoFailure)
            return 2;
        store.add(QStringLiteral("bolsa"), 2);
        const ZeltoOrder order = store.state().order;
        if (!FileCalls::failSyncs(arguments.at(2), arguments.at(3).toInt(), arguments.at(4).toInt()))
            return 3;
        say(charge(order));
        say(QString::number(store.state().sales.size()));
        FileCalls::failSyncs(arguments.at(2), 0, 0);
        say(charge(order));
        say(QString::number(store.state().sales.size()));
        say(store.lastSaleNotice());
    }
    ZeltoDeferredRelease::settle();
    return 0;
}

namespace {

class ZeltoDemoRegisterDiskTest : public Fixture {};

TEST_F(ZeltoDemoRegisterDiskTest, AChargeWhoseCommitFailsSaysWhetherItWasStoredAndIsNeverStoredTwice)
{
    const QString kNotStored = QStringLiteral(
        "La venta #00002 no quedó registrada porque %1. No se registró ningún cobro: %2 y vuelve a pulsar Registrar "
        "cobro.");
    const QString kUnknown = QStringLiteral(
        "Aún no se sabe si la venta #00002 quedó registrada porque %1. %2 y vuelve a pulsar Registrar cobro: si la "
        "venta quedó guardada, Zelto mostrará su comprobante sin registrarla otra vez.");
    const QString kFailing = QStringLiteral("el disco no pudo leer o escribir los datos");
    const QString kFull = QStringLiteral("el disco no tiene espacio libre");
    const QString kReadOnly = QStringLiteral("el disco no permite escribir");
    const QString kNotice = QStringLiteral("Última venta registrada: #00002 por $10.00");
    struct Case {
        const char* name;
        const char* mode;
        // The file whose syncs fail: the log, or the demonstration's file.
        const char* synced;
        int error;
        int failedSyncs;
        // What the first charge says, and how many sales the register then
        // shows; what pressing again says and shows, and the notice.
        QString first;
        size_t salesAfterFirst;
        QString again;
        QString notice;
    };
    const std::vector<Case> cases = {
        // The failed connection closes, its log copied in without the
        // sale: nothing was stored, and pressing again stores it.
        {"the log's sync fails at the commit", "free", "-wal", EIO, 1,
         kNotStored.arg(kFailing, QStringLiteral("revisa el disco")), 1, kNoFailure, QString()},
        {"the disk is full at the commit", "free", "-wal", ENOSPC, 1,
         kNotStored.arg(kFull, QStringLiteral("libera espacio en el disco")), 1, kNoFailure, QString()},
        {"the disk turned read-only at the commit", "free", "-wal", EROFS, 1,
         kNotStored.arg(kReadOnly, QStringLiteral("revisa que el disco permita escribir")), 1, kNoFailure,
         QString()},
        // The log is not copied in as the connection closes either: a new
        // one reads the sale from it, and the sale was stored after all.
        {"the log keeps the sale", "free", "-wal", EIO, 2, kNoFailure, 2, kNoFailure, QString()},
        // Nor can the log be synced when the file is asked: it cannot tell
        // until the disk works, and then the sale is found, not charged
        // again.
        {"the file cannot tell yet", "free", "-wal", ENOSPC, 3,
         kUnknown.arg(kFull, QStringLiteral("Libera espacio en el disco")), 1, kNoFailure, kNotice},
        {"the demonstration's file fails at the commit", "demo", "", EIO, 1,
         kNotStored.arg(kFailing, QStringLiteral("revisa el disco")), 1, kNoFailure, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool freeLocal = QLatin1String(c.mode) == QLatin1String("free");
        const QString name = QString::fromUtf8(c.name) + QStringLiteral(".sqlite3");
        std::unique_ptr<ZeltoDemoRegister> setup = freeLocal ? openFree(business(true), name)
                                                             : openDemo(business(), name);
        const QString file = setup->repository().url();
        setup.reset();
        ZeltoDeferredRelease::settle();

        QStringList calls;
        QByteArray output;
        ASSERT_EQ(FileCalls::run(QStringLiteral("chargeOnAFailingDisk"),
                                 {file, QString::fromLatin1(c.mode), file + QString::fromLatin1(c.synced),
                                  QString::number(c.error), QString::number(c.failedSyncs)},
                                 folder.path(), calls, &output),
                  0);
        EXPECT_EQ(FileCalls::count(calls, QStringLiteral("failed-fsync"), file + QString::fromLatin1(c.synced)),
                  c.failedSyncs);
        const QStringList said = QString::fromUtf8(output).split(u'\n');
        ASSERT_GE(said.size(), 5) << output.toStdString();
        EXPECT_EQ(said[0], c.first);
        EXPECT_EQ(said[1], QString::number(c.salesAfterFirst));
        EXPECT_EQ(said[2], c.again);
        EXPECT_EQ(said[3], QStringLiteral("2"));
        EXPECT_EQ(said[4], c.notice);

        // Each charge stored once, whatever was said in between.
        const std::optional<ZeltoDemoState> stored =
            ZeltoDemoRepository(file, freeLocal).load();
        ASSERT_TRUE(stored);
        std::set<QUuid> orders;
        for (const ZeltoSale& sale : stored->sales)
            orders.insert(sale.order.id);
        EXPECT_EQ(stored->sales.size(), 2u);
        EXPECT_EQ(orders.size(), 2u);
    }
}

}  // namespace
