#include <functional>
#include <map>
#include <optional>

#include <QByteArray>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/data/ZeltoImportedRecordsWire.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/reports/ZeltoConnectedSalesPage.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "fake-service/ShopClient.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "support/FakeClock.h"
#include "support/FakeServiceShop.h"
#include "support/LargeBusiness.h"
#include "support/TestPictures.h"

namespace {

// A completed migration keeps what it imported, each record once by the id
// it had in the local business: the articles (one already sold here is
// that article; photos kept once by content and served), the customers but
// the walk-in one, the sales as imported orders of the sales list, the
// closes as imported closes, and the rest as imported records a register
// can browse and recover. The same business imported twice is a double.
TEST(FakeServiceShopTest, ACompletedMigrationKeepsEachImportedRecordOnce)
{
    FakeClock clock(QDateTime(QDate(2026, 12, 16), QTime(18, 0), QTimeZone::utc()));
    FakeServiceShop shop(options(Scenario::newShop, QStringLiteral("admin"), &clock));
    Client client(shop);
    ZeltoDemoState business = largeFreeLocalBusiness(clock, QStringLiteral("installation-1"));
    keepFirstSales(business, 6);
    // Two articles with one photo, a third with another; one the shop sells.
    const QByteArray brown = TestPictures::encoded(TestPictures::picture(8, 8), "png");
    const QByteArray other = TestPictures::flatPng(6, 6);
    business.catalog[0].image = TestPictures::dataURL("png", brown);
    business.catalog[1].image = TestPictures::dataURL("png", brown);
    business.catalog[2].image = TestPictures::dataURL("png", other);
    business.catalog[3].sku = QStringLiteral("CAF-001");
    // An article without a category: it has none here either.
    business.catalog[5].category = QString();
    ZeltoOrder held = ZeltoOrder::started(business.nextOrderNumber++, clock);
    held.lines.push_back(ZeltoOrderLine{business.catalog[4], 2, std::nullopt});
    held.customer = business.customers[1];
    business.heldOrders.push_back(held);
    const ZeltoMacMigrationArchive archive = ZeltoMacMigrationArchive::build(business, QStringLiteral("Lupita Ortiz"), clock);
    const int64_t stockBefore = shop.catalog.products[4].find("stock")->exactInteger().value_or(-1);

    FakeServiceMigrationJobs::Job job;
    job.id = QStringLiteral("job-1");
    shop.takeMigration(job, archive.bytes);

    std::map<QString, int64_t> kinds;
    for (const FakeServiceShop::Migrated& record : shop.migrated)
        ++kinds[record.kind];
    EXPECT_EQ(kinds["product"], archive.counts.productCount);
    EXPECT_EQ(kinds["customer"], archive.counts.customerCount - 1) << "the walk-in customer stays the shop's";
    EXPECT_EQ(kinds["sale"], archive.counts.saleCount);
    EXPECT_EQ(kinds["closure"], archive.counts.closedShiftCount);
    EXPECT_EQ(kinds["photo"], 2) << "one photo for two articles, once";
    EXPECT_EQ(int64_t(shop.catalog.products.size()), 7 + archive.counts.productCount - 1);

    // The articles as the register reads them, the photo served back.
    const auto article = [&](const QString& sku) {
        const ZeltoConnectedProductPage page = ZeltoConnectedJson::fromJson<ZeltoConnectedProductPage>(parseJson(
            client.get("/api/mobile/pos/products", {{"branch", "branch-1"}, {"q", sku}, {"page", "1"}, {"pageSize", "50"}})
                .body));
        EXPECT_EQ(page.products.size(), 1u) << sku.toStdString();
        return page.products.front();
    };
    const ZeltoConnectedProduct first = article(business.catalog[0].sku);
    EXPECT_EQ(first.numericID, 8);
    EXPECT_EQ(first.name, business.catalog[0].name);
    EXPECT_EQ(first.priceCents, business.catalog[0].priceCents);
    ASSERT_TRUE(first.imageURL());
    EXPECT_EQ(first.imageURL(), article(business.catalog[1].sku).imageURL());
    EXPECT_EQ(client.get(first.imageURL()->path()).body, brown);
    EXPECT_EQ(article(QStringLiteral("CAF-001")).documentID, QStringLiteral("p-1")) << "the SKU the shop already sells";
    EXPECT_EQ(article(business.catalog[5].sku).categoryID, std::nullopt);
    for (const JsonValue& category : shop.classifications.categories)
        EXPECT_FALSE(category.find("name")->toQString().trimmed().isEmpty());

    // The sales: imported orders of the list, read with their local folio,
    // and no stock taken for them.
    const ZeltoConnectedSalesPage list = ZeltoConnectedSalesPage::decode(
        client.get("/api/mobile/pos/orders", {{"branch", "branch-1"}, {"q", ""}, {"page", "1"}, {"pageSize", "30"}}).body, 1);
    EXPECT_EQ(int64_t(list.sales.size()), archive.counts.saleCount);
    const QString id = shop.sales.applied().front().documentID;
    const ZeltoConnectedOrderDetail sold = ZeltoConnectedOrderWire::detail(client.get("/api/mobile/pos/orders/" + id).body, id);
    EXPECT_TRUE(sold.imported);
    EXPECT_EQ(sold.originalFolio, QStringLiteral("#01000"));
    EXPECT_EQ(sold.totalCents, business.sales.front().totals.totalCents());
    EXPECT_EQ(sold.lines.size(), business.sales.front().order.lines.size());
    EXPECT_EQ(shop.catalog.products[4].find("stock")->exactInteger(), stockBefore);

    // The closes, imported and closed as they were counted.
    int64_t closes = 0;
    for (const FakeServiceCash::Session& shift : shop.cash.sessions)
        closes += shift.imported && shift.status == QLatin1String("closed") ? 1 : 0;
    EXPECT_EQ(closes, archive.counts.closedShiftCount);

    // What it held besides, browsed as the register does: the held order
    // recoverable against the shop's ids of its article and customer.
    std::map<QString, int> types;
    std::optional<ZeltoImportedDraftRecord> recoverable;
    for (int64_t page = 1;; ++page) {
        const ZeltoImportedRecordsWire::Page read = ZeltoImportedRecordsWire::page(
            client.get("/api/mobile/zelto/imported-records",
                       {{"branch", "branch-1"}, {"register", "reg-1"}, {"page", QString::number(page)}, {"pageSize", "50"}})
                .body,
            page);
        for (const ZeltoImportedRecordsWire::Record& record : read.records) {
            ++types[record.type];
            if (record.recoverable)
                recoverable = record.recoverable;
        }
        if (page >= read.pageCount)
            break;
    }
    EXPECT_EQ(types, (std::map<QString, int>{{"cash_control", int(archive.counts.closedShiftCount)},
                                             {"configuration", 1},
                                             {"held_order", 1}}));
    ASSERT_TRUE(recoverable);
    EXPECT_EQ(recoverable->originalOrder().lines.size(), 1u);
    ZeltoImportedRecordsWire::requireArchive(client.get("/api/mobile/zelto/imported-records/rec-1/archive",
                                                        {{"branch", "branch-1"}, {"register", "reg-1"}})
                                                 .body);

    // Told once, as one import; a second import of the business is a double.
    EXPECT_EQ(shop.dump().find("doubles")->find("migratedRecords")->exactInteger(), 0);
    const QStringList told = shop.writes();
    ASSERT_EQ(told.filter(QRegularExpression(QStringLiteral("^imported "))).size(), 1) << told.join('\n').toStdString();
    EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
    job.id = QStringLiteral("job-2");
    shop.takeMigration(job, archive.bytes);
    EXPECT_GT(shop.dump().find("doubles")->find("migratedRecords")->exactInteger(), 0);
    EXPECT_EQ(shop.unanswered, QStringList());
}

// The migration service's preflight holds the archive's pictures to the
// portable format's asset rules: the first that breaks one blocks the
// import, named by its path.
TEST(FakeServiceShopTest, TheMigrationServiceBlocksAnArchiveWhosePictureBreaksTheFormat)
{
    const FakeClock clock;
    ZeltoDemoState business = largeFreeLocalBusiness(clock, QStringLiteral("installation-1"));
    keepFirstSales(business, 2);
    business.catalog[0].image = TestPictures::dataURL("png", TestPictures::encoded(TestPictures::picture(8, 8), "png"));
    const QByteArray archive = ZeltoMacMigrationArchive::build(business, QStringLiteral("Lupita Ortiz"), clock).bytes;
    const JsonValue wrapper = parseJson(archive);
    const JsonValue asset = wrapper.find("assets")->array().front();
    const QString path = asset.find("path")->toQString();
    const QByteArray bytes = QByteArray::fromBase64(asset.find("base64")->toQString().toLatin1());
    const QByteArray jpeg = TestPictures::encoded(TestPictures::picture(8, 8), "jpeg");
    // The archive with its one asset changed by `change`.
    const auto with = [&](const std::function<void(JsonValue&)>& change, int copies = 1) {
        JsonValue changed = wrapper;
        JsonValue one = asset;
        change(one);
        changed.set("assets", JsonValue(JsonValue::Array(size_t(copies), one)));
        return writeJsonBytes(changed);
    };
    const auto set = [](const char* key, const QString& value) {
        return [key, value](JsonValue& asset) { asset.set(key, JsonValue(value)); };
    };
    QString lines = asset.find("base64")->toQString();
    lines.insert(20, u'\n');
    struct Case {
        const char* name;
        QByteArray archive;
        std::optional<QString> broken;
    };
    const Case cases[] = {
        {"the archive as built", archive, std::nullopt},
        {"a path that begins with //", with(set("path", u'/' + path)), u'/' + path},
        {"a path of 513 bytes", with(set("path", u'/' + QString(512, u'a'))), u'/' + QString(512, u'a')},
        {"two assets of one path", with([](JsonValue&) {}, 2), path},
        {"513 assets", with([](JsonValue&) {}, 513), QStringLiteral("assets")},
        {"JPEG spelt jpg", with(set("mime", QStringLiteral("image/jpg"))), path},
        {"a JPEG named as a PNG", with(set("base64", QString::fromLatin1(jpeg.toBase64()))), path},
        {"Base64 broken into lines", with(set("base64", lines)), path},
        {"the SHA-256 in hexadecimal",
         with(set("sha256", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))),
         path},
        {"no picture at all", with(set("base64", QString())), path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FakeServiceMigrationJobs::brokenAsset(c.archive), c.broken);
    }
}

}  // namespace
