/*
 * Supplies what register tests start from: short factories for products, payments and inventory
 * inputs, and a fixture with a temporary folder and its own clock. business() only builds a state
 * in memory; openDemo and openFree write it to a database file in the folder and open a register
 * on it, so a test can alter the state in between. failureOf turns an exception into its message,
 * which lets tests compare refusals and successes as plain strings.
 */
#pragma once

#include <memory>
#include <ostream>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoFreeBackupError.h"
#include "support/FakeClock.h"
#include "support/StringPrinter.h"

namespace LocalTest {

// Returned when nothing was thrown, so a test that expects success prints the actual message when
// it fails.
inline const QString kNoFailure = QStringLiteral("(sin error)");
inline const QString kInstallation = QStringLiteral("INSTALL-0001");

// The message a call fails with, or kNoFailure.
template <class F>
QString failureOf(F&& call)
{
    // The two specific error types come before std::exception, which would otherwise catch any of
    // them derived from it and lose their own text. Anything thrown outside these three types
    // passes through to the test.
    try {
        call();
    } catch (const ZeltoError& error) {
        return error.message();
    } catch (const ZeltoFreeBackup::Error& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return kNoFailure;
}

// A stock of nullopt means that stock is not tracked, unlike a stock of 0. The default tax of
// 1,600 basis points is 16 %. The SKU is derived from the id: "cafe" gives "SKU-cafe".
inline ZeltoProduct product(const char* id, const char* name, int64_t priceCents, std::optional<int64_t> stock,
                            int64_t taxBasisPoints = 1'600)
{
    ZeltoProduct item;
    item.id = QString::fromUtf8(id);
    item.name = QString::fromUtf8(name);
    item.priceCents = priceCents;
    item.category = QStringLiteral("Bebidas");
    item.sku = QStringLiteral("SKU-") + item.id;
    item.taxBasisPoints = taxBasisPoints;
    item.stock = stock;
    return item;
}

inline ZeltoProduct service(const char* id, const char* name, int64_t priceCents)
{
    ZeltoProduct item = product(id, name, priceCents, std::nullopt);
    // The details are optional and must hold a value before the kind can be set through them.
    item.inventoryDetails = ZeltoProductInventoryDetails();
    item.inventoryDetails->kind = ZeltoInventoryProductKind::service;
    return item;
}

// Without received the payment is exact. With it, cash(4'900, 5'000) records 5,000 handed over for
// 4,900 due.
inline ZeltoPaymentPart part(ZeltoTender tender, int64_t amount, std::optional<int64_t> received = std::nullopt,
                             QString reference = {})
{
    return ZeltoPaymentPart{tender, amount, received.value_or(amount), std::move(reference)};
}

inline ZeltoPayment cash(int64_t amount, std::optional<int64_t> received = std::nullopt)
{
    return ZeltoPayment{ZeltoPayment::Method::cash, {part(ZeltoTender::cash, amount, received)}};
}

inline ZeltoPayment card(int64_t amount)
{
    return ZeltoPayment{ZeltoPayment::Method::card, {part(ZeltoTender::card, amount)}};
}

inline ZeltoPayment transfer(int64_t amount, QString reference = QStringLiteral("SPEI-1234"))
{
    return ZeltoPayment{ZeltoPayment::Method::transfer, {part(ZeltoTender::transfer, amount, amount, reference)}};
}

// The inventory editor's fields for `product`, as it opens on it.
inline ZeltoInventoryProductInput inputFor(const ZeltoProduct& product)
{
    ZeltoInventoryProductInput input;
    input.name = product.name;
    input.kind = product.kind();
    input.priceCents = product.priceCents;
    input.costCents = product.costCents();
    input.sku = product.sku;
    input.barcode = product.barcode;
    input.category = product.category;
    input.taxBasisPoints = product.taxBasisPoints;
    // A product without inventory details counts as not exempt; the test in front keeps the empty
    // optional from being read.
    input.taxExempt = product.inventoryDetails && product.inventoryDetails->taxExempt;
    input.tracksStock = product.stock.has_value();
    input.stock = product.storedStock();
    return input;
}

// A stock movement of `productID` with a fresh identity.
inline ZeltoInventoryMovementInput movement(const char* productID, ZeltoInventoryDirection direction, int64_t quantity,
                                     std::optional<int64_t> unitCost = std::nullopt)
{
    // Each call creates a new id, so two calls with equal arguments are two movements. To submit
    // the same movement twice, keep the returned value.
    return ZeltoInventoryMovementInput{QUuid::createUuid(), QString::fromUtf8(productID), direction, quantity,
                                       QStringLiteral("Compra a proveedor"), unitCost};
}

// A register in a temporary folder with a clock the test moves.
class Fixture : public ::testing::Test {
protected:
    // The folder is deleted with the fixture. A register held by a derived class is destroyed
    // before that, because derived members go before those of the base.
    QTemporaryDir folder;
    FakeClock clock;

    QString path(const QString& name) const { return folder.filePath(name); }
    ZeltoDemoRepository demoRepository(const QString& name = QStringLiteral("demo.sqlite3")) const
    {
        return ZeltoDemoRepository(path(name), false);
    }
    // Differs from demoRepository in the flag and in the default file name, so both kinds can
    // exist side by side in one test.
    ZeltoDemoRepository freeRepository(const QString& name = QStringLiteral("free.sqlite3")) const
    {
        return ZeltoDemoRepository(path(name), true);
    }

    // A small business: a tracked coffee (10 units), tracked bread (5), an
    // untracked product, a service, two customers, an empty current order
    // and an open shift with a float of $500.00.
    ZeltoDemoState business(bool freeLocal = false)
    {
        ZeltoDemoState state;
        // Matches the id that openFree's callback returns, so a state meant for openFree is made
        // with business(true).
        if (freeLocal)
            state.freeInstallationID = kInstallation;
        state.catalog = {product("cafe", "Café", 4'900, 10), product("pan", "Pan dulce", 2'500, 5),
                         product("bolsa", "Bolsa", 500, std::nullopt), service("envio", "Envío", 3'000)};
        ZeltoCustomer rosa;
        rosa.id = QStringLiteral("customer-rosa");
        rosa.name = QStringLiteral("Rosa Almaraz");
        state.customers = {ZeltoCustomer::general(), rosa};
        // The first order is therefore #00001, a folio that tests search for.
        state.nextOrderNumber = 1;
        state.startOrder(clock);
        ZeltoShift shift;
        shift.id = QUuid::createUuid();
        shift.openedAt = ZeltoDate::now(clock);
        shift.openingCents = 50'000;
        state.activeShift = shift;
        return state;
    }

    // Stores `state` as revision 1 and opens a register on it.
    std::unique_ptr<ZeltoDemoRegister> openDemo(ZeltoDemoState state, const QString& name = QStringLiteral("demo.sqlite3"))
    {
        const ZeltoDemoRepository repository = demoRepository(name);
        // state is a copy, so the caller's own state keeps its revision.
        state.revision = 1;
        repository.save(state, 0);
        return std::make_unique<ZeltoDemoRegister>(repository, std::nullopt, std::nullopt,
                                                   ZeltoDemoRegister::Authorize{}, clock);
    }

    // Does the same on a free repository, with a business name, an owner that a test can leave
    // out, and a callback that answers with kInstallation.
    std::unique_ptr<ZeltoDemoRegister> openFree(ZeltoDemoState state, const QString& name = QStringLiteral("free.sqlite3"),
                                                std::optional<QString> owner = QStringLiteral("Lucía Robles"))
    {
        const ZeltoDemoRepository repository = freeRepository(name);
        state.revision = 1;
        repository.save(state, 0);
        return std::make_unique<ZeltoDemoRegister>(repository, QStringLiteral("Papelería Robles"), owner,
                                                   [] { return kInstallation; }, clock);
    }
};

}  // namespace LocalTest
