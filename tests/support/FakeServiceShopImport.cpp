/*
 * Fills a fake shop with the contents of one migration archive. take() builds a short-lived
 * importer whose run() parses the archive in two steps, the wrapper and then the business document
 * it carries as text, and hands the rows to the take methods in a fixed order. Products and
 * customers come before sales and held orders because they fill the maps from local ids to shop
 * ids that those look up. What is created or matched is also noted in the shop's `migrated` list,
 * and the length of that list numbers new articles and customers, so the order of the notes
 * matters.
 */
#include "support/FakeServiceShopImport.h"

#include <map>
#include <stdexcept>

#include <QCryptographicHash>

#include "domain/ZeltoDecimal.h"
#include "domain/ZeltoMoney.h"
#include "platform/JsonStreamWriter.h"
#include "support/FakeServiceShop.h"

namespace {

using Object = JsonValue::Object;
using Array = JsonValue::Array;

// A pointer to a static member can be called like a plain function, which lets the code below
// write text(object, key).
constexpr auto text = &FakeServiceShop::text;

// Gives 0 for a missing key, a value that is not a number, a number without an exact integer and
// an `object` that is not one. Callers cannot tell these cases from a stored 0.
int64_t whole(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isNumber() ? value->exactInteger().value_or(0) : 0;
}

const Array& rows(const JsonValue& object, std::string_view key)
{
    // Static because the function returns a reference, so the empty array has to outlive the call.
    // In the other case the reference points into `object`, which must then outlive the loop that
    // walks it.
    static const Array none;
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isArray() ? value->array() : none;
}

// Cents as pesos in their shortest decimal form, as articles and sales keep them.
JsonValue pesos(int64_t cents)
{
    // The amount passes through decimal text and never through floating point: 1250 cents become
    // 12.5. The result of parse() is dereferenced at once, so this relies on input() writing text
    // that parse() accepts.
    return JsonValue::number(ZeltoDecimal::parse(ZeltoMoney::input(cents).toStdString())->toString());
}

QDateTime instant(const QString& written)
{
    // The form with milliseconds is tried first and the plain ISO form second. When neither fits,
    // the result is an invalid QDateTime and not an error.
    QDateTime at = QDateTime::fromString(written, Qt::ISODateWithMs);
    return at.isValid() ? at : QDateTime::fromString(written, Qt::ISODate);
}

// One import: the shop, the job, and the ids the records of the local
// business have here.
class Importing {
public:
    // The clock is read once, so the imported records of one run share the same `migratedAt`. The
    // archive bytes are kept because record() stores them again beside each imported record.
    Importing(FakeServiceShop& shop, const FakeServiceMigrationJobs::Job& job, const QByteArray& archive)
        : m_shop(shop), m_job(job.id), m_archive(archive),
          m_now(shop.clock().now().toUTC().toString(Qt::ISODateWithMs))
    {
    }

    // Runs once per importer. Assets are indexed before products because photo() looks them up,
    // and products and customers are taken before sales and records because both translate local
    // ids through m_products and m_customers. `wrapper` must live until the end of this method,
    // since m_assets points into it.
    void run()
    {
        JsonValue wrapper;
        JsonValue business;
        // The business document is a string inside the wrapper, so it needs a parse of its own. A
        // failure of either parse is turned into the one error that take() promises.
        try {
            wrapper = parseJson(m_archive);
            business = parseJson(text(wrapper, "originalSnapshot").toUtf8());
        } catch (const JsonError&) {
            throw std::runtime_error("the migrated archive is not a migration file");
        }
        // Checked before the first row is taken, so an archive refused here has added nothing to
        // the shop.
        if (text(wrapper, "format") != QLatin1String("quembino-zelto-migration") || !business.isObject())
            throw std::runtime_error("the migrated archive is not a migration file");
        m_origin = text(wrapper, "originPlatform");
        // The map keeps addresses of the rows and does not copy their base64 text. If two assets
        // share a path, the later one is used.
        for (const JsonValue& asset : rows(wrapper, "assets"))
            m_assets[text(asset, "path")] = &asset;
        for (const JsonValue& product : rows(business, "catalogOverrides"))
            takeProduct(product);
        for (const JsonValue& customer : rows(business, "customers"))
            takeCustomer(customer);
        // Called after the last customer has been added and before the first sale is imported.
        m_shop.knowCustomers();
        for (const JsonValue& sale : rows(business, "sales"))
            takeSale(sale);
        // The controls are an object keyed by the local shift id. A shift without an entry, or a
        // business without controls, passes a null control, which takeClosure() accepts.
        const JsonValue* controls = business.find("cashControls");
        for (const JsonValue& shift : rows(business, "closedShifts"))
            takeClosure(shift, controls ? controls->find(text(shift, "id").toStdString()) : nullptr);
        takeRecords(business);
    }

private:
    // Besides keeping the trace of the import, a note moves the counters: takeProduct() and
    // takeCustomer() build ids from the size of this list, and record() counts its entries of kind
    // "record". A document created without a note could let the next one get the same id.
    void note(const char* kind, const QString& sourceID, const QString& documentID, JsonValue detail)
    {
        m_shop.migrated.push_back({m_job, QString::fromLatin1(kind), sourceID, documentID, std::move(detail)});
    }

    // The treatment of the shop whose rate is `basisPoints`, by its rules.
    QString treatmentOf(int64_t basisPoints) const
    {
        // Walks the rules, finds the rate each one refers to, and compares that rate with the
        // basis points at four decimals: a percentage of 0.16 scales to 1600. The first rule that
        // fits decides the code, and an empty string means that no rule has this rate.
        const JsonValue& configuration = m_shop.tax.configuration;
        for (const JsonValue& rule : rows(configuration, "rules")) {
            const JsonValue* rate = rule.find("rate");
            for (const JsonValue& each : rows(configuration, "rates"))
                if (rate && text(each, "documentId") == text(*rate, "documentId")
                    && each.find("percentage")->scaledInteger(4) == basisPoints)
                    return text(*rule.find("productCategory"), "code");
        }
        return QString();
    }

    // Finds or creates a category, or a subcategory when `parent` holds the document id of a
    // category. Names are compared exactly, case included, and a subcategory matches only under
    // the same parent, so two categories can each have one of the same name.
    QString classification(const QString& name, const QString& parent)
    {
        auto& level = parent.isEmpty() ? m_shop.classifications.categories : m_shop.classifications.subcategories;
        for (const JsonValue& row : level) {
            const JsonValue* under = row.find("category");
            if (text(row, "name") == name && (parent.isEmpty() || (under && text(*under, "documentId") == parent)))
                return text(row, "documentId");
        }
        const QString made =
            parent.isEmpty() ? m_shop.classifications.addCategory(name) : m_shop.classifications.addSubcategory(name, parent);
        // Reached only for a new classification; a match above returns without a note. The source
        // id of a subcategory is its parent's document id, a slash and its name, which keeps equal
        // names under different parents apart.
        note(parent.isEmpty() ? "category" : "subcategory", parent.isEmpty() ? name : parent + u'/' + name, made,
             JsonValue(Object{{"name", name}}));
        return made;
    }

    // The photo of `path`, kept once by its content; its id here.
    std::optional<int64_t> photo(const QString& path)
    {
        // A product may name a picture that the archive does not carry. That gives no photo, and
        // the import goes on.
        const auto asset = m_assets.find(path);
        if (asset == m_assets.end())
            return std::nullopt;
        const QByteArray bytes = QByteArray::fromBase64(text(*asset->second, "base64").toLatin1());
        // The digest of the decoded bytes identifies the photo, not its path. Two paths with the
        // same picture give one photo and one note, under the path met first.
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        for (const FakeServiceShop::Photo& kept : m_shop.photos)
            if (kept.sha256 == digest)
                return kept.id;
        // The id is the position in the list counted from 1: with 4 photos kept, the next gets 5.
        // This holds as long as photos are only added, because after a removal an id could repeat.
        m_shop.photos.push_back({int64_t(m_shop.photos.size()) + 1, digest, text(*asset->second, "mime"), bytes});
        note("photo", path, QString::number(m_shop.photos.back().id),
             JsonValue(Object{{"sha256", digest}, {"bytes", int64_t(bytes.size())}}));
        return m_shop.photos.back().id;
    }

    // The article shows the photo kept under `id`, served by the shop.
    void showPhoto(JsonValue& article, int64_t id) const
    {
        // Starts from the shop's own origin, so a client fetches the picture from the same server
        // that gave it the article. Both fields are replaced, which leaves the article with this
        // one photo.
        QUrl address = m_shop.service().origin();
        address.setPath(QStringLiteral("/uploads/%1").arg(id));
        article.set("imageIds", Array{JsonValue(id)});
        article.set("images", Array{JsonValue(Object{{"id", id}, {"url", address.toString()}})});
    }

    // Takes a local product in one of two ways: it joins an article with the same SKU, or it
    // becomes a new article. Either way m_products gets an entry, which later lets sales and held
    // orders refer to the article.
    void takeProduct(const JsonValue& product)
    {
        const QString source = text(product, "id");
        // These products get no article and no entry in m_products. A sale line that holds one is
        // written with article id 0, and mappings() leaves it out.
        if (source.startsWith(QLatin1String("quick-")))
            return;
        const QString sku = text(product, "sku").trimmed();
        // New articles continue from the highest numeric id in the catalog: ids 3 and 7 give 8,
        // and an empty catalog gives 1.
        int64_t lastNumber = 0;
        for (const JsonValue& article : m_shop.catalog.products)
            lastNumber = std::max(lastNumber, whole(article, "id"));
        // SKUs are compared trimmed and without regard to case, so " ab-1" joins "AB-1". The list
        // also holds the articles added earlier in this import, so a second local product with the
        // same SKU joins the first one.
        for (JsonValue& article : m_shop.catalog.products) {
            if (text(article, "sku").trimmed().compare(sku, Qt::CaseInsensitive) != 0)
                continue;
            // The article the shop already sells, given the local photo when
            // it has none.
            const std::optional<int64_t> picture = article.find("images") ? std::nullopt : photo(text(product, "image"));
            // The photo is the only thing the existing article receives. Its name, price, stock
            // and category stay those of the shop.
            if (picture)
                showPhoto(article, *picture);
            m_products[source] = {text(article, "documentId"), whole(article, "id")};
            note("product", source, text(article, "documentId"),
                 JsonValue(Object{{"sku", sku}, {"new", false}, {"photo", picture ? JsonValue(*picture) : JsonValue()}}));
            return;
        }
        // Fixed before classification() and photo() add their own notes. With an empty list, a
        // product that brings a new category and a new photo is mig-p-1, three notes follow, and
        // the next new product is mig-p-4. The numbers have gaps but do not repeat.
        const QString id = QStringLiteral("mig-p-%1").arg(m_shop.migrated.size() + 1);
        Object kept{{"id", lastNumber + 1},
                    {"price", pesos(whole(product, "priceCents"))},
                    {"kind", text(product, "kind")},
                    {"isService", text(product, "kind") == QLatin1String("service")},
                    {"trackStock", product.find("trackInventory")->toBool()},
                    {"stock", whole(product, "stock")},
                    {"description", text(product, "description")}};
        // An article without a category (an empty or blank one in the
        // archive) has none here: no classification is made without a name,
        // nor a subcategory without its category.
        if (const QString name = text(product, "category").trimmed(); !name.isEmpty()) {
            // The category comes first because its document id is the parent under which the
            // subcategory is looked up or created.
            const QString category = classification(name, QString());
            kept.emplace_back("categoryId", m_shop.categoryNumber(category));
            if (const QString sub = text(product, "subcategory").trimmed(); !sub.isEmpty()) {
                const QString subcategory = classification(sub, category);
                kept.emplace_back("subcategoryDocumentId", subcategory);
                kept.emplace_back("subcategoryId", m_shop.categoryNumber(subcategory));
            }
        }
        const JsonValue& tax = *product.find("tax");
        // An exempt tax is looked up as 0 basis points, so it gets the same treatment as a rate of
        // zero. If no rule has the rate, the article is kept without a tax category code.
        const QString treatment = treatmentOf(text(tax, "kind") == QLatin1String("exempt") ? 0 : whole(tax, "basisPoints"));
        if (!treatment.isEmpty())
            kept.emplace_back("taxCategoryCode", treatment);
        const std::optional<int64_t> picture = photo(text(product, "image"));
        m_shop.catalog.products.push_back(FakeServiceCatalog::product(id, text(product, "name"), sku, std::move(kept)));
        // The photo is set on the article inside the catalog, after it has been added, because
        // `kept` was moved from above.
        if (picture)
            showPhoto(m_shop.catalog.products.back(), *picture);
        m_products[source] = {id, lastNumber + 1};
        note("product", source, id,
             JsonValue(Object{{"sku", sku}, {"new", true}, {"photo", picture ? JsonValue(*picture) : JsonValue()}}));
    }

    // Adds each local customer as a new one, without looking for a match among those the shop
    // already has. Takes contact fields only where they hold text.
    void takeCustomer(const JsonValue& customer)
    {
        const QString source = text(customer, "id");
        // The walk-in customer gets no entry in m_customers, and for that reason takeSale() writes
        // its sales without a customer.
        if (source == QLatin1String("public"))
            return;
        const QString id = QStringLiteral("mig-c-%1").arg(m_shop.migrated.size() + 1);
        Object extra;
        for (const char* key : {"email", "phone", "whatsapp"})
            if (!text(customer, key).isEmpty())
                extra.emplace_back(key, text(customer, key));
        m_shop.directory.customers.push_back(
            FakeServiceDirectory::customer(id, text(customer, "name"), QString(), std::move(extra)));
        // The numeric id is the length of the list after the addition: the customer added to a
        // list of 5 gets 6.
        m_customers[source] = {id, int64_t(m_shop.directory.customers.size())};
        note("customer", source, id, JsonValue(Object{{"name", text(customer, "name")}}));
    }

    // Rebuilds the request body for a local sale and gives it to importOrder() with its local
    // folio, tax and shift. Needs m_products and m_customers to be filled.
    void takeSale(const JsonValue& sale)
    {
        const JsonValue& order = *sale.find("order");
        const JsonValue& totals = *sale.find("totals");
        // The lines of the order and of the totals are paired by position. The totals hold the
        // discounts, and an order line without a partner there counts as having none.
        const Array& totalLines = rows(totals, "lines");
        Array lines;
        const Array& sold = rows(order, "lines");
        for (size_t i = 0; i < sold.size(); ++i) {
            const JsonValue& product = *sold[i].find("product");
            const auto mapped = m_products.find(text(product, "id"));
            const JsonValue& tax = *product.find("tax");
            // A line's price is in cents, while the payment further down is in pesos. The ledger
            // reads both fields by the same convention, so a change of unit has to be made on both
            // sides.
            Object line{{"id", mapped == m_products.end() ? int64_t(0) : mapped->second.second},
                        {"sku", text(product, "sku")},
                        {"name", text(product, "name")},
                        {"price", whole(product, "priceCents")},
                        {"qty", whole(sold[i], "quantity")},
                        {"taxCategory", treatmentOf(text(tax, "kind") == QLatin1String("exempt") ? 0 : whole(tax, "basisPoints"))}};
            if (const int64_t off = i < totalLines.size() ? whole(totalLines[i], "discountCents") : 0; off > 0)
                line.emplace_back("discountCents", off);
            lines.push_back(JsonValue(std::move(line)));
        }
        const JsonValue& paid = *sale.find("payment");
        // The payment covers the whole total of the sale, in one method. The reference is added
        // only when there is one.
        Object payment{{"method", text(paid, "method")}, {"amount", pesos(whole(totals, "totalCents"))}};
        if (!text(paid, "reference").isEmpty())
            payment.emplace_back("transactionId", text(paid, "reference"));
        JsonValue body(Object{{"lines", JsonValue(std::move(lines))},
                              {"payments", JsonValue(Array{JsonValue(std::move(payment))})},
                              {"expectedTotalCents", whole(totals, "totalCents")},
                              {"expectedQuoteHash", FakeServiceSales::kQuoteHash},
                              {"notes", text(order, "note")},
                              {"idempotencyKey", text(sale, "idempotencyKey")},
                              {"cod", false},
                              {"allowOutOfStock", false}});
        if (const auto buyer = m_customers.find(text(*order.find("customer"), "id")); buyer != m_customers.end())
            body.set("customer", JsonValue(Object{{"documentId", buyer->second.first}}));
        // Sorted keys make the bytes depend on the content and not on the order in which fields
        // were added; `customer`, for one, is set last.
        JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
        writer.value(body);
        // Pads the folio to five digits: 42 becomes #00042. A longer number is written in full.
        const QString number = QStringLiteral("#%1").arg(whole(order, "number"), 5, 10, QLatin1Char('0'));
        const FakeServiceSales::Order& made = m_shop.sales.importOrder(
            writer.takeBytes(), instant(text(sale, "createdAt")),
            {m_job, number, whole(totals, "taxCents"), text(sale, "shiftId")});
        // A cancelled sale is first imported like the others, with its lines and payment, and then
        // cancelled by the id it got. Any other status is noted as paid.
        const bool cancelled = text(sale, "status") == QLatin1String("cancelled");
        if (cancelled)
            m_shop.sales.cancelElsewhere(made.documentID);
        note("sale", text(sale, "id"), made.documentID,
             JsonValue(Object{{"folio", made.folio},
                              {"sourceNumber", number},
                              {"totalCents", whole(totals, "totalCents")},
                              {"status", cancelled ? "cancelled" : "paid"}}));
    }

    // Opens a shift in the fake cash service to obtain a session and its id, then overwrites the
    // session so that it reads as the closed local shift. `control` may be null.
    void takeClosure(const JsonValue& shift, const JsonValue* control)
    {
        const QString id = m_shop.cash.openShift(whole(shift, "openingCents"), m_shop.account.userId);
        FakeServiceCash::Session& kept = *m_shop.cash.session(id);
        kept.imported = true;
        kept.status = QStringLiteral("closed");
        kept.openedAt = instant(text(shift, "openedAt"));
        kept.closedAt = instant(text(shift, "closedAt"));
        kept.counted = whole(shift, "countedCents");
        const JsonValue* closed = control ? control->find("closed") : nullptr;
        // Without a closing control the expected amount is set to the counted one, so the shift
        // shows no difference: 50000 counted gives 50000 expected.
        kept.expected = closed ? whole(*closed, "expectedCents") : *kept.counted;
        // Movements go straight into the session's list, which adds no events for them. A kind of
        // "out" is a withdrawal, and everything else is a deposit.
        for (const JsonValue& movement : rows(shift, "movements"))
            kept.movements.push_back({text(movement, "kind") == QLatin1String("out") ? QStringLiteral("withdraw")
                                                                                     : QStringLiteral("deposit"),
                                      whole(movement, "amountCents"), text(movement, "reason"), QString()});
        // The events the session already has get the local opening time in place of their own.
        for (JsonValue& event : kept.events)
            event.set("event_at", kept.openedAt.toUTC().toString(Qt::ISODateWithMs));
        m_shop.migratedShifts[id] = text(shift, "id");
        note("closure", text(shift, "id"), id,
             JsonValue(Object{{"openingCents", kept.opening}, {"countedCents", *kept.counted}, {"expectedCents", *kept.expected}}));
    }

    // The ids here of an order's articles and customer.
    JsonValue mappings(const JsonValue& order) const
    {
        // A line whose product has no article here is skipped, and so is an unknown customer, so
        // either list may be empty. A product sold on two lines is listed twice.
        Array products;
        for (const JsonValue& line : rows(order, "lines")) {
            const QString source = text(*line.find("product"), "id");
            if (const auto mapped = m_products.find(source); mapped != m_products.end())
                products.push_back(JsonValue(
                    Object{{"sourceId", source}, {"documentId", mapped->second.first}, {"id", mapped->second.second}}));
        }
        Array customers;
        const QString buyer = text(*order.find("customer"), "id");
        if (const auto mapped = m_customers.find(buyer); mapped != m_customers.end())
            customers.push_back(
                JsonValue(Object{{"sourceId", buyer}, {"documentId", mapped->second.first}, {"id", mapped->second.second}}));
        return JsonValue(Object{{"products", JsonValue(std::move(products))}, {"customers", JsonValue(std::move(customers))}});
    }

    // Keeps one piece of the business as an imported record: its original JSON, the ids it refers
    // to and the whole archive it came from.
    void record(const char* type, const QString& sourceID, const JsonValue& original, bool recoverable, JsonValue links)
    {
        // Counts the records of earlier jobs too, so a later import continues the numbering: after
        // two records comes rec-3. The note at the end of this method is what moves the count on.
        int64_t made = 0;
        for (const FakeServiceShop::Migrated& each : m_shop.migrated)
            made += each.kind == QLatin1String("record") ? 1 : 0;
        const QString id = QStringLiteral("rec-%1").arg(made + 1);
        m_shop.importedRecords.put(JsonValue(Object{{"documentId", id},
                                                    {"sourceId", sourceID},
                                                    {"recordType", type},
                                                    {"origin", m_origin},
                                                    {"migratedAt", m_now},
                                                    {"state", recoverable ? "recoverable" : "archived"},
                                                    {"original_json", original},
                                                    {"mappings", std::move(links)}}));
        m_shop.importedRecords.putArchive(id, m_archive);
        note("record", QString::fromLatin1(type) + u' ' + sourceID, id, JsonValue(Object{{"type", type}}));
    }

    // Comes last in the import because held and current orders are linked through the finished id
    // maps. Orders are kept as recoverable, the rest as archived without links.
    void takeRecords(const JsonValue& business)
    {
        const JsonValue noLinks(Object{{"products", JsonValue::emptyArray()}, {"customers", JsonValue::emptyArray()}});
        for (const JsonValue& held : rows(business, "heldOrders"))
            record("held_order", text(held, "id"), held, true, mappings(held));
        // A current order without lines is an empty basket, so it makes no record.
        if (const JsonValue* current = business.find("currentOrder"); current && !rows(*current, "lines").empty())
            record("current_order", text(*current, "id"), *current, true, mappings(*current));
        if (const JsonValue* settings = business.find("settings"))
            record("configuration", QStringLiteral("settings"), *settings, false, noLinks);
        if (const JsonValue* controls = business.find("cashControls"); controls && controls->isObject())
            for (const auto& [shift, control] : controls->object())
                record("cash_control", QString::fromStdString(shift), control, false, noLinks);
        // Numbers the audit entries, since several may concern the same entity: they become "1 x"
        // and "2 x". The ledger counts a repeated kind and source id as a double, so the ids have
        // to differ.
        int64_t event = 0;
        for (const JsonValue& audit : rows(business, "audit"))
            record("audit", QStringLiteral("%1 %2").arg(QString::number(++event), text(audit, "entityId")), audit, false, noLinks);
        if (const JsonValue* adjustments = business.find("inventoryAdjustments");
            adjustments && adjustments->isObject() && !adjustments->object().empty())
            record("inventory_adjustments", QStringLiteral("inventory"), *adjustments, false, noLinks);
    }

    // Must outlive the importer, which changes it directly.
    FakeServiceShop& m_shop;
    QString m_job;
    QByteArray m_archive;
    QString m_now;
    // Filled by run() from the wrapper before the first row is taken.
    QString m_origin;
    // Path in the archive -> its row inside the wrapper that run() holds.
    std::map<QString, const JsonValue*> m_assets;
    // Local id -> (document id, numeric id) here.
    std::map<QString, std::pair<QString, int64_t>> m_products;
    // Has no entry for the walk-in customer, so a failed lookup is a normal case.
    std::map<QString, std::pair<QString, int64_t>> m_customers;
};

}  // namespace

namespace FakeServiceShopImport {

// Each call starts with empty id maps, so an archive can refer only to the products and customers
// it carries itself.
void take(FakeServiceShop& shop, const FakeServiceMigrationJobs::Job& job, const QByteArray& archive)
{
    Importing(shop, job, archive).run();
}

}  // namespace FakeServiceShopImport
