// Feeds the service's replies to the decoders of the connected register and
// the support area that read a reply's bytes whole (the records of the
// service have ZeltoConnectedRecordFuzzer): stock, credit, the directory,
// delivery, serve accounts, kiosk orders and devices, quotes, the sales
// overview and search, sale finish, terminal and customer replies, transfer
// settings and proofs, invoices' previews and files, the cash close ticket,
// support tickets and imported records. The first byte picks the decoder,
// the rest is the reply. Each is called as the program calls it, through
// ZeltoConnectedJson::decodedReply where the program does: it returns a
// value or refuses the reply with a described error; a crash, a sanitizer
// report or any other exception stops the run.

#include <cstdint>
#include <string_view>

#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/credit/ZeltoConnectedCustomerCreditReceipt.h"
#include "connected/credit/ZeltoConnectedCustomerCreditStatement.h"
#include "connected/data/ZeltoImportedRecordsView.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/ZeltoDirectoryCustomer.h"
#include "connected/directory/ZeltoDirectoryCustomerQuotes.h"
#include "connected/directory/ZeltoDirectoryPagination.h"
#include "connected/directory/ZeltoDirectoryStockInput.h"
#include "connected/directory/ZeltoDirectoryStockReceipt.h"
#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"
#include "connected/invoicing/ZeltoConnectedInvoiceFile.h"
#include "connected/invoicing/ZeltoConnectedInvoicePreview.h"
#include "connected/invoicing/ZeltoConnectedInvoiceService.h"
#include "connected/orders/ZeltoConnectedServeDiscountQuote.h"
#include "connected/orders/serve/ZeltoServeAccounts.h"
#include "connected/orders/wire/ZeltoConnectedKioskDevice.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceAction.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReviewWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/orders/wire/ZeltoConnectedOrderPayment.h"
#include "connected/orders/wire/ZeltoConnectedQuoteLine.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/reports/ZeltoConnectedSalesOverview.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"
#include "connected/sale/ZeltoConnectedSaleSearch.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTransferSettings.h"
#include "connected/sale/wire/ZeltoConnectedOrderDocumentRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"
#include "printing/ZeltoThermalCashClose.h"
#include "support/tickets/wire/ZeltoSupportHelp.h"
#include "support/tickets/wire/ZeltoSupportTicket.h"

namespace {

using Decoder = void (*)(const QByteArray&);

const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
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
    reply<[](const QByteArray& r) { ZeltoImportedRecordsView::parse(parseJson(r)); }>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const Decoder decode = kDecoders[data[0] % std::size(kDecoders)];
    try {
        decode(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    } catch (const ZeltoDescribedError&) {
    }
    return 0;
}
