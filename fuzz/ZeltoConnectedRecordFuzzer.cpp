// Feeds the service's replies to its record decoders, the record type
// picked by the first byte and the rest read as the reply's JSON. Every
// decoder must return a record or refuse the reply; a crash, a sanitizer
// report or any other exception stops the run. The sign-in's start and
// poll replies, the branch's register list and the catalog client's pages,
// article and shift, checked against what was asked, are read here too.

#include <cstdint>
#include <string_view>

#include "connected/session/ZeltoConnectedJson.h"
#include "connected/cash/ZeltoConnectedCashBankDeposit.h"
#include "connected/cash/ZeltoConnectedCashJournalCommand.h"
#include "connected/cash/ZeltoConnectedCashMovement.h"
#include "connected/cash/ZeltoConnectedCashPayload.h"
#include "connected/cash/ZeltoConnectedCashRevision.h"
#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/catalog/ZeltoConnectedCatalogWire.h"
#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/catalog/ZeltoConnectedShift.h"
#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/invoicing/ZeltoConnectedInvoiceCategory.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSettings.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"
#include "connected/orders/ZeltoConnectedOrderDiscount.h"
#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"
#include "connected/orders/ZeltoImportedDraftRecord.h"
#include "connected/orders/wire/ZeltoConnectedDeliveryOrder.h"
#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReview.h"
#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/reports/ZeltoConnectedSalesPage.h"
#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"
#include "connected/sale/wire/ZeltoConnectedSaleReceipt.h"
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "connected/sale/wire/ZeltoConnectedTerminal.h"
#include "connected/session/ZeltoConnectedAccountWire.h"
#include "connected/session/ZeltoConnectedAuthWire.h"
#include "connected/session/ZeltoConnectedBusinessProfile.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedDestination.h"
#include "connected/session/ZeltoConnectedRegister.h"
#include "connected/session/ZeltoConnectedSavedSession.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "connected/session/ZeltoConnectedTokens.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"

namespace {

using Decoder = void (*)(std::string_view);

// Parses the whole text into a JsonValue tree and converts it through the session's generic
// fromJson. Parsing sits inside the lambda, so malformed JSON goes through decodedReply just as a
// wrong field does. The record itself is discarded; what counts is whether decoding returns or
// throws, and what it throws.
template <class T>
void decodeAs(std::string_view text)
{
    ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedJson::fromJson<T>(parseJson(text)); });
}

// Records that decode themselves.
template <class T>
void decodeRecord(std::string_view text)
{
    // Differs from decodeAs only in calling the type's own static fromJson, so a type belongs
    // under whichever of the two conversions it offers.
    ZeltoConnectedJson::decodedReply([&] { return T::fromJson(parseJson(text)); });
}

// Rows the program reads straight from a reply's bytes, as it reads a list.
template <class T>
void decodeRow(std::string_view text)
{
    // The reader is created and consumed within the lambda, so an error raised while streaming,
    // possibly after several fields were read, passes through decodedReply like a parse error.
    ZeltoConnectedJson::decodedReply([&] {
        JsonStreamReader reader(text);
        return T::fromStream(reader.root());
    });
}

// A reply as the cash shift and an order's follow-up read it, from its
// bytes; their callers take any reader's failure as the service's bad reply.
template <auto Read>
void decodeReply(std::string_view text)
{
    // The reader function is a template argument, not a runtime one, so each instantiation is a
    // plain function that fits the Decoder pointer. The length is passed explicitly because the
    // fuzzer's bytes have no terminating zero and may hold zeros in the middle; QByteArray then
    // makes its own copy of them.
    ZeltoConnectedJson::decodedReply([&] { Read(QByteArray(text.data(), qsizetype(text.size()))); });
}

// Fixed identifiers for the readers that take a scope, so an input gives the same outcome on every
// run. The third one is repeated as a literal in the thresholds and activeRegisters entries below;
// change them together, or the readers will be asked about different branches.
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};

// Calls the page decoder without decodedReply around it, unlike the templates above. The decoder
// therefore has to report a bad page as a ZeltoDescribedError by itself; an exception of an
// unrelated type would end the run.
void decodeSalesPage(std::string_view text)
{
    ZeltoConnectedSalesPage::decode(QByteArray(text.data(), qsizetype(text.size())), 1);
}

// An entry's position is its selector, so the order is part of the input format. Inserting or
// removing an entry in the middle sends saved inputs to other decoders, and any change of the
// count moves the wraparound for the larger byte values. With 62 entries, byte 0 picks the cash
// bank deposit, byte 32 the sales page and byte 62 the bank deposit again. A single byte can
// select from at most 256 entries.
const Decoder kDecoders[] = {
    decodeAs<ZeltoConnectedCashBankDeposit>,
    decodeAs<ZeltoConnectedCashJournalCommand>,
    decodeAs<ZeltoConnectedCashMovement>,
    decodeAs<ZeltoConnectedCashRevision>,
    decodeAs<ZeltoConnectedCatalogCategory>,
    decodeAs<ZeltoConnectedProduct>,
    decodeAs<ZeltoConnectedProductPage>,
    decodeAs<ZeltoConnectedProductPage::Pagination>,
    decodeAs<ZeltoConnectedShift>,
    decodeAs<ZeltoConnectedStockAvailability>,
    decodeAs<ZeltoConnectedOrderDiscount>,
    decodeAs<ZeltoConnectedOrderDrafts>,
    decodeAs<ZeltoConnectedServeDiscountApproval>,
    decodeAs<ZeltoConnectedKioskHandoff>,
    decodeAs<ZeltoConnectedKioskOrder>,
    decodeAs<ZeltoConnectedKioskRemoteReview>,
    decodeAs<ZeltoConnectedServeHandoff>,
    decodeAs<SaleWireMoney>,
    decodeAs<ZeltoConnectedCheckoutCustomer>,
    decodeAs<ZeltoConnectedSaleCreateRequest>,
    decodeAs<ZeltoConnectedSaleItem>,
    decodeAs<ZeltoConnectedSaleQuote>,
    decodeAs<ZeltoConnectedSaleReceipt>,
    decodeAs<ZeltoConnectedServiceStaffOptions>,
    decodeAs<ZeltoConnectedTerminal>,
    decodeAs<ZeltoConnectedTerminalAvailability>,
    decodeAs<ZeltoConnectedBusinessProfile>,
    decodeAs<ZeltoConnectedContext>,
    decodeAs<ZeltoConnectedDestination>,
    decodeAs<ZeltoConnectedRegister>,
    decodeAs<ZeltoConnectedSavedSession>,
    decodeAs<ZeltoConnectedTokens>,
    decodeSalesPage,
    decodeRecord<ZeltoConnectedInvoiceSummary>,
    decodeRecord<ZeltoConnectedInvoiceSettings>,
    decodeRecord<ZeltoConnectedInvoiceCategory>,
    decodeRecord<ZeltoConnectedDeliveryOrder>,
    decodeRecord<ZeltoImportedDraftRecord>,
    decodeRow<ZeltoConnectedInvoiceSummary>,
    decodeRow<ZeltoConnectedDeliveryOrder>,
    decodeReply<ZeltoConnectedCashWire::session>,
    decodeReply<ZeltoConnectedCashWire::events>,
    decodeReply<ZeltoConnectedCashWire::pendingSession>,
    decodeReply<ZeltoConnectedCashWire::summary>,
    decodeReply<ZeltoConnectedCashWire::denominations>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedCashWire::thresholds(reply, QStringLiteral("branch-1")); }>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedOrderWire::detail(reply, QStringLiteral("ord-1")); }>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedOrderWire::history(reply, QStringLiteral("ord-1"), kScope); }>,
    decodeReply<ZeltoConnectedOrderWire::submittedReceipt>,
    decodeReply<ZeltoConnectedCashPayload::idResponse>,
    decodeReply<ZeltoConnectedCashPayload::registerList>,
    decodeReply<ZeltoConnectedCashPayload::remoteError>,
    decodeReply<ZeltoConnectedInvoiceWire::rejection>,
    decodeReply<[](const QByteArray& reply) {
        // A lambda without captures can itself be a template argument, which is how the entries
        // whose readers need more than the bytes get their fixed extra arguments while still
        // fitting decodeReply.
        ZeltoConnectedInvoiceWire::listed(reply, ZeltoConnectedInvoiceProvider::facturama);
    }>,
    decodeReply<ZeltoConnectedAuthWire::started>,
    decodeReply<ZeltoConnectedAuthWire::polled>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedAccountWire::activeRegisters(reply, QStringLiteral("branch-1")); }>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedCatalogWire::productPage(reply, {1, 100, std::nullopt, std::nullopt}, kScope); }>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedCatalogWire::productPage(reply, {2, 25, 7, 70}, kScope); }>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedCatalogWire::categoryPage(reply, kScope); }>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedCatalogWire::product(reply, QStringLiteral("p-1"), kScope); }>,
    decodeReply<[](const QByteArray& reply) { ZeltoConnectedCatalogWire::shift(reply, kScope); }>,
};

}  // namespace

// Runs one input through one decoder and keeps no state of its own between calls, so a failing
// input can be replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is nothing to pick a decoder with, and reading data[0] would go
    // past the end of the input.
    if (size < 1)
        return 0;
    // The remainder keeps every byte value within the table. For example, 255 % 62 is 7, the
    // eighth entry. Since 256 is 4 times 62 plus 8, the first eight entries are reached by five
    // byte values each and the others by four.
    const Decoder decode = kDecoders[data[0] % std::size(kDecoders)];
    // Only the described error counts as a proper refusal. The catch is deliberately no wider: an
    // unrelated exception must leave this function uncaught, so that the fuzzer stops and saves
    // the input.
    try {
        // An input of a single byte gives the decoder an empty text, which it must handle like any
        // other reply.
        decode(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const ZeltoDescribedError&) {
    }
    // Refused replies return 0 as well, so libFuzzer may keep them in its corpus when they reach
    // new code, and malformed inputs can serve as the start for further ones.
    return 0;
}
