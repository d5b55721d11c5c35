#pragma once

#include <memory>
#include <optional>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedOrderDetail.h"
#include "connected/sale/ZeltoConnectedReceiptService.h"
#include "connected/sale/wire/ZeltoConnectedSaleReceiptDisplay.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "printing/ZeltoThermalPrinter.h"
#include "printing/ZeltoThermalTicket.h"

// Print, PDF and sending of an order of the current register, for the
// operator signed in when the record was made: the moment another user signs
// in, or the account can no longer sell here, every action refuses. A ticket
// is built only from the order as the service reports it now, and an
// automatic print happens at most once per order across windows, processes
// and restarts. A plain value, copied freely.
class ZeltoConnectedReceiptActions {
public:
    static constexpr const char* kPrinterUnavailable = "La impresora térmica no está disponible para un nuevo envío.";
    static constexpr const char* kOrderChanged =
        "El pedido cambió. Revisa y abre el comprobante actualizado desde Ventas.";
    static constexpr const char* kPrinterChanged =
        "Cambió la impresora o hay un envío en curso. Verifica el destino y vuelve a intentar.";
    static constexpr const char* kAlreadySent = "El ticket ya se envió. Comprueba la salida del papel.";
    static constexpr const char* kAlreadyAttempted =
        "Ya hay un intento automático registrado. Revisa el papel antes de imprimir otra copia.";

    // `operatorID` is the account's context user now, if any.
    ZeltoConnectedReceiptActions(ZeltoConnectedAccount& account, std::shared_ptr<ZeltoConnectedReceiptService> service,
                                 ZeltoConnectedScope scope);

    QPointer<ZeltoConnectedAccount> account;
    std::shared_ptr<ZeltoConnectedReceiptService> service;
    ZeltoConnectedScope scope;
    std::optional<QString> operatorID;

    // The operator still acts here.
    bool isCurrent() const;
    QCoro::Task<ZeltoConnectedOrderDetail> order(QString documentID) const;
    QCoro::Task<ZeltoConnectedDocument> pdf(QString documentID) const;
    QCoro::Task<> deliver(ZeltoConnectedDeliveryRequest request, QString orderID) const;
    // The business block with register and operator.
    QCoro::Task<ZeltoThermalTicket::ConnectedBusiness> business(bool includeLogo) const;
    // The business block read as `owner`, which must still be the current
    // one once it is read (else scopeChanged); register, operator and logos
    // only when asked for.
    QCoro::Task<ZeltoThermalTicket::ConnectedBusiness> business(ZeltoConnectedOwner owner, bool includeOperator,
                                                                bool includeRegister, bool includeLogo) const;
    // Throws scopeChanged unless the account's selling owner is still the
    // operator the record was made for.
    ZeltoConnectedOwner currentOwner() const;
    // The order's ticket sent to `thermal`. `confirmedSale` is the sale just
    // shown to the cashier: the order must still be that sale. An
    // `automatic` print first claims the order's one automatic attempt;
    // everything that can fail is checked before that claim.
    QCoro::Task<ZeltoThermalPrinter::Outcome> printTicket(QString documentID, ZeltoThermalPrinter& thermal,
                                                          std::optional<ZeltoConnectedSaleReceiptDisplay> confirmedSale,
                                                          bool automatic) const;

private:
    // Each operation runs on a copy of the record, so the screen that asked
    // may drop its own meanwhile.
    static QCoro::Task<ZeltoConnectedOrderDetail> read(ZeltoConnectedReceiptActions self, QString documentID,
                                                       std::optional<ZeltoConnectedOwner> owner);
    static QCoro::Task<ZeltoConnectedDocument> remission(ZeltoConnectedReceiptActions self, QString documentID);
    static QCoro::Task<> send(ZeltoConnectedReceiptActions self, ZeltoConnectedDeliveryRequest request,
                              QString orderID);
    static QCoro::Task<ZeltoThermalPrinter::Outcome> print(ZeltoConnectedReceiptActions self, QString documentID,
                                                           QPointer<ZeltoThermalPrinter> thermal,
                                                           std::optional<ZeltoConnectedSaleReceiptDisplay> confirmedSale,
                                                           bool automatic);
    static QCoro::Task<ZeltoThermalTicket::ConnectedBusiness> businessFor(ZeltoConnectedReceiptActions self,
                                                                          std::optional<ZeltoConnectedOwner> owner,
                                                                          bool includeOperator, bool includeRegister,
                                                                          bool includeLogo);
};
