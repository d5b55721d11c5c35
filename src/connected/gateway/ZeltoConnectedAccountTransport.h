/*
 * Declares one object that can stand behind eight transport interfaces, so that code written
 * against any one of them can work on the connected account. Its only state is a reference to that
 * account, so overlapping operations share nothing else here. Calls that act for an operator take
 * a ZeltoConnectedOwner, which saleOwner gives for a scope; invoiceRequest takes the scope itself.
 * Code whose operations may outlast a screen takes the transport from of, and does not build its
 * own.
 */
#pragma once

#include "connected/cash/ZeltoConnectedCashTransport.h"
#include "connected/credit/ZeltoConnectedCustomerCreditTransport.h"
#include "connected/invoicing/ZeltoConnectedInvoiceTransport.h"
#include "connected/orders/ZeltoImportedDraftAccount.h"
#include "connected/orders/followup/ZeltoConnectedOrderTransport.h"
#include "connected/quotes/ZeltoConnectedQuotesTransport.h"
#include "connected/sale/ZeltoConnectedSaleTransport.h"
#include "connected/sale/ZeltoConnectedTerminalTransport.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The connected account as the sale's, the cash shift's, the invoicing's,
// the imported records', the order follow-up's, the quotes' and the customer credit's transport: every operation is the gateway's
// operation of the same name on the account, which keeps its checks,
// headers and time-outs.
class ZeltoConnectedAccountTransport final : public ZeltoConnectedSaleTransport,
                                             public ZeltoConnectedTerminalTransport,
                                             public ZeltoConnectedCashTransport,
                                             public ZeltoConnectedInvoiceTransport,
                                             public ZeltoImportedDraftAccount,
                                             public ZeltoConnectedOrderTransport,
                                             public ZeltoConnectedQuotesTransport,
                                             public ZeltoConnectedCustomerCreditTransport {
public:
    // Stores a reference and takes no ownership: the account must outlive the transport. A
    // transport built this way is separate from the one that of returns.
    explicit ZeltoConnectedAccountTransport(ZeltoConnectedAccount& account) : m_account(account) {}

    // The account's one transport, kept as long as the account: an
    // operation still waiting for the service when its screen closes (the
    // checkout's payment options, a customer search) comes back to a
    // transport that is still there, and its model, gone, stops it.
    static ZeltoConnectedAccountTransport& of(ZeltoConnectedAccount& account);

    // If several base interfaces declare the same signature, the one override here answers for all
    // of them. Changing a signature means changing the interface too, or override stops the build.
    ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope& scope) const override;
    ZeltoConnectedCashOperator saleOperator(const ZeltoConnectedScope& scope) const override;
    std::optional<QString> saleOperatorName() const override;
    // Bodies arrive as finished bytes and owners by value, so the caller need not keep its own
    // copies alive while the task runs.
    QCoro::Task<ZeltoConnectedResponse> saleQuote(QByteArray body, ZeltoConnectedOwner owner) override;
    QCoro::Task<ZeltoConnectedResponse> saleSubmit(QByteArray body, ZeltoConnectedOwner owner) override;
    QCoro::Task<QByteArray> saleOrder(QString documentID, ZeltoConnectedOwner owner) override;
    QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> saleKioskOrder(QString documentID, ZeltoConnectedOwner owner) override;
    QCoro::Task<QByteArray> saleServeLookup(QByteArray body, ZeltoConnectedOwner owner) override;
    QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> saleServiceStaff(ZeltoConnectedOwner owner) override;
    QCoro::Task<std::map<QString, ZeltoConnectedStockAvailability>> saleStock(QStringList ids,
                                                                              ZeltoConnectedOwner owner) override;
    QCoro::Task<QByteArray> saleCustomers(QString query, ZeltoConnectedOwner owner) override;
    QCoro::Task<QByteArray> saleCustomer(QString id, ZeltoConnectedOwner owner) override;
    QCoro::Task<int64_t> saleUploadAttachment(ZeltoConnectedTransferAttachment attachment, ZeltoConnectedOwner owner) override;
    QCoro::Task<QByteArray> saleTransferSettings(ZeltoConnectedOwner owner) override;
    QCoro::Task<QByteArray> saleCurrentShift(ZeltoConnectedOwner owner) override;
    // Throws scopeChanged directly from the call when the owner is no longer the account's owner
    // for its scope, so a try block must enclose the call and not just the co_await.
    QCoro::Task<QByteArray> saleHistory(int64_t page, ZeltoConnectedOwner owner) override;
    QCoro::Task<ZeltoConnectedResponse> settingsRequest(ZeltoSettingsRequest request, ZeltoConnectedOwner owner) override;

    QCoro::Task<QByteArray> terminalAvailability(ZeltoConnectedOwner owner) override;
    QCoro::Task<QByteArray> terminalReceipts(QString orderID, ZeltoConnectedOwner owner) override;
    // The provider is chosen by the caller for each charge; terminalRecovery takes none, only a
    // body and an owner.
    QCoro::Task<ZeltoConnectedResponse> terminalCharge(ZeltoConnectedTerminalProvider provider, QByteArray body,
                                                       ZeltoConnectedOwner owner) override;
    QCoro::Task<ZeltoConnectedResponse> terminalRecovery(QByteArray body, ZeltoConnectedOwner owner) override;

    // Default arguments are picked by the static type: a call through an interface uses that
    // interface's default for the token, not this one. Keep the two alike. The same holds for
    // cashRead and cashWrite.
    QCoro::Task<ZeltoConnectedResponse> invoiceRequest(ZeltoConnectedInvoiceRequest request, ZeltoConnectedScope scope,
                                                       ZeltoCancelToken cancel = {}) override;
    // Answers at once from the account, with no task to await, as do saleOwner, saleOperator and
    // saleOperatorName.
    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const override;
    QCoro::Task<QByteArray> cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                     ZeltoCancelToken cancel = {}) override;
    QCoro::Task<ZeltoConnectedResponse> cashWrite(ZeltoConnectedCashWrite write, QByteArray body,
                                                  ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {}) override;

    QCoro::Task<ZeltoConnectedResponse> orderSubmitPayment(QString documentID, QByteArray body,
                                                           ZeltoConnectedOwner owner) override;
    QCoro::Task<ZeltoConnectedResponse> orderCancel(QString documentID, ZeltoConnectedOwner owner) override;

    QCoro::Task<QByteArray> quoteRead(ZeltoConnectedQuoteRead read, ZeltoConnectedOwner owner) override;
    // The body is optional, so a write without one passes std::nullopt and not an empty array.
    QCoro::Task<ZeltoConnectedResponse> quoteWrite(ZeltoConnectedQuoteWrite write, std::optional<QByteArray> body,
                                                   ZeltoConnectedOwner owner) override;

    QCoro::Task<QByteArray> customerCreditStatement(QString documentID, ZeltoConnectedOwner owner) override;
    QCoro::Task<ZeltoConnectedResponse> customerCreditSubmit(QString documentID, QByteArray body,
                                                             ZeltoConnectedOwner owner) override;
    // Takes two strings in a row, the document id first and the idempotency key second; the
    // compiler cannot catch a swap.
    QCoro::Task<QByteArray> customerCreditReceipt(QString documentID, QString idempotencyKey,
                                                  ZeltoConnectedOwner owner) override;

private:
    // Being a reference, it cannot be pointed at another account later, and it also rules out
    // assigning one transport to another.
    ZeltoConnectedAccount& m_account;
};
