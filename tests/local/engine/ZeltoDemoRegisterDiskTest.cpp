#include <cerrno>
#include <set>

#include <QFile>

#include "local/engine/LocalTestSupport.h"
#include "platform/ZeltoDeferredRelease.h"
#include "support/FileCalls.h"
#include "support/SqliteHolder.h"
#include "support/TestChild.h"

using namespace LocalTest;

// In the local business of the first argument ("free" or "demo", the
// second), sells a bag, then charges two more while the disk fails as the
// rest of the arguments say, four for each fault: the call ("fsync" or
// "write"), the file (the first argument and this suffix), the error number
// and how many of those calls fail. Then the disk works again and the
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
        // The disk failing as the arguments say, or working again.
        const auto failing = [&](bool fails) {
            bool armed = true;
            for (qsizetype at = 2; at + 3 < arguments.size(); at += 4) {
                const QString file = arguments.at(0) + arguments.at(at + 1);
                const int error = arguments.at(at + 2).toInt();
                const int count = fails ? arguments.at(at + 3).toInt() : 0;
                armed = armed && (arguments.at(at) == QLatin1String("fsync") ? FileCalls::failSyncs(file, error, count)
                                                                             : FileCalls::failWrites(file, error, count));
            }
            return armed;
        };
        if (!failing(true))
            return 3;
        say(charge(order));
        say(QString::number(store.state().sales.size()));
        failing(false);
        say(charge(order));
        say(QString::number(store.state().sales.size()));
        say(store.lastSaleNotice());
    }
    ZeltoDeferredRelease::settle();
    return 0;
}

// In the free local business of the first argument, charges two bags while
// the next syncs of its log fail with EIO, as many as the second argument
// says; writes what the register said, and ends without writing anything
// more, as a register left for the day.
ZELTO_TEST_CHILD(chargeOnceOnAFailingDisk)
{
    FakeClock clock;
    {
        ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), true), QStringLiteral("Papelería Robles"),
                                std::nullopt, [] { return kInstallation; }, clock);
        store.add(QStringLiteral("bolsa"), 2);
        const ZeltoOrder order = store.state().order;
        if (!FileCalls::failSyncs(arguments.at(0) + QStringLiteral("-wal"), EIO, arguments.at(1).toInt()))
            return 2;
        const QString said = failureOf([&] { store.complete(order, cash(ZeltoTotals(order).totalCents())); });
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write(said.toUtf8());
    }
    ZeltoDeferredRelease::settle();
    return 0;
}

namespace {

class ZeltoDemoRegisterDiskTest : public Fixture {};

TEST_F(ZeltoDemoRegisterDiskTest, AChargeWhoseCommitFailsSaysWhetherItWasStoredAndIsNeverStoredTwice)
{
    const QString kNotStored = QStringLiteral(
        "La venta #00002 no quedó registrada: %1. No se registró ningún cobro; %2 y vuelve a pulsar Registrar cobro.");
    const QString kUnknown = QStringLiteral(
        "Aún no se sabe si la venta #00002 quedó registrada: %1. %2 y vuelve a pulsar Registrar cobro; si ya quedó, "
        "Zelto mostrará su comprobante sin cobrarla otra vez.");
    const QString kFailing = QStringLiteral("el disco no pudo leer o escribir los datos");
    const QString kFull = QStringLiteral("el disco no tiene espacio libre");
    const QString kReadOnly = QStringLiteral("el disco no permite escribir");
    const QString kNotice = QStringLiteral("Última venta registrada: #00002 por $10.00");
    // The next `count` calls `call` of the file with `suffix` fail.
    struct Fault {
        const char* call;
        const char* suffix;
        int error;
        int count;
    };
    struct Case {
        const char* name;
        const char* mode;
        std::vector<Fault> faults;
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
        {"the log's sync fails at the commit", "free", {{"fsync", "-wal", EIO, 1}},
         kNotStored.arg(kFailing, QStringLiteral("revisa el disco")), 1, kNoFailure, QString()},
        {"the log's sync finds the disk full", "free", {{"fsync", "-wal", ENOSPC, 1}},
         kNotStored.arg(kFull, QStringLiteral("libera espacio en el disco")), 1, kNoFailure, QString()},
        {"the disk turned read-only at the commit", "free", {{"fsync", "-wal", EROFS, 1}},
         kNotStored.arg(kReadOnly, QStringLiteral("revisa que el disco permita escribir")), 1, kNoFailure,
         QString()},
        // Nothing can be written until space is freed: the sale never
        // reached the log, which tells that without writing anything.
        {"the disk is full", "free", {{"write", "-wal", ENOSPC, 100}, {"write", "", ENOSPC, 100}},
         kNotStored.arg(kFull, QStringLiteral("libera espacio en el disco")), 1, kNoFailure, QString()},
        // The log is not copied in as the connection closes either: a new
        // one reads the sale from it, and the sale was stored after all.
        {"the log keeps the sale", "free", {{"fsync", "-wal", EIO, 2}}, kNoFailure, 2, kNoFailure, QString()},
        // Nor can the log be synced when the file is asked: it cannot tell
        // until the disk works, and then the sale is found, not charged
        // again.
        {"the file cannot tell yet", "free", {{"fsync", "-wal", ENOSPC, 3}},
         kUnknown.arg(kFull, QStringLiteral("Libera espacio en el disco")), 1, kNoFailure, kNotice},
        {"the demonstration's file fails at the commit", "demo", {{"fsync", "", EIO, 1}},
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

        QStringList arguments{file, QString::fromLatin1(c.mode)};
        for (const Fault& fault : c.faults)
            arguments << QString::fromLatin1(fault.call) << QString::fromLatin1(fault.suffix)
                      << QString::number(fault.error) << QString::number(fault.count);
        QStringList calls;
        QByteArray output;
        ASSERT_EQ(FileCalls::run(QStringLiteral("chargeOnAFailingDisk"), arguments, folder.path(), calls, &output), 0);
        // The syncs that were to fail all did, and the disk's answer came
        // from them.
        const Fault& first = c.faults.front();
        const int failed = FileCalls::count(calls, QStringLiteral("failed-") + QString::fromLatin1(first.call),
                                            file + QString::fromLatin1(first.suffix));
        if (QLatin1String(first.call) == QLatin1String("fsync")) {
            EXPECT_EQ(failed, first.count);
        } else {
            EXPECT_GE(failed, 1);
        }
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

// Another program holds the file open (a database viewer, a sync tool), so
// the register reads the file through the index of its log that program
// shares, which names the log's end as it was before the commit that
// failed; that program then dies without closing, and the next program to
// open the file rebuilds the index from the log itself. What the register
// said must be what that opening finds.
TEST_F(ZeltoDemoRegisterDiskTest, AChargeToldNotStoredIsNotFoundStoredOnceAnotherProgramOnTheFileDies)
{
    const QString kNotStored = QStringLiteral(
        "La venta #00001 no quedó registrada: el disco no pudo leer o escribir los datos. No se registró ningún cobro; "
        "revisa el disco y vuelve a pulsar Registrar cobro.");
    const QString kUnknown = QStringLiteral(
        "Aún no se sabe si la venta #00001 quedó registrada: el disco no pudo leer o escribir los datos. Revisa el "
        "disco y vuelve a pulsar Registrar cobro; si ya quedó, Zelto mostrará su comprobante sin cobrarla otra vez.");
    struct Case {
        const char* name;
        int failedSyncs;
        QString said;
        // The sales the next opening finds.
        size_t found;
    };
    const std::vector<Case> cases = {
        // The sale's pages are whole in the log past the end the index
        // names: they are written over before the register says so.
        {"the commit's sync fails", 1, kNotStored, 0},
        // What was to write over them cannot be made durable either.
        {"the sync of what writes over it fails too", 2, kUnknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZeltoDemoRegister> setup =
            openFree(business(true), QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        const QString file = setup->repository().url();
        setup.reset();
        ZeltoDeferredRelease::settle();

        QProcess holder;
        ASSERT_TRUE(SqliteHolder::start(holder, file));
        QStringList calls;
        QByteArray said;
        const int charged = FileCalls::run(QStringLiteral("chargeOnceOnAFailingDisk"),
                                           {file, QString::number(c.failedSyncs)}, folder.path(), calls, &said);
        SqliteHolder::killWithoutClosing(holder);
        ASSERT_EQ(charged, 0);
        EXPECT_EQ(FileCalls::count(calls, QStringLiteral("failed-fsync"), file + QStringLiteral("-wal")),
                  c.failedSyncs);
        EXPECT_EQ(QString::fromUtf8(said), c.said);

        const std::optional<ZeltoDemoState> stored = ZeltoDemoRepository(file, true).load();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->sales.size(), c.found);
    }
}

}  // namespace
