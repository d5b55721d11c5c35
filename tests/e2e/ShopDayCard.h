#pragma once

#include <cstdint>

#include <QString>

#include "connected/session/ZeltoConnectedOwner.h"

class SkippingClock;

// A day's card charges on the terminal that meet a silent provider, a
// program killed while the charge is out and a service that stops
// answering, and the order a charge in doubt left owing, paid on account
// from its sheet. Sentences are told with "_" for their blanks.
namespace ShopDayCard {

// The register's card charge of `owner`'s sale, once its provider named it:
// the order waits for an answer that never comes, and the register's clock
// is moved on past its wait instead of the day waiting it out. Told first,
// how long after the charge left each wait of that clock ends, in whole
// seconds: "waits-from-charge SECONDS...".
void skipTheTerminalsWait(SkippingClock& clock, const ZeltoConnectedOwner& owner);

// The register started again over the card charge a killed program had
// sent and the provider took meanwhile: what the order said of it until
// its sale showed ("charge-asked SAID..." or "charge-asked -"), then the
// sale as the receipt shows it ("sale FOLIO card …").
void saleOfAChargeSentBeforeTheRestart();

// The order on the counter charged on the terminal; once the provider named
// the charge, the service stops (SIGSTOP of `service`) and the terminal's
// sheet says what it knows: "service-silent SAID WAIT-SHOWN POINTERS", the
// sentence it says, whether it says the terminal's wait and the buttons
// its sentences name. The service then goes on (SIGCONT) and the sale ends:
// "sale FOLIO card …".
void chargeWhileTheServiceStops(const ZeltoConnectedOwner& owner, qint64 service);

// The order `folio`, left owing a card charge in doubt, opened in "Ventas":
// what its sheet and its "Registrar abono" say of that charge
// ("unconfirmed-charge FOLIO SHEET FORM"), then `cents` paid on account in
// cash there: "order-payment FOLIO AMOUNT".
void payTheOrderLeftOwing(const QString& folio, int64_t cents);

}  // namespace ShopDayCard
