/*
 * Turns each asynchronous transport call into a call on the gateway class that performs it, with
 * the held account as first argument. Callers can get an owner or operator for a scope from
 * saleOwner, saleOperator or cashOperator and hand the owner to the operation they start. Only
 * saleHistory makes a check of its own first, and only saleOperator and saleOperatorName put an
 * answer together here. The static of finds or creates the transport that lives as long as the
 * account. Nothing but the account reference is kept between calls.
 */
#include "connected/gateway/ZeltoConnectedAccountTransport.h"

#include "connected/gateway/ZeltoConnectedCashRequests.h"
#include "connected/gateway/ZeltoConnectedCustomerCredit.h"
#include "connected/gateway/ZeltoConnectedDirectoryReads.h"
#include "connected/gateway/ZeltoConnectedHistoryReads.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/gateway/ZeltoConnectedQuoteInvoiceRequests.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/gateway/ZeltoConnectedTerminalRequests.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

// Ties a transport, which is not a QObject here, to the account's lifetime by way of Qt's parent
// and child ownership. Children are deleted by the account's QObject base, after the account's own
// members are gone, so nothing in the transport's destruction may use the account.
class AccountTransportHolder final : public QObject {
public:
    explicit AccountTransportHolder(ZeltoConnectedAccount& account) : QObject(&account), transport(account)
    {
        // The name plays no part in finding the holder again: the lookup in of goes by type.
        setObjectName(QStringLiteral("zelto-connected-sale-transport"));
    }
    ZeltoConnectedAccountTransport transport;
};

}  // namespace

// The first call for an account creates the holder and later calls return the same transport.
// Creating a child needs the parent's thread, so call this on the account's thread. The reference
// must not be used once the account is destroyed.
ZeltoConnectedAccountTransport& ZeltoConnectedAccountTransport::of(ZeltoConnectedAccount& account)
{
    // The holder has no Q_OBJECT macro, so qobject_cast cannot be used on it and dynamic_cast does
    // the test. A transport built directly with the constructor is no child of the account and is
    // not found here.
    for (QObject* child : account.children())
        if (auto* holder = dynamic_cast<AccountTransportHolder*>(child))
            return holder->transport;
    // The account, as parent, owns the new holder, so it is not deleted here. It is created only
    // after the loop has found none, which keeps it to one for each account.
    return (new AccountTransportHolder(account))->transport;
}

// Each operation returns the gateway's task unawaited: the task owns its
// arguments and runs on the account like any direct call.

ZeltoConnectedOwner ZeltoConnectedAccountTransport::saleOwner(const ZeltoConnectedScope& scope) const
{
    return m_account.saleOwner(scope);
}

ZeltoConnectedCashOperator ZeltoConnectedAccountTransport::saleOperator(const ZeltoConnectedScope& scope) const
{
    // The owner comes from saleOwner and only the role is taken from cashOperator, both for the
    // same scope. The cashOperator method below instead passes on the account's whole answer.
    return {m_account.saleOwner(scope), m_account.cashOperator(scope).role};
}

// Picks the name to show for the operator: the user's trimmed name, or else the email. A name "
// Caja 1 " gives "Caja 1", while a missing name or one of only spaces falls through to the email.
std::optional<QString> ZeltoConnectedAccountTransport::saleOperatorName() const
{
    const auto& context = m_account.state().context;
    // Without a context there is no user to name, and reading context->user would be undefined
    // behaviour.
    if (!context)
        return std::nullopt;
    if (context->user.name && !context->user.name->trimmed().isEmpty())
        return context->user.name->trimmed();
    // Unlike the name, the email is passed on as it stands, neither trimmed nor tested for being
    // empty.
    return context->user.email;
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::saleQuote(QByteArray body, ZeltoConnectedOwner owner)
{
    // The parameters are taken by value and moved on, so they are spent after this call. Anything
    // added here that needs the body or the owner has to read it first.
    return ZeltoConnectedSaleRequests::saleQuote(m_account, std::move(body), std::move(owner));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::saleSubmit(QByteArray body, ZeltoConnectedOwner owner)
{
    return ZeltoConnectedSaleRequests::saleSubmit(m_account, std::move(body), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::saleOrder(QString documentID, ZeltoConnectedOwner owner)
{
    return ZeltoConnectedSaleRequests::saleOrder(m_account, std::move(documentID), std::move(owner));
}

QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> ZeltoConnectedAccountTransport::saleKioskOrder(QString documentID, ZeltoConnectedOwner owner)
{
    // The optional is passed through untouched, so telling an absent order from a failed read is
    // left to the caller.
    return ZeltoConnectedSaleRequests::saleKioskOrder(m_account, std::move(documentID), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::saleServeLookup(QByteArray body, ZeltoConnectedOwner owner)
{
    // Although this lookup sends a body like saleQuote and saleSubmit, it returns bare bytes, not
    // a ZeltoConnectedResponse.
    return ZeltoConnectedSaleRequests::saleServeLookup(m_account, std::move(body), std::move(owner));
}

QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> ZeltoConnectedAccountTransport::saleServiceStaff(ZeltoConnectedOwner owner)
{
    return ZeltoConnectedDirectoryReads::saleServiceStaff(m_account, std::move(owner));
}

QCoro::Task<std::map<QString, ZeltoConnectedStockAvailability>> ZeltoConnectedAccountTransport::saleStock(QStringList ids, ZeltoConnectedOwner owner)
{
    // The answer is a map keyed by string, so callers look entries up by key and cannot rely on
    // the order of the ids they passed.
    return ZeltoConnectedDirectoryReads::saleStock(m_account, std::move(ids), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::saleCustomers(QString query, ZeltoConnectedOwner owner)
{
    return ZeltoConnectedDirectoryReads::saleCustomers(m_account, std::move(query), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::saleCustomer(QString id, ZeltoConnectedOwner owner)
{
    return ZeltoConnectedDirectoryReads::saleCustomer(m_account, std::move(id), std::move(owner));
}

QCoro::Task<int64_t> ZeltoConnectedAccountTransport::saleUploadAttachment(ZeltoConnectedTransferAttachment attachment, ZeltoConnectedOwner owner)
{
    // The result is a number, not the bytes or response that the neighbouring operations give.
    return ZeltoConnectedDirectoryReads::saleUploadAttachment(m_account, std::move(attachment), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::saleTransferSettings(ZeltoConnectedOwner owner)
{
    return ZeltoConnectedSaleRequests::saleTransferSettings(m_account, std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::saleCurrentShift(ZeltoConnectedOwner owner)
{
    return ZeltoConnectedSaleRequests::saleCurrentShift(m_account, std::move(owner));
}

// The gateway's history read takes a scope and no owner, so the owner is compared here with the
// one the account gives for that scope now. If they differ, the read is not started. This is a
// plain function, not a coroutine, so scopeChanged is thrown by the call itself and not when a
// task is awaited.
QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::saleHistory(int64_t page, ZeltoConnectedOwner owner)
{
    // Only for the selling operator, like every other operation here.
    if (m_account.saleOwner(owner.scope()) != owner)
        throw ZeltoConnectedError::scopeChanged();
    // The query is left empty, so only the page and the scope vary between calls. The owner is not
    // moved, since it is still needed for its scope.
    return ZeltoConnectedHistoryReads::saleHistory(m_account, QString(), page, std::nullopt, owner.scope());
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::settingsRequest(ZeltoSettingsRequest request,
                                                                                  ZeltoConnectedOwner owner)
{
    return ZeltoConnectedSettingsRequests::settingsRequest(m_account, std::move(request), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::terminalAvailability(ZeltoConnectedOwner owner)
{
    return ZeltoConnectedTerminalRequests::terminalAvailability(m_account, std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::terminalReceipts(QString orderID, ZeltoConnectedOwner owner)
{
    return ZeltoConnectedTerminalRequests::terminalReceipts(m_account, std::move(orderID), std::move(owner));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::terminalCharge(ZeltoConnectedTerminalProvider provider, QByteArray body, ZeltoConnectedOwner owner)
{
    // The provider travels beside the body as an argument of its own; nothing here compares the
    // two.
    return ZeltoConnectedTerminalRequests::terminalCharge(m_account, provider, std::move(body), std::move(owner));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::terminalRecovery(QByteArray body, ZeltoConnectedOwner owner)
{
    return ZeltoConnectedTerminalRequests::terminalRecovery(m_account, std::move(body), std::move(owner));
}

// Runs under a scope, not an owner, so no selling operator is passed on. The caller's cancel token
// goes with the request.
QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::invoiceRequest(ZeltoConnectedInvoiceRequest request,
                                                                                   ZeltoConnectedScope scope,
                                                                                   ZeltoCancelToken cancel)
{
    return ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(m_account, std::move(request), std::move(scope),
                                                              std::move(cancel));
}

ZeltoConnectedCashOperator ZeltoConnectedAccountTransport::cashOperator(const ZeltoConnectedScope& scope) const
{
    return m_account.cashOperator(scope);
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::cashRead(ZeltoConnectedCashRead read, ZeltoConnectedOwner owner,
                                                                 ZeltoCancelToken cancel)
{
    return ZeltoConnectedCashRequests::cashRead(m_account, std::move(read), std::move(owner), std::move(cancel));
}

// Gives back a ZeltoConnectedResponse, where cashRead gives bare bytes, so the caller of a write
// has a response to examine.
QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::cashWrite(ZeltoConnectedCashWrite write,
                                                                              QByteArray body,
                                                                              ZeltoConnectedOwner owner,
                                                                              ZeltoCancelToken cancel)
{
    return ZeltoConnectedCashRequests::cashWrite(m_account, std::move(write), std::move(body), std::move(owner),
                                                 std::move(cancel));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::orderSubmitPayment(QString documentID,
                                                                                      QByteArray body,
                                                                                      ZeltoConnectedOwner owner)
{
    return ZeltoConnectedOrderRequests::orderSubmitPayment(m_account, std::move(documentID), std::move(body),
                                                           std::move(owner));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::orderCancel(QString documentID,
                                                                               ZeltoConnectedOwner owner)
{
    return ZeltoConnectedOrderRequests::orderCancel(m_account, std::move(documentID), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::quoteRead(ZeltoConnectedQuoteRead read, ZeltoConnectedOwner owner)
{
    return ZeltoConnectedQuoteInvoiceRequests::quoteRead(m_account, std::move(read), std::move(owner));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::quoteWrite(ZeltoConnectedQuoteWrite write,
                                                                              std::optional<QByteArray> body,
                                                                              ZeltoConnectedOwner owner)
{
    // An absent body and an empty one are different values, and the optional is forwarded whole to
    // keep them apart.
    return ZeltoConnectedQuoteInvoiceRequests::quoteWrite(m_account, std::move(write), std::move(body), std::move(owner));
}

QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::customerCreditStatement(QString documentID,
                                                                               ZeltoConnectedOwner owner)
{
    return ZeltoConnectedCustomerCredit::customerCreditStatement(m_account, std::move(documentID), std::move(owner));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccountTransport::customerCreditSubmit(QString documentID,
                                                                                        QByteArray body,
                                                                                        ZeltoConnectedOwner owner)
{
    return ZeltoConnectedCustomerCredit::customerCreditSubmit(m_account, std::move(documentID), std::move(body),
                                                              std::move(owner));
}

// The document id and the idempotency key are both strings, so swapping them would still compile:
// keep the order the same here, in the header and in the gateway call.
QCoro::Task<QByteArray> ZeltoConnectedAccountTransport::customerCreditReceipt(QString documentID,
                                                                             QString idempotencyKey,
                                                                             ZeltoConnectedOwner owner)
{
    return ZeltoConnectedCustomerCredit::customerCreditReceipt(m_account, std::move(documentID),
                                                               std::move(idempotencyKey), std::move(owner));
}
