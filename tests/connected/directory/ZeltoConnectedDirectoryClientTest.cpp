/*
 * Drives customer, product, photo and tax calls against a fake service and compares the result
 * with what the operator should see. A test plants a record, a canned reply or a fault in the fake
 * directory or catalog, makes the call through the object from admin(), and turns the result into
 * text with outcome or rendered. An empty outcome means success. Where a rule must hold before
 * sending, the traffic count has to stay at 0.
 */
#include <QFile>

#include "DirectoryTestFixture.h"
#include "domain/ZeltoError.h"

using Admin = ZeltoConnectedDirectoryAdministration;
using Reply = FakeService::Reply;

namespace {

// A write that ends with this text may or may not have been applied, so the operator is told to
// look before repeating it. The whole sentence is compared, so new wording has to be entered here
// too.
const QString kClientUncertain =
    QStringLiteral("Quembino no confirmó el cambio. Actualiza y revisa los datos antes de volver a intentarlo.");

QString statusText(int64_t code)
{
    return ZeltoConnectedError::status(code).description();
}

JsonValue object(JsonValue::Object members)
{
    return JsonValue(std::move(members));
}

ZeltoDirectoryCustomerDraft draftNamed(const QString& first, const QString& last)
{
    ZeltoDirectoryCustomerDraft draft;
    draft.firstName = first;
    draft.lastName = last;
    return draft;
}

class DirectoryClientTest : public DirectoryTest {};

// A refused read and a refused write, status by body: 403 and 404 never read
// the body, the service's sentence is shown when it is usable, a write that
// may have reached the service is uncertain, a read never is.
TEST_F(DirectoryClientTest, RefusalsMapByStatusAndBody)
{
    const QString sentence = QStringLiteral("El correo ya está registrado.");
    const QString tooLong(501, QLatin1Char('x'));
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString read;
        QString write;
    };
    // The two columns differ for 408, 425, 429 and 500, where the service may have acted before
    // answering: a 500 with a sentence shows it on a read, yet leaves a write uncertain. A 422 is
    // a plain refusal, so both columns agree.
    const Case cases[] = {
        {"403 with a sentence", 403, writeJsonBytes(object({{"error", sentence}})), statusText(403), statusText(403)},
        {"404 with a sentence", 404, writeJsonBytes(object({{"error", sentence}})), statusText(404), statusText(404)},
        {"422 with a sentence", 422, writeJsonBytes(object({{"error", sentence}})), sentence, sentence},
        {"422 with 501 characters", 422, writeJsonBytes(object({{"error", tooLong}})), statusText(422), statusText(422)},
        {"422 with an empty sentence", 422, writeJsonBytes(object({{"error", ""}})), statusText(422), statusText(422)},
        {"422 without a body", 422, QByteArray(), statusText(422), statusText(422)},
        {"500 without a sentence", 500, QByteArray("oops"), statusText(500), kClientUncertain},
        {"500 with a sentence", 500, writeJsonBytes(object({{"error", sentence}})), sentence, kClientUncertain},
        {"408", 408, QByteArray(), statusText(408), kClientUncertain},
        {"425", 425, QByteArray(), statusText(425), kClientUncertain},
        {"429", 429, QByteArray(), statusText(429), kClientUncertain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture for each row, beyond the run the framework makes before the test.
        // Without an empty directory the count of 1 at the end of the loop would grow with every
        // row.
        SetUp();
        const Admin a = admin();
        directory->customers.push_back(FakeServiceDirectory::customer("cus-1", "Ana", "Ruiz"));
        operations.answer("GET", "/api/crm/customers", Reply::text(c.status, c.body));
        EXPECT_EQ(outcome(a.customers("", 1)), c.read);
        directory->answerNextWrite(Reply::text(c.status, c.body));
        EXPECT_EQ(outcome(a.saveCustomer(draftNamed("Ana", "Ruiz"), QString("cus-1"))), c.write);
        EXPECT_EQ(directory->customers.size(), 1u) << "nothing was created";
    }
}

// Refusals that prove nothing left are passed on, not made uncertain.
TEST_F(DirectoryClientTest, RefusalsBeforeSendingPassOn)
{
    // This role may not manage customers, so the 403 text is produced locally; the traffic count
    // proves that it did not come from the service.
    const Admin cashier = admin("mesero");
    EXPECT_EQ(outcome(cashier.saveCustomer(draftNamed("Ana", "Ruiz"), std::nullopt)), statusText(403));
    EXPECT_EQ(traffic(), 0);
    const Admin supervisor = admin("supervisor");
    EXPECT_EQ(outcome(supervisor.deleteProduct("p-1")), statusText(403));
    EXPECT_EQ(traffic(), 0);
    Admin elsewhere = admin();
    // Only this object's branch changes, while the signed-in account stays on its own. The
    // mismatch has to be caught before sending, or the customer could land on the wrong branch.
    elsewhere.scope.branchID = "branch-2";
    EXPECT_EQ(outcome(elsewhere.saveCustomer(draftNamed("Ana", "Ruiz"), std::nullopt)),
              ZeltoConnectedError::scopeChanged().description());
    EXPECT_EQ(traffic(), 0);
}

TEST_F(DirectoryClientTest, BadIdsSendNothing)
{
    const Admin a = admin();
    const QString invalid = ZeltoConnectedError::invalidScope().description();
    // A customer id becomes part of a request path, so a slash, a space, an empty id or an
    // overlong one is refused before a request goes out. Product ids follow the same idea: a dot
    // or 129 characters is refused.
    EXPECT_EQ(outcome(a.customer("cus/1", 1)), invalid);
    EXPECT_EQ(outcome(a.customer(QString(201, QLatin1Char('c')), 1)), invalid);
    EXPECT_EQ(outcome(a.customerQuotes("", 1)), invalid);
    EXPECT_EQ(outcome(a.saveCustomer(draftNamed("Ana", "Ruiz"), QString("cus 1"))), invalid);
    EXPECT_EQ(outcome(a.product("p.1")), invalid);
    EXPECT_EQ(outcome(a.updateTax({QString(129, QLatin1Char('p'))}, {"iva-16", "IVA16", "IVA"})), invalid);
    EXPECT_EQ(outcome(a.updateTax({}, {"iva-16", "IVA16", "IVA"})),
              QStringLiteral("Selecciona entre 1 y 200 productos o servicios."));
    // A set drops duplicates, so the loop has to make distinct ids: p-0 to p-200 are 201, one
    // above the limit. An empty selection gets the same message.
    std::set<QString> many;
    for (int i = 0; i < 201; ++i)
        many.insert(QStringLiteral("p-%1").arg(i));
    EXPECT_EQ(outcome(a.updateTax(many, {"iva-16", "IVA16", "IVA"})),
              QStringLiteral("Selecciona entre 1 y 200 productos o servicios."));
    EXPECT_EQ(traffic(), 0);
}

TEST_F(DirectoryClientTest, CustomerPagesAreCheckedWhole)
{
    const Admin a = admin();
    // With 30 to a page, 31 customers leave 1 on page 2 and give a page count of 2. The target
    // also shows that an empty search is still sent, as q= with nothing after it.
    for (int i = 0; i < 31; ++i)
        directory->customers.push_back(FakeServiceDirectory::customer(QStringLiteral("cus-%1").arg(i), "Ana", "Ruiz"));
    const auto page = ConnectedTest::await(a.customers("", 2));
    EXPECT_EQ(page.data.size(), 1u);
    EXPECT_EQ(page.pageCount(), 2);
    EXPECT_EQ(service.requests().last().target, "/api/crm/customers?branch=branch-1&q=&page=2&pageSize=30");

    const QString invalid = ZeltoConnectedError::invalidResponse().description();
    const JsonValue ana = FakeServiceDirectory::customer("cus-1", "Ana", "Ruiz");
    JsonValue otherBranch = ana;
    otherBranch.set("branch", object({{"documentId", "branch-2"}}));
    JsonValue::Array thirtyOne;
    for (int i = 0; i < 31; ++i)
        thirtyOne.push_back(FakeServiceDirectory::customer(QStringLiteral("c%1").arg(i), "Ana", "Ruiz"));
    struct Case {
        const char* name;
        JsonValue reply;
        QString shown;
    };
    // One bad record spoils the whole page; nothing is dropped or cut to fit. 31 entries exceed
    // the 30 asked for, and a reply that names page 2 does not answer a request for page 1. A
    // missing or zero page count is tolerated and read as 1.
    const Case cases[] = {
        {"31 customers", object({{"data", JsonValue(thirtyOne)}}), invalid},
        {"the same id twice", object({{"data", JsonValue(JsonValue::Array{ana, ana})}}), invalid},
        {"another branch", object({{"data", JsonValue(JsonValue::Array{otherBranch})}}), invalid},
        {"another page", object({{"data", JsonValue(JsonValue::Array{ana})},
                                 {"meta", object({{"pagination", object({{"page", 2}})}})}}),
         invalid},
        {"a limit as text", object({{"data", JsonValue(JsonValue::Array{FakeServiceDirectory::customer(
                                                  "cus-1", "Ana", "Ruiz", {{"credit_limit", "100"}})})}}),
         invalid},
        {"no meta", object({{"data", JsonValue(JsonValue::Array{ana})}}), "1"},
        {"a page count of 0", object({{"data", JsonValue(JsonValue::Array{ana})},
                                      {"meta", object({{"pagination", object({{"pageCount", 0}})}})}}),
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operations.answer("GET", "/api/crm/customers", Reply::json(200, c.reply));
        EXPECT_EQ(rendered(a.customers("", 1), [](const Admin::CustomerPage& p) { return QString::number(p.pageCount()); }),
                  c.shown);
    }
}

// A save is done only when the customer read back shows what was sent.
TEST_F(DirectoryClientTest, SaveOutcomes)
{
    const Admin a = admin();
    ZeltoDirectoryCustomerDraft draft = draftNamed(" Ana ", "Ruiz");
    // The limit is typed in whole units and kept in hundredths, so 1500.5 comes back as 150050.
    draft.creditLimit = "1500.5";
    const auto saved = ConnectedTest::await(a.saveCustomer(draft, std::nullopt));
    ASSERT_TRUE(saved.saved);
    EXPECT_EQ(saved.saved->firstName, QString("Ana"));
    EXPECT_EQ(saved.saved->credit_limit, 150050);
    EXPECT_EQ(directory->customers.size(), 1u);

    // The service keeps the change but shows another surname.
    const QString id = saved.saved->documentId;
    // Replaces only the read of this customer, so the write goes through and the comparison after
    // it is what fails. The reply repeats the orders page that was asked for, which leaves the
    // surname as the planted difference.
    operations.answer("GET", "/api/crm/customers/" + id, [this, id](const FakeService::Request& request) {
        JsonValue record = *directory->findCustomer(id);
        record.set("lastName", "Ruíz");
        record.set("ordersMeta", object({{"page", int64_t(request.queryValue("ordersPage")->toLongLong())}}));
        return Reply::json(200, object({{"data", record}}));
    });
    EXPECT_EQ(outcome(a.saveCustomer(draft, id)), kClientUncertain);
    // Clears the planted read, then builds a new directory. It starts without customers, as the
    // check for an empty list below requires.
    operations.reset();
    directory.emplace(operations, catalog);

    directory->approvalRequired = true;
    const auto held = ConnectedTest::await(a.saveCustomer(draftNamed("Luis", "Paz"), std::nullopt));
    EXPECT_TRUE(held.awaitingApproval());
    EXPECT_TRUE(directory->customers.empty());

    // 200 without approval nor an id: nothing to read back for a new customer.
    directory->approvalRequired = false;
    directory->answerNextWrite(Reply::json(200, object({})));
    EXPECT_EQ(outcome(a.saveCustomer(draftNamed("Luis", "Paz"), std::nullopt)), kClientUncertain);
    // For a new customer the client cannot tell these apart: the change may be missing or already
    // applied, and without a readable reply there is no id to look up.
    for (const FakeServiceWriteFault fault : {FakeServiceWriteFault::dropBefore, FakeServiceWriteFault::dropAfter,
                                              FakeServiceWriteFault::malformed}) {
        directory->failNextWrite(fault);
        EXPECT_EQ(outcome(a.saveCustomer(draftNamed("Luis", "Paz"), std::nullopt)), kClientUncertain);
    }
}

TEST_F(DirectoryClientTest, TheRoleDecidesTheKeysSentAndCompared)
{
    struct Case {
        const char* role;
        bool credit;
        bool tax;
    };
    // The credit limit and the tax fields are separate rights: a supervisor sends only the first,
    // a cashier neither, an administrator both.
    const Case cases[] = {{" Supervisor\n", true, false}, {"Cajera", false, false}, {"admin", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        SetUp();
        const Admin a = admin(c.role);
        ZeltoDirectoryCustomerDraft draft = draftNamed("Ana", "Ruiz");
        // Filled in for each role, so a missing key comes from the role and not from an empty
        // field. The cashier's save must still succeed, which shows that a limit that was not sent
        // is not compared either.
        draft.creditLimit = "10";
        ConnectedTest::await(a.saveCustomer(draft, std::nullopt));
        const JsonValue sent = service.requests("/api/crm/customers").first().json();
        EXPECT_EQ(sent.contains("creditLimit"), c.credit);
        EXPECT_EQ(sent.contains("tax_customer_type"), c.tax);
        EXPECT_EQ(sent.contains("tax_exempt"), c.tax);
    }
}

TEST_F(DirectoryClientTest, ArticlesAreConfirmedByTheirReadBack)
{
    const Admin a = admin();
    JsonValue article = FakeServiceCatalog::product("p-1", "Café", "CAF", {{"subcategoryDocumentId", "sub-1"},
                                                                           {"taxCategoryCode", "iva16"},
                                                                           {"imageIds", JsonValue(JsonValue::Array{1, 2})}});
    const ZeltoDirectoryProductConfirmation confirmation{"Café", "CAF", 1250, ZeltoConnectedProduct::Kind::product,
                                                         true, "sub-1", "IVA16", "", {1, 2}};
    const auto body = writeJsonBytes(article);
    EXPECT_EQ(outcome(a.saveProduct(QString("p-1"), body, confirmation)), QString());
    // Only the expected image order changes, not the body sent, so the same article now fails its
    // confirmation: 1, 2 is not 2, 1.
    ZeltoDirectoryProductConfirmation reordered = confirmation;
    reordered.images = {2, 1};
    EXPECT_EQ(outcome(a.saveProduct(QString("p-1"), body, reordered)), kClientUncertain);

    catalog.products.push_back(FakeServiceCatalog::product("p-9", "Otro", "OTR", {{"branchDocumentId", "branch-2"}}));
    EXPECT_EQ(outcome(a.product("p-9")), ZeltoConnectedError::invalidResponse().description());

    // Gone only when the read answers 404.
    EXPECT_EQ(outcome(a.deleteProduct("p-1")), QString());
    catalog.products.push_back(FakeServiceCatalog::product("p-2", "Té", "TE1"));
    // From here product reads answer 403. That does not prove the article is gone, so the deletion
    // stays uncertain.
    catalog.productFailure = 403;
    EXPECT_EQ(outcome(a.deleteProduct("p-2")), kClientUncertain);
}

// A product photo goes through the account's upload, its refusals as the
// account words them.
TEST_F(DirectoryClientTest, PhotosGoThroughTheAccountsUpload)
{
    const Admin a = admin();
    const QString picture = folder.path() + "/foto.png";
    QFile png(picture);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    // The PNG signature and some filler are enough to be taken as a picture. Closing the file
    // before the upload puts the buffered bytes on disk.
    png.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, 'x'));
    png.close();
    EXPECT_EQ(rendered(a.uploadProductImage(picture), [](int64_t id) { return QString::number(id); }), "42");
    const QString text = folder.path() + "/nota.txt";
    QFile note(text);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("no es una foto");
    note.close();
    EXPECT_EQ(outcome(a.uploadProductImage(text)),
              QStringLiteral("Selecciona un comprobante PDF, JPEG, PNG, WebP, GIF o AVIF válido de hasta 8 MB."));
    // Still 1 after two calls: the text file was refused before it was sent.
    EXPECT_EQ(service.count("/api/mobile/pos/upload"), 1);
}

TEST_F(DirectoryClientTest, TaxBatchesAccountForEveryArticle)
{
    const Admin a = admin();
    directory->treatments = {object({{"documentId", "iva-16"}, {"code", "IVA16"}, {"name", "IVA 16 %"}})};
    for (const char* id : {"p-1", "p-2"})
        catalog.products.push_back(FakeServiceCatalog::product(id, "A", id, {{"taxCategoryCode", "IVA0"}}));
    const auto treatments = ConnectedTest::await(a.taxTreatments());
    ASSERT_EQ(treatments.size(), 1u);
    EXPECT_EQ(outcome(a.updateTax({"p-2", "p-1"}, treatments.front())), QString());
    // The ids were given as p-2, p-1 and go out sorted, so a selection gives the same request
    // whatever order it was picked in.
    EXPECT_EQ(service.requests("/api/mobile/pos/products/tax-treatment-batch").last().json().find("productDocumentIds")->array(),
              (JsonValue::Array{"p-1", "p-2"}));
    struct Case {
        const char* name;
        JsonValue::Object changes;
    };
    // A receipt must match both articles, have updated plus unchanged equal to matched (1 + 0 is
    // not 2), and return the treatment as sent. Letter case counts here, unlike in the
    // confirmation of a single article.
    const Case cases[] = {
        {"one not matched", {{"matchedCount", 1}}},
        {"counts that do not add up", {{"updatedCount", 1}, {"unchangedCount", 0}}},
        {"the code in other letters", {{"taxCategory", object({{"documentId", "iva-16"}, {"code", "iva16"}, {"name", "x"}})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting reply adds up, with 2 matched = 0 updated + 2 unchanged. The row's changes
        // then overwrite single keys, so only the planted difference can cause the refusal.
        JsonValue reply = object({{"productDocumentIds", JsonValue(JsonValue::Array{"p-1", "p-2"})},
                                  {"matchedCount", 2}, {"updatedCount", 0}, {"unchangedCount", 2},
                                  {"taxCategory", directory->treatments.front()}});
        for (const auto& [key, value] : c.changes)
            reply.set(key, value);
        directory->answerNextWrite(Reply::json(200, object({{"data", reply}})));
        EXPECT_EQ(outcome(a.updateTax({"p-1", "p-2"}, treatments.front())), kClientUncertain);
    }
    directory->treatments.push_back(directory->treatments.front());
    EXPECT_EQ(outcome(a.taxTreatments()), ZeltoConnectedError::invalidResponse().description());
}

}  // namespace
