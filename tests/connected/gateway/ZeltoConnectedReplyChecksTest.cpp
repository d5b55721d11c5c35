/*
 * Feeds the gateway one reply at a time and compares what it makes of it, written as text: the
 * accepted value, or the sentence of the error. A table row joins a route, a reply and a small
 * lambda that starts the operation, so accepted and refused replies go through the same
 * comparison. Replies near a limit come in pairs, one just inside and one just outside. A second
 * test refreshes the branch's registers and checks which are kept, in what order, and that a
 * refused list leaves the earlier one in place.
 */
#include <QFile>

#include "GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedCustomerCredit.h"
#include "connected/gateway/ZeltoConnectedDirectoryReads.h"
#include "connected/gateway/ZeltoConnectedMigrationRequests.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/gateway/ZeltoConnectedQuoteValidity.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "support/PdfTools.h"

using namespace ConnectedTest;

namespace {

const QString kReplyChecksInvalid = "Quembino devolvió una respuesta que Zelto no pudo verificar.";
// Used when a reply is sound but belongs to another branch, as opposed to one that cannot be
// verified.
const QString kReplyChecksScopeChanged = "Cambió el espacio de trabajo. Actualiza la consulta.";

QByteArray json(const char* text)
{
    return QByteArray(text);
}

QByteArray staff(int count, bool repeat)
{
    // With repeat set, every user gets the id user-1, so staff(2, true) lists the same person
    // twice. Otherwise the ids run from user-0 upwards.
    JsonValue::Array users;
    for (int i = 0; i < count; ++i)
        users.push_back(JsonValue(JsonValue::Object{{"id", QStringLiteral("user-%1").arg(repeat ? 1 : i)}, {"name", "Ana"}}));
    return writeJsonBytes(JsonValue(JsonValue::Object{{"users", JsonValue(std::move(users))}, {"canAssignOthers", true}}));
}

QByteArray document(std::function<void(JsonValue&)> change)
{
    // Starts from a reply the gateway accepts and changes one thing, so that a refusal can be
    // traced to that change. The row without a file name removes the second member by position and
    // therefore depends on the order in which documentReply() lists its members.
    JsonValue reply = FakeServiceOperations::documentReply();
    change(reply);
    return writeJsonBytes(reply);
}

QByteArray kioskOrder(const char* branch, const char* documentId, const char* status = "pending")
{
    // The placeholders are filled by number: %1 is the document, %2 the branch and %3 the status,
    // although the function takes the branch first. The claim is null whatever the status, which
    // is what makes a "claimed" order contradict itself.
    return QStringLiteral(R"({"data":{"documentId":"%1","folio":"K-000001","localOrderId":"0f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60",)"
                          R"("status":"%3","branchDocumentId":"%2","sourceRegisterDocumentId":"kiosk-dev","fulfillment":"dine-in",)"
                          R"("note":"","lines":[{"productDocumentId":"prod-1","quantity":2}],"quote":{"totalCents":7000,"quoteHash":"h"},)"
                          R"("createdAt":"2026-03-14T18:00:00.000Z","claim":null,"orderDocumentId":null}})")
        .arg(QLatin1String(documentId), QLatin1String(branch), QLatin1String(status))
        .toUtf8();
}

class ReplyChecksTest : public GatewayTest {};

// What the gateway makes of replies it decodes itself: a broken reply is
// refused whole, with the operation's error; one the JSON reader cannot
// read is the service's invalid answer, never the reader's own complaint.
TEST_F(ReplyChecksTest, MalformedRepliesAreRefused)
{
    // The attachment is read from disk, so a real file is needed. It holds the PNG signature
    // followed by 16 filler bytes, which is enough for the upload to accept it.
    const QString pngFile = folder.path() + "/comprobante.png";
    QFile png(pngFile);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(16, 'x'));
    // Closing flushes the buffered bytes, so the upload finds the whole file.
    png.close();
    const auto o = owner();
    // rendered() gives the text made by the second lambda when the operation succeeds, and the
    // sentence of its error when it does not. The other starters below follow the same pattern.
    const auto eligibility = [o](auto& a, const auto&) {
        return rendered(ZeltoConnectedMigrationRequests::verifyMigrationEligibility(a, {"tdoc-1", "branch-1", "reg-1"}, o),
                        [] { return QStringLiteral("eligible"); });
    };
    const auto upload = [o, pngFile](auto& a, const auto&) {
        return rendered(ZeltoConnectedDirectoryReads::saleUploadAttachment(a, ZeltoConnectedTransferAttachment(QUrl::fromLocalFile(pngFile)), o),
                        [](int64_t id) { return QString::number(id); });
    };
    const auto staffOf = [o](auto& a, const auto&) {
        return rendered(ZeltoConnectedDirectoryReads::saleServiceStaff(a, o), [](const auto& list) {
            QStringList ids;
            for (const auto& member : list)
                ids.append(member.id);
            return ids.join(',');
        });
    };
    // Documents go through the program's own check, the helper program.
    ZeltoConnectedDocumentCheckProcess check(builtDocumentCheckProgram());
    // Holds the checker by reference, so check has to outlive the table. The document rows share
    // that one checker.
    const auto remission = [&check](auto& a, const auto& s) {
        return rendered(ZeltoConnectedOrderRequests::orderRemission(a, "ord-1", s, check),
                        [](const ZeltoConnectedDocument& d) -> QString { return d.title + " " + d.fileName; });
    };
    const auto statement = [&check](auto& a, const auto& s) {
        return rendered(ZeltoConnectedCustomerCredit::customerCreditStatementPDF(a, "cus-1", s, check),
                        [](const ZeltoConnectedDocument& d) { return d.fileName; });
    };
    // Asks for prod-1 and prod-2. A product without a physical quantity is written as -99, which
    // keeps a missing value apart from a real one such as -2.
    const auto stock = [o](auto& a, const auto&) {
        return rendered(ZeltoConnectedDirectoryReads::saleStock(a, {"prod-1", "prod-2"}, o), [](const auto& map) {
            QStringList entries;
            for (const auto& [id, entry] : map)
                entries.append(id + QLatin1Char(':') + QString::number(entry.physicalQuantity.value_or(-99)));
            return entries.join(',');
        });
    };
    const auto validity = [](auto& a, const auto& s) {
        return rendered(ZeltoConnectedQuoteValidity::quoteDefaultValidityDays(a, s), [](int64_t days) { return QString::number(days); });
    };
    // An order that does not exist is a valid answer and is written as "none", so it cannot be
    // confused with a refused reply.
    const auto kiosk = [o](auto& a, const auto&) {
        return rendered(ZeltoConnectedSaleRequests::saleKioskOrder(a, "kiosk-1", o),
                        [](const auto& order) { return order ? order->folio : QStringLiteral("none"); });
    };
    // A delivery returns nothing to show, so outcome() is enough. The request names WhatsApp, and
    // the reply has to confirm that channel.
    const auto whatsapp = [](auto& a, const auto& s) {
        const ZeltoConnectedDeliveryRequest request{ZeltoConnectedDeliveryChannel::whatsapp, std::nullopt, QString("+525512345678"),
                                                    QString("Ana")};
        return outcome(ZeltoConnectedOrderRequests::deliverOrder(a, request, "ord-1", s));
    };

    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray reply;
        // Starts the operation, waits for it and returns its text, so the loop needs to know
        // nothing about the type of the result.
        std::function<QString(ZeltoConnectedAccount&, const ZeltoConnectedScope&)> start;
        QString expected;
    };
    const QString elig = "/api/mobile/zelto/migration-eligibility";
    const QString up = "/api/mobile/pos/upload";
    const QString users = "/api/crm/chat/users";
    const QString rem = "/api/mobile/pos/orders/ord-1/remission";
    const QString stm = "/api/crm/customers/cus-1/statement";
    const QString stk = "/api/mobile/pos/stock/availability";
    const QString qs = "/api/tenant/quote-settings";
    const QString kr = "/api/mobile/pos/kiosk/read";
    // An eligible reply must repeat the tenant, branch and register that were asked about. An
    // upload must hold exactly one asset, with an id above 0 and below 2^53, the point from which
    // a double can no longer tell neighbouring integers apart. Staff stops at 1,000 people, and an
    // operator who cannot assign others gets just his own entry. Stock may leave out a product
    // that was asked for and may report a negative physical quantity, but not a negative available
    // one. Validity runs from 1 to 365 days.
    const Case cases[] = {
        {"eligible", "POST", elig,
         json(R"({"data":{"eligible":true,"tenantDocumentId":"tdoc-1","branchDocumentId":"branch-1","registerDocumentId":"reg-1"}})"),
         eligibility, "eligible"},
        {"eligibility without register", "POST", elig,
         json(R"({"data":{"eligible":true,"tenantDocumentId":"tdoc-1","branchDocumentId":"branch-1"}})"), eligibility, kReplyChecksInvalid},
        {"eligibility of another register", "POST", elig,
         json(R"({"data":{"eligible":true,"tenantDocumentId":"tdoc-1","branchDocumentId":"branch-1","registerDocumentId":"reg-2"}})"),
         eligibility, kReplyChecksInvalid},
        {"not eligible", "POST", elig,
         json(R"({"data":{"eligible":false,"tenantDocumentId":"tdoc-1","branchDocumentId":"branch-1","registerDocumentId":"reg-1"}})"),
         eligibility, kReplyChecksInvalid},
        {"upload of one asset", "POST", up, json(R"([{"id":42,"url":"x"}])"), upload, "42"},
        {"upload of no asset", "POST", up, json("[]"), upload, kReplyChecksInvalid},
        {"upload of id 0", "POST", up, json(R"([{"id":0}])"), upload, kReplyChecksInvalid},
        {"upload of id 2^53", "POST", up, json(R"([{"id":9007199254740992}])"), upload, kReplyChecksInvalid},
        {"upload of two assets", "POST", up, json(R"([{"id":1},{"id":2}])"), upload, kReplyChecksInvalid},
        {"upload answered with an object", "POST", up, json(R"({"id":42})"), upload, kReplyChecksInvalid},
        {"staff of 1,000", "GET", users, staff(1000, false), staffOf, [] {
             // Builds "user-0,user-1,…,user-999", the ids that staff(1000, false) produces, so the
             // comparison also covers their order.
             QStringList ids;
             for (int i = 0; i < 1000; ++i)
                 ids.append(QStringLiteral("user-%1").arg(i));
             return ids.join(',');
         }()},
        {"staff of 1,001", "GET", users, staff(1001, false), staffOf, kReplyChecksInvalid},
        {"staff with an id twice", "GET", users, staff(2, true), staffOf, kReplyChecksInvalid},
        {"staff of others for an operator who names only himself", "GET", users,
         json(R"({"users":[{"id":"user-2","name":"Beto"},{"id":"user-1","name":"Ana"}],"canAssignOthers":false})"), staffOf, "user-1"},
        {"staff without canAssignOthers", "GET", users, json(R"({"users":[]})"), staffOf, kReplyChecksInvalid},
        {"remission titled", "GET", rem, document([](JsonValue&) {}), remission, "Remisión remision.pdf"},
        {"remission with title null", "GET", rem, document([](JsonValue& d) { d.set("title", JsonValue()); }), remission,
         "Comprobante remision.pdf"},
        {"remission whose Base64 holds a line break", "GET", rem,
         document([](JsonValue& d) {
             std::string text = d.find("base64")->string();
             // Puts a line break after eight characters, between two groups of four. A decoder
             // that skips white space would still recover the same bytes, so the refusal shows
             // that the text itself has to be strict Base64.
             text.insert(8, "\n");
             d.set("base64", text);
         }),
         remission, kReplyChecksInvalid},
        {"remission without its file name", "GET", rem, document([](JsonValue& d) { d.object().erase(d.object().begin() + 1); }),
         remission, kReplyChecksInvalid},
        {"remission that is no PDF", "GET", rem, document([](JsonValue& d) { d.set("base64", "JVBERi1ub3BkZg=="); }), remission,
         "Quembino no devolvió un PDF que Zelto pueda abrir."},
        {"remission whose page tree lists itself", "GET", rem,
         document([](JsonValue& d) { d.set("base64", QString::fromLatin1(selfListingPDF().toBase64())); }), remission,
         "Quembino no devolvió un PDF que Zelto pueda abrir."},
        {"statement of this customer", "GET", stm,
         document([](JsonValue& d) {
             // A statement names its customer under data, and that id must equal the cus-1 that
             // was asked for.
             d.set("data", JsonValue(JsonValue::Object{{"customer", JsonValue(JsonValue::Object{{"documentId", "cus-1"}})}}));
         }),
         statement, "remision.pdf"},
        {"statement of another customer", "GET", stm,
         document([](JsonValue& d) {
             // Differs from the accepted statement in the id alone. The PDF is the same, so the
             // refusal cannot come from the document check.
             d.set("data", JsonValue(JsonValue::Object{{"customer", JsonValue(JsonValue::Object{{"documentId", "cus-2"}})}}));
         }),
         statement, kReplyChecksInvalid},
        {"statement without data", "GET", stm, document([](JsonValue&) {}), statement, kReplyChecksInvalid},
        {"stock of the asked ids", "POST", stk,
         json(R"({"products":[{"productDocumentId":"prod-1","physicalQuantity":-2,"reservedQuantity":0,"availableQuantity":0}]})"),
         stock, "prod-1:-2"},
        {"stock for an id not asked", "POST", stk, json(R"({"products":[{"productDocumentId":"prod-3"}]})"), stock, kReplyChecksInvalid},
        {"stock for an id twice", "POST", stk,
         json(R"({"products":[{"productDocumentId":"prod-1"},{"productDocumentId":"prod-1"}]})"), stock, kReplyChecksInvalid},
        {"stock available below zero", "POST", stk, json(R"({"products":[{"productDocumentId":"prod-1","availableQuantity":-1}]})"),
         stock, kReplyChecksInvalid},
        {"stock without products", "POST", stk, json(R"({"items":[]})"), stock, kReplyChecksInvalid},
        {"validity of 365 days", "GET", qs, json(R"({"settings":{"default_validity_days":365}})"), validity, "365"},
        {"validity of 366 days", "GET", qs, json(R"({"settings":{"default_validity_days":366}})"), validity, kReplyChecksInvalid},
        {"validity of 0 days", "GET", qs, json(R"({"settings":{"default_validity_days":0}})"), validity, kReplyChecksInvalid},
        {"validity missing", "GET", qs, json(R"({"settings":{}})"), validity, kReplyChecksInvalid},
        {"kiosk order of this branch", "POST", kr, kioskOrder("branch-1", "kiosk-1"), kiosk, "K-000001"},
        {"no such kiosk order", "POST", kr, json(R"({"data":null})"), kiosk, "none"},
        {"a kiosk reply without data", "POST", kr, json("{}"), kiosk, kReplyChecksInvalid},
        {"kiosk order of another branch", "POST", kr, kioskOrder("branch-2", "kiosk-1"), kiosk, kReplyChecksScopeChanged},
        {"another kiosk order", "POST", kr, kioskOrder("branch-1", "kiosk-2"), kiosk, kReplyChecksInvalid},
        {"kiosk order claimed without a claim", "POST", kr, kioskOrder("branch-1", "kiosk-1", "claimed"), kiosk, kReplyChecksInvalid},
        {"kiosk reply that does not decode", "POST", kr, json(R"({"data":{"documentId":"kiosk-1"}})"), kiosk, kReplyChecksInvalid},
        {"delivery confirming another channel", "POST", "/api/pos/orders/ord-1/send",
         json(R"({"success":true,"channels":["email"]})"), whatsapp, kReplyChecksInvalid},
        {"delivery not confirmed", "POST", "/api/pos/orders/ord-1/send", json(R"({"success":false,"channels":["whatsapp"]})"),
         whatsapp, kReplyChecksInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open();
        // The upload route answers 201 and the others 200, so a refusal comes from the body and
        // not from an unexpected status.
        operations.answer(c.method, c.path, FakeService::Reply::text(c.path == up ? 201 : 200, c.reply));
        EXPECT_EQ(c.start(*account, scope()), c.expected);
    }
}

// The branch's registers as the settings refresh keeps them: active ones of
// this branch, one id once, names in the order a person reads them.
TEST_F(ReplyChecksTest, RegisterListOfTheRefresh)
{
    open();
    // The two inactive registers share an id, and the list is still accepted, so a repeated id
    // does not matter among entries that are dropped. The register of branch-2 is left out as
    // well.
    fake.registers = JsonValue(JsonValue::Array{
        FakeServiceAccount::makeRegister("r10", "Caja 10", "branch-1"),
        FakeServiceAccount::makeRegister("reg-1", "caja 1", "branch-1"),
        FakeServiceAccount::makeRegister("r2", "Caja 2", "branch-1"),
        FakeServiceAccount::makeRegister("off", "Apagada", "branch-1", false),
        FakeServiceAccount::makeRegister("off", "Apagada bis", "branch-1", false),
        FakeServiceAccount::makeRegister("far", "Lejana", "branch-2"),
    });
    ASSERT_EQ(outcome(account->refreshSettingsContext(owner())), "");
    QStringList names;
    for (const auto& reg : account->state().registers)
        names.append(reg.name);
    // The numbers are compared by value and the case of the letters is ignored. A plain text sort
    // would put "Caja 10" before "Caja 2", and "caja 1" last because of its small c.
    EXPECT_EQ(names, (QStringList{"caja 1", "Caja 2", "Caja 10"}));

    // Now r2 appears twice among the active registers of this branch. The list is refused whole,
    // neither merged nor cut down to the first entry, and the three registers from the earlier
    // refresh remain.
    fake.registers.push(FakeServiceAccount::makeRegister("r2", "Caja dos", "branch-1"));
    EXPECT_EQ(outcome(account->refreshSettingsContext(owner())), kReplyChecksInvalid);
    EXPECT_EQ(account->state().registers.size(), 3u) << "a refused list changes nothing";
}

}  // namespace
