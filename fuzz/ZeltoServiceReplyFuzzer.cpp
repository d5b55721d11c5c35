// Feeds the service's replies to the decoders of the connected register and
// the support area that read a reply's bytes whole (the records of the
// service have ZeltoConnectedRecordFuzzer): stock, credit, the directory,
// delivery, serve accounts, kiosk orders and devices, quotes, the sales
// overview and search, sale finish, terminal and customer replies, transfer
// settings and proofs, invoices' previews and files, the cash close ticket,
// support tickets, imported records (rows, pages and the archive), the
// gateway's own small replies (an upload's asset id, the quotes' validity,
// the migration's eligibility, the customer a statement names), the
// receipts' branding, the table service's pricing (tax quote, preparation,
// amount plan), a quote's document and deletion, the delivery orders'
// listing and answers, the table discounts' approvals (inbox, request,
// update), an imported record's claim, the counter's bodies and its
// quoted table hand-off, the sales report's pages, the migration's replies
// with their completion receipt (as it arrives, and claims signed here with
// the target's own key so that what is read after the signature is reached
// too), and the documents replies carry (their Base64 and names). The first
// byte picks the decoder, the rest is the reply. Each is called as the
// program calls it, through ZeltoConnectedJson::decodedReply where the
// program does: it returns a value or refuses the reply with a described
// error; a crash, a sanitizer report or any other exception stops the run.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZeltoFuzzInput.h"
#include "ZeltoFuzzLoop.h"
#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/credit/ZeltoConnectedCustomerCreditReceipt.h"
#include "connected/credit/ZeltoConnectedCustomerCreditStatement.h"
#include "connected/data/ZeltoImportedRecordsWire.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/ZeltoDirectoryCustomer.h"
#include "connected/directory/ZeltoDirectoryCustomerQuotes.h"
#include "connected/directory/ZeltoDirectoryPagination.h"
#include "connected/directory/ZeltoDirectoryStockInput.h"
#include "connected/directory/ZeltoDirectoryStockReceipt.h"
#include "connected/gateway/ZeltoConnectedCounterReads.h"
#include "connected/gateway/ZeltoConnectedGatewayWire.h"
#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"
#include "connected/invoicing/ZeltoConnectedInvoiceFile.h"
#include "connected/invoicing/ZeltoConnectedInvoicePreview.h"
#include "connected/invoicing/ZeltoConnectedInvoiceService.h"
#include "connected/orders/ZeltoConnectedServeDiscountQuote.h"
#include "connected/orders/ZeltoConnectedServeDiscountWire.h"
#include "connected/orders/ZeltoImportedDraftRecord.h"
#include "connected/orders/serve/ZeltoConnectedServeWire.h"
#include "connected/orders/serve/ZeltoServeAccounts.h"
#include "connected/orders/wire/ZeltoConnectedDeliveryWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskDevice.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceAction.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReviewWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/orders/wire/ZeltoConnectedOrderPayment.h"
#include "connected/orders/wire/ZeltoConnectedQuoteLine.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/reports/ZeltoConnectedSalesOverview.h"
#include "connected/reports/ZeltoConnectedSalesReportPage.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"
#include "connected/sale/ZeltoConnectedSaleSearch.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTransferSettings.h"
#include "connected/sale/wire/ZeltoConnectedOrderDocumentRequest.h"
#include "connected/sale/wire/ZeltoConnectedReceiptBranding.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoDescribedError.h"
#include "migration/wire/ZeltoMacMigrationJob.h"
#include "migration/wire/ZeltoMacMigrationReceipt.h"
#include "migration/wire/ZeltoMacMigrationReply.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"
#include "printing/ZeltoThermalCashClose.h"
#include "support/tickets/wire/ZeltoSupportHelp.h"
#include "support/tickets/wire/ZeltoSupportTicket.h"

namespace {

using Decoder = void (*)(const QByteArray&);

const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
const ZeltoConnectedReportFilters kReportFilters{{"2026-03-01", "2026-03-14"}, QString(), ZeltoConnectedReportStatus::all,
                                                 ZeltoConnectedReportTender::all};
const ZeltoConnectedOwner kOwner{{QStringLiteral("17"), QStringLiteral("tenant-1"), QStringLiteral("tdoc-1"),
                                  QStringLiteral("branch-1"), QStringLiteral("reg-1")},
                                 QStringLiteral("9b2f6c1e-0000-4000-8000-000000000001")};

// A decoder called as the program calls it, through decodedReply.
template <auto Read>
void reply(const QByteArray& bytes)
{
    ZeltoConnectedJson::decodedReply([&] { Read(bytes); });
}

// A record the program reads from a reply's JSON.
template <class T>
void record(const QByteArray& bytes)
{
    ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedJson::fromJson<T>(parseJson(bytes)); });
}

// A support reply read whole into T by the tickets' own readers, as the
// tickets client reads it; their failures are JsonError or ZeltoError.
template <class T>
void supportReply(const QByteArray& bytes)
{
    try {
        JsonStreamReader reader(std::string_view(bytes.constData(), size_t(bytes.size())));
        T value;
        ZeltoJsonRead::into(reader.root(), ZeltoJsonPath(), value);
        reader.finish();
    } catch (const JsonError&) {
    }
}

// A migration of a one-chunk archive, waiting for the service's reply.
const ZeltoMacMigrationJob& migrationJob()
{
    static const ZeltoMacMigrationJob job = [] {
        ZeltoMacMigrationJob made;
        made.target = {QStringLiteral("tdoc-1"), QStringLiteral("branch-1"), QStringLiteral("reg-1")};
        made.labels = {QStringLiteral("Café Norte"), QStringLiteral("Centro"), QStringLiteral("Caja 1")};
        made.installationID = QStringLiteral("inst-1");
        made.sourceRevision = 7;
        made.archive = QByteArray(10, 'a');
        made.snapshotHash = QStringLiteral("_o-CAIRnasZENE6fZQbsF3nqE_V2wEnxtoD_HlJnWrI");
        made.counts = {1, 2, 3, 4, 5, 6, 1};
        return made;
    }();
    return job;
}

// The target's own receipt key, so that a token it signs passes the
// signature and its claims are read.
const QByteArray kReceiptPrivateKey = QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");

ZeltoMacMigrationReceipt::Key receiptKey()
{
    const QByteArray publicKey = ZeltoCrypto::ed25519PublicKey(kReceiptPrivateKey);
    return {QStringLiteral("zelto-fuzz-01"),
            QString::fromLatin1(publicKey.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))};
}

void migrationReply(const QByteArray& bytes)
{
    ZeltoConnectedJson::decodedReply([&] { ZeltoMacMigrationReply::accepted(migrationJob(), bytes, receiptKey()); });
}

// A completed migration's receipt as the reply carries it.
void receiptToken(const QByteArray& token)
{
    ZeltoMacMigrationRemote remote;
    remote.jobId = QStringLiteral("6b1d2c3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e");
    remote.state = ZeltoMacMigrationPhase::completed;
    remote.snapshotHash = migrationJob().snapshotHash;
    remote.sourceRevision = migrationJob().sourceRevision;
    remote.uploadedChunks = {0};
    remote.chunkCount = 1;
    remote.completionReceipt = QString::fromUtf8(token);
    ZeltoConnectedJson::decodedReply([&] { ZeltoMacMigrationReceipt::verify(migrationJob(), remote, receiptKey()); });
}

// Claims in a token signed with the target's key, so that they are read.
void receiptClaims(const QByteArray& claims)
{
    constexpr auto kUrl = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray header = QByteArray(R"({"alg":"EdDSA","kid":"zelto-fuzz-01","typ":"JWT"})").toBase64(kUrl);
    const QByteArray signedText = header + '.' + claims.toBase64(kUrl);
    receiptToken(signedText + '.' + ZeltoCrypto::ed25519Sign(kReceiptPrivateKey, signedText).toBase64(kUrl));
}

// A document in a reply: its name is the service's text made a file name,
// which must stay one name of this folder.
void documentReply(const QByteArray& bytes)
{
    zeltoFuzzCoreApplication("ZeltoServiceReplyFuzzer");
    const ZeltoConnectedDocument document = documentInReply(bytes);
    if (!document.fileName.endsWith(QStringLiteral(".pdf")) || document.fileName.contains(QLatin1Char('/'))
        || document.fileName.startsWith(QLatin1Char('.')))
        std::abort();
}

const Decoder kDecoders[] = {
    reply<[](const QByteArray& r) { ZeltoConnectedStockAvailability::response(r, {QStringLiteral("p-1"), QStringLiteral("p-2")}); }>,
    reply<ZeltoConnectedCustomerCreditReceipt::submitted>,
    reply<ZeltoConnectedCustomerCreditReceipt::lookup>,
    reply<[](const QByteArray& r) { ZeltoConnectedCustomerCreditStatement::decode(r, QStringLiteral("cust-1")); }>,
    record<ZeltoDirectoryCustomer>,
    record<ZeltoDirectoryCustomerQuotes>,
    record<ZeltoDirectoryStockReceipt>,
    record<ZeltoConnectedDirectoryAdministration::TaxTreatment>,
    record<ZeltoDirectoryStockInput>,
    record<ZeltoDirectoryPagination>,
    record<ZeltoDirectoryPageMetadata>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedOrderDocumentRequest::confirmDelivery(r, ZeltoConnectedDeliveryChannel::email);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedOrderDocumentRequest::confirmDelivery(r, ZeltoConnectedDeliveryChannel::whatsapp);
    }>,
    reply<ZeltoServeAccounts::decode>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedKioskWire::read(r, ZeltoConnectedKioskWire::Selection::documentID(QStringLiteral("doc-1")), kScope);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedKioskWire::read(r, ZeltoConnectedKioskWire::Selection::folio(QStringLiteral("K-1234")), kScope);
    }>,
    reply<[](const QByteArray& r) { ZeltoConnectedKioskWire::list(r, 1, kScope); }>,
    reply<[](const QByteArray& r) { ZeltoConnectedKioskDeviceWire::snapshot(r, kScope); }>,
    reply<[](const QByteArray& r) {
        const ZeltoConnectedKioskPairingIntent intent{QUuid(QStringLiteral("{6b1a2c3d-0000-4000-8000-000000000002}")),
                                                      QStringLiteral("0123456789AB")};
        ZeltoConnectedKioskDeviceWire::pairing(r, intent);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedKioskDevice device;
        device.documentId = QStringLiteral("dev-1");
        device.installationId = QUuid(QStringLiteral("{6b1a2c3d-0000-4000-8000-000000000003}"));
        device.name = QStringLiteral("Kiosco");
        device.branchDocumentId = QStringLiteral("branch-1");
        device.registerDocumentId = QStringLiteral("reg-1");
        device.authorizedByActorId = QStringLiteral("17");
        ZeltoConnectedKioskDeviceWire::revoked(r, device);
    }>,
    record<ZeltoConnectedKioskDevice>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedKioskRemoteReviewWire::read(r, kScope, ZeltoConnectedKioskDeviceRole::supervisor, std::nullopt);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedKioskRemoteReviewWire::read(r, kScope, ZeltoConnectedKioskDeviceRole::administrator,
                                                  QStringLiteral("K-1"));
    }>,
    reply<[](const QByteArray& r) { ZeltoConnectedQuoteWire::detail(r, QStringLiteral("quote-1"), QStringLiteral("branch-1")); }>,
    reply<ZeltoConnectedQuoteWire::page>,
    reply<[](const QByteArray& r) { ZeltoConnectedQuoteWire::listPage(r, 1, QStringLiteral("branch-1")); }>,
    reply<ZeltoConnectedQuoteWire::created>,
    reply<ZeltoConnectedQuoteWire::linkedOrder>,
    record<ZeltoConnectedQuoteLine>,
    record<ZeltoConnectedOrderPayment>,
    reply<ZeltoConnectedSalesOverview::decode>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedSaleSearch::scan(r, 1, 12'345, QDateTime::fromSecsSinceEpoch(1'767'225'600, Qt::UTC));
    }>,
    reply<ZeltoConnectedSaleFinish::errorCode>,
    reply<[](const QByteArray& r) { ZeltoConnectedSaleWire::quote(r, {}, std::nullopt, std::nullopt); }>,
    reply<ZeltoConnectedSaleWire::created>,
    reply<ZeltoConnectedSaleWire::checkoutLookup>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedSaleWire::receipt(r, QStringLiteral("order-1"), ZeltoConnectedSaleQuote{}, std::nullopt, std::nullopt);
    }>,
    reply<ZeltoConnectedSaleWire::orderNumber>,
    reply<[](const QByteArray& r) { ZeltoConnectedSaleWire::intent(r, false); }>,
    reply<[](const QByteArray& r) { ZeltoConnectedTerminalWire::availability(r, kOwner); }>,
    reply<[](const QByteArray& r) { ZeltoConnectedTerminalWire::chargeResponse(r, ZeltoConnectedTerminalProvider::clip); }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedTerminalWire::chargeResponse(r, ZeltoConnectedTerminalProvider::mercadoPago);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedTerminalWire::recoveryResponse(r, ZeltoConnectedTerminalProvider::clip, QStringLiteral("pi-1"),
                                                     QStringLiteral("order-1"), QStringLiteral("ref-1"), 12'345);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedTerminalWire::receipt(r, kOwner, QStringLiteral("order-1"), 12'345, 12'345);
    }>,
    reply<ZeltoConnectedCheckoutCustomerWire::list>,
    reply<ZeltoConnectedCheckoutCustomerWire::single>,
    reply<ZeltoConnectedCheckoutTransferSettings::read>,
    reply<ZeltoConnectedTransferAttachment::fromData>,
    reply<[](const QByteArray& r) { ZeltoConnectedInvoicePreview::fromResponse(r, ZeltoConnectedInvoiceDraft{}); }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedInvoiceFile::fromResponse(r, ZeltoConnectedInvoiceSummary{}, QStringLiteral("inv-1"),
                                                ZeltoConnectedInvoiceProvider::facturama, ZeltoConnectedInvoiceFormat::pdf);
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedInvoiceFile::fromResponse(r, ZeltoConnectedInvoiceSummary{}, QStringLiteral("inv-1"),
                                                ZeltoConnectedInvoiceProvider::ecofactura, ZeltoConnectedInvoiceFormat::xml);
    }>,
    reply<[](const QByteArray& r) { ZeltoConnectedInvoiceService::decodedRejection(r, 422); }>,
    reply<[](const QByteArray& r) {
        ZeltoThermalCashClose::connected(r, QStringLiteral("session-1"), kScope, ZeltoThermalCashClose::Identity{});
    }>,
    reply<[](const QByteArray& r) {
        ZeltoConnectedServeDiscountQuote::make(r, ZeltoConnectedServeHandoff{});
    }>,
    supportReply<ZeltoSupportOverview>,
    supportReply<std::vector<ZeltoSupportTicket>>,
    supportReply<ZeltoSupportTicket>,
    supportReply<std::vector<ZeltoSupportAttachment>>,
    reply<ZeltoSupportHelp::decode>,
    reply<ZeltoSupportContact::decode>,
    reply<[](const QByteArray& r) { ZeltoImportedRecordsWire::record(parseJson(r)); }>,
    migrationReply,
    receiptToken,
    receiptClaims,
    documentReply,
    reply<ZeltoConnectedGatewayWire::assetID>,
    reply<ZeltoConnectedGatewayWire::quoteValidityDays>,
    reply<[](const QByteArray& r) { ZeltoConnectedGatewayWire::requireEligible(r, migrationJob().target); }>,
    reply<ZeltoConnectedGatewayWire::statementCustomerID>,
    reply<ZeltoConnectedSaleWire::receiptBranding>,
    reply<ZeltoConnectedServeWire::quote>,
    reply<ZeltoConnectedServeWire::preparation>,
    reply<ZeltoConnectedServeWire::amountPlan>,
    reply<ZeltoConnectedQuoteWire::document>,
    reply<ZeltoConnectedQuoteWire::requireDeleted>,
    reply<[](const QByteArray& r) { ZeltoImportedRecordsWire::page(r, 1); }>,
    reply<ZeltoImportedRecordsWire::requireArchive>,
    reply<ZeltoConnectedGatewayWire::document>,
    reply<ZeltoConnectedDeliveryWire::listing>,
    reply<ZeltoConnectedDeliveryWire::answered>,
    reply<ZeltoConnectedServeDiscountWire::inbox>,
    reply<ZeltoConnectedServeDiscountWire::created>,
    reply<ZeltoConnectedServeDiscountWire::updated>,
    reply<ZeltoImportedDraftRecord::claimed>,
    reply<[](const QByteArray& r) { ZeltoConnectedGatewayWire::counterBody(r, ZeltoConnectedCounterReads::kLargestBody); }>,
    reply<ZeltoConnectedGatewayWire::quotedHandoff>,
    reply<[](const QByteArray& r) { ZeltoConnectedSalesReportPage::decode(r, kReportFilters, kScope, 1); }>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zeltoFuzzPicked<ZeltoDescribedError>(kDecoders, data, size);
}
