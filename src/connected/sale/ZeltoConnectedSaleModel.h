#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/catalog/ZeltoConnectedShift.h"
#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/orders/ZeltoConnectedKioskCheckout.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/ZeltoConnectedServePrepared.h"
#include "connected/orders/wire/ZeltoConnectedQuoteItem.h"
#include "connected/sale/ZeltoConnectedSaleContext.h"
#include "connected/sale/ZeltoConnectedSaleSearch.h"
#include "connected/sale/ZeltoConnectedSaleTransport.h"
#include "connected/sale/ZeltoConnectedTerminalCharge.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutInput.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutOptions.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTerminalStatus.h"
#include "connected/sale/wire/ZeltoConnectedDiscountMark.h"
#include "connected/sale/wire/ZeltoConnectedDraftQuote.h"
#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedPendingSale.h"
#include "connected/sale/wire/ZeltoConnectedSaleLine.h"
#include "connected/sale/wire/ZeltoConnectedSalePaymentInput.h"
#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"
#include "connected/sale/wire/ZeltoConnectedSaleState.h"
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "connected/sale/wire/ZeltoConnectedTerminal.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoCancelToken.h"

class ZeltoClock;
class ZeltoConnectedTerminalTransport;

// The connected register's sale: its working orders, the table or kiosk
// order taken over for charging, the service's quote held for checkout, the
// stage of the sale and the card-terminal panel. One per open register,
// created by the register workspace and kept while the register is open.
// Every edit is written at once to the register's working-order file; every
// sale is written to the sale journal before it leaves, and every failed or
// interrupted step rebuilds the screen from that journal, so that a register
// with an unresolved sale shows it and refuses every other sale.
//
// Main thread only. Operations that wait for the service are coroutines
// guarded by `busy`; none waits on a lock. Observed values notify only when
// they change, except `counter` and `review`, which notify on every write.
//
// Its definitions live by duty: this file's .cpp (observed and derived
// values, counter orders), ...OrderEditing.cpp (working orders and their
// edits), ...Checkout.cpp (quote, charge, end of sale) and ...Recovery.cpp
// (the unresolved sale).
class ZeltoConnectedSaleModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(ZeltoConnectedOrderDrafts drafts READ drafts NOTIFY draftsChanged)
    Q_PROPERTY(bool draftsLoaded READ draftsLoaded NOTIFY draftsLoadedChanged)
    Q_PROPERTY(std::optional<QString> draftStorageError READ draftStorageError NOTIFY draftStorageErrorChanged)
    Q_PROPERTY(ZeltoConnectedSaleModel::Availability availability READ availability NOTIFY availabilityChanged)
    Q_PROPERTY(QUuid counterID READ counterID NOTIFY counterIDChanged)
    Q_PROPERTY(std::optional<ZeltoConnectedSaleModel::CounterOrder> counter READ counter NOTIFY counterChanged)
    Q_PROPERTY(std::optional<ZeltoConnectedSaleModel::Review> review READ review NOTIFY reviewChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(ZeltoConnectedSaleState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<QString> unavailableReason READ unavailableReason NOTIFY unavailableReasonChanged)
    Q_PROPERTY(bool canDiscardUnsent READ canDiscardUnsent NOTIFY canDiscardUnsentChanged)
    Q_PROPERTY(std::optional<ZeltoConnectedCheckoutTerminalStatus> terminalStatus READ terminalStatus NOTIFY
                   terminalStatusChanged)
    Q_PROPERTY(std::optional<ZeltoConnectedPendingSale> pendingSale READ pendingSale NOTIFY pendingSaleChanged)
    Q_PROPERTY(std::optional<ZeltoConnectedDraftQuote> draftQuote READ draftQuote NOTIFY draftQuoteChanged)

public:
    using Availability = std::map<QString, ZeltoConnectedStockAvailability>;
    using OpenJournal = std::function<ZeltoConnectedSaleJournal()>;
    using AuthorizeCash = std::function<void(const ZeltoConnectedOwner&)>;
    using OpenDraftStore = std::function<ZeltoConnectedOrderDraftStore(const ZeltoConnectedOwner&)>;
    // Keeps a previewed quote as the working order's estimate for offline
    // preparations; its failures are ignored.
    using RecordEstimate =
        std::function<void(const ZeltoConnectedOwner&, const ZeltoConnectedOrderDraft&, const ZeltoConnectedSaleQuote&,
                           const std::vector<ZeltoConnectedSaleItem>&, const QDateTime&)>;
    // The quote a working order of this register produced, by the order's
    // identity, as the service holds it; none when it produced none.
    using ReadDraftQuote = std::function<QCoro::Task<std::optional<ZeltoConnectedDraftQuote>>(QUuid draftID)>;

    // The four buttons of the card-terminal panel.
    using TerminalAction = ZeltoConnectedTerminalCharge::Action;

    // How often a request for the order's discount is read while it waits:
    // a supervisor's decision shows within this long whether or not the
    // live channel is up, at one read of the operator's own requests each
    // time, the pace the table's pre-check keeps.
    static constexpr std::chrono::seconds kApprovalPoll{5};

    // The table or kiosk order charged in place of the working order.
    class CounterOrder {
    public:
        explicit CounterOrder(ZeltoConnectedServePrepared serve) : m_value(std::move(serve)) {}
        explicit CounterOrder(ZeltoConnectedKioskCheckout kiosk) : m_value(std::move(kiosk)) {}

        const ZeltoConnectedServePrepared* serve() const { return std::get_if<ZeltoConnectedServePrepared>(&m_value); }
        const ZeltoConnectedKioskCheckout* kiosk() const { return std::get_if<ZeltoConnectedKioskCheckout>(&m_value); }

        std::vector<ZeltoConnectedSaleItem> items() const;
        // A table's pre-check lines as "serve-<number>" with their totals, or
        // the kiosk checkout's own lines.
        std::vector<ZeltoConnectedSaleLine> lines() const;
        std::optional<ZeltoConnectedServeHandoff> serveHandoff() const;
        std::optional<ZeltoConnectedKioskHandoff> kioskHandoff() const;
        std::optional<ZeltoConnectedCheckoutCustomer> serveCustomer() const;
        // "Vivid · <table>" or "Zuzud · <folio>".
        QString title() const;
        // The kiosk checkout's note; "" for a table.
        QString note() const;

        bool operator==(const CounterOrder&) const = default;

    private:
        std::variant<ZeltoConnectedServePrepared, ZeltoConnectedKioskCheckout> m_value;
    };

    // The quote held for checkout.
    struct Review {
        // A new UUID text for each quote obtained.
        QString id;
        // The shift open when it was quoted; the sale is charged in it.
        QString shiftID;
        std::optional<QString> customerID;
        std::vector<ZeltoConnectedSaleItem> items;
        ZeltoConnectedSaleQuote quote;
        std::optional<QString> saleDiscountApprovalID;

        ZeltoConnectedSaleQuoteDisplay display() const;
        bool operator==(const Review&) const = default;
    };

    using PendingSale = ZeltoConnectedPendingSale;

    // The order's notes as sent, and the ticket lines of its services.
    struct SaleNotes {
        QString wire;
        std::optional<ZeltoConnectedSaleJournal::ReceiptDetails> receipt;
        bool operator==(const SaleNotes&) const = default;
    };

    struct Dependencies {
        // The connected account in the program; outlives the model. A
        // transport that is also a ZeltoConnectedTerminalTransport charges
        // card terminals.
        ZeltoConnectedSaleTransport* transport = nullptr;
        OpenJournal journal;
        AuthorizeCash authorizeCash;
        ZeltoConnectedScope scope;
        // The register's discount approvals; none when the register's cash
        // operator cannot be determined.
        std::shared_ptr<ZeltoConnectedServeDiscountClient> discountClient;
        // The company's locale and time zone identifiers, when it names them.
        std::optional<QString> locale;
        std::optional<QString> timeZone;
        // Without it the working orders live in memory only.
        OpenDraftStore draftStore;
        // Without it previews are not kept as offline estimates.
        RecordEstimate recordEstimate;
        // Without it no working order reads as quoted.
        ReadDraftQuote readDraftQuote;
        ZeltoClock* clock = nullptr;
    };

    // The cash check every sale passes: no sale while a cash-shift request
    // of the same owner is unresolved in the cash journal.
    static AuthorizeCash defaultAuthorizeCash(const ZeltoClock& clock);

    explicit ZeltoConnectedSaleModel(Dependencies dependencies, QObject* parent = nullptr);
    ~ZeltoConnectedSaleModel() override;

    // Observed values.
    const ZeltoConnectedOrderDrafts& drafts() const { return m_drafts; }
    bool draftsLoaded() const { return m_draftsLoaded; }
    const std::optional<QString>& draftStorageError() const { return m_draftStorageError; }
    const Availability& availability() const { return m_availability; }
    const QUuid& counterID() const { return m_counterID; }
    const std::optional<CounterOrder>& counter() const { return m_counter; }
    const std::optional<Review>& review() const { return m_review; }
    bool busy() const { return m_busy; }
    const ZeltoConnectedSaleState& state() const { return m_state; }
    const std::optional<QString>& unavailableReason() const { return m_unavailableReason; }
    bool canDiscardUnsent() const { return m_canDiscardUnsent; }
    const std::optional<ZeltoConnectedCheckoutTerminalStatus>& terminalStatus() const { return m_terminalStatus; }
    const std::optional<PendingSale>& pendingSale() const { return m_pendingSale; }
    // The quote the active working order produced, while it holds articles.
    const std::optional<ZeltoConnectedDraftQuote>& draftQuote() const { return m_draftQuote; }

    // Derived values, read afresh from the observed ones.
    std::vector<ZeltoConnectedSaleLine> catalogLines() const;
    bool quoteOnly() const;
    bool stockException() const;
    std::optional<QString> discountStatus() const;
    // The order's discount beyond what the operator may give alone, judged
    // by the organisation's rules last read; nothing while the order may be
    // charged as it is, or before the rules were read.
    std::optional<ZeltoConnectedDiscountMark> discountMark() const;
    bool hasEditableState() const;
    bool canEdit() const;
    bool canQuote() const;
    bool canChangeWorkspace() const;
    std::optional<QUuid> quoteDraftID() const;
    std::vector<ZeltoConnectedQuoteItem> quoteItems() const;
    std::vector<ZeltoConnectedSaleLine> lines() const;
    const QUuid& draftID() const { return m_drafts.active.id; }
    int64_t draftRevision() const { return m_drafts.revision; }
    const std::optional<ZeltoConnectedCheckoutCustomer>& draftCustomer() const { return m_drafts.active.customer; }
    const QString& draftNote() const { return m_drafts.active.note; }
    const std::optional<ZeltoConnectedOrderDiscount>& discount() const { return m_drafts.active.discount; }
    QString discountReason() const { return m_drafts.active.discountReason.value_or(QString()); }
    const ZeltoConnectedHeldDrafts& heldDrafts() const { return m_drafts.held; }
    std::vector<ZeltoConnectedHeldCounterOrder> heldCounters() const;
    std::optional<QString> counterTitle() const;
    bool counterAllowsCustomer() const;
    std::optional<QString> serveAccountID() const;
    std::optional<ZeltoConnectedCheckoutCustomer> serveCustomer() const;
    std::optional<ZeltoConnectedCheckoutCustomer> customerForServeAccount(const QString& accountID) const;
    bool canChooseCounterOrder() const;
    bool canLeaveCounter() const;

    // The highest quantity of `product` the order may hold, 0…9999.
    int64_t stockLimit(const ZeltoConnectedProduct& product, bool ignoresQuoteOnly) const;

    // Counter orders.
    void beginServe(const ZeltoConnectedServePrepared& prepared);
    void beginKiosk(const ZeltoConnectedKioskCheckout& checkout);
    // The owner under which the kiosk window may reserve an order here.
    QCoro::Task<ZeltoConnectedOwner> authorizeKioskClaim();

    // Working orders.
    // Reads again which quote the active working order produced, as after
    // the quotes were worked on elsewhere; a failed read changes nothing.
    void readDraftQuote();
    void reloadDrafts();
    void restore();
    void pause();
    void resume(const QUuid& id);
    void pauseCounter();
    void leaveCounter();
    void removeHeldCounter(const QString& id);

    // Lines.
    void add(const ZeltoConnectedProduct& product, int64_t quantity = 1);
    void setQuantity(const QString& documentID, int64_t quantity);
    void addQuickProduct(const QString& name, const QString& sku, int64_t cents, int64_t quantity, int64_t costCents);
    void editLine(const QString& documentID, int64_t quantity, int64_t unitPriceCents,
                  const std::optional<QString>& staffID, const std::optional<ZeltoDate>& appointment);
    QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> serviceStaff();

    // Stock and the order's flags.
    QCoro::Task<> refreshStock(QStringList ids, ZeltoCancelToken token = {});
    void toggleStockException();
    void toggleQuoteOnly();

    // Customer, note and discount.
    void setCustomer(const std::optional<ZeltoConnectedCheckoutCustomer>& customer);
    void saveNote(const QString& note);
    void applyDiscount(const std::optional<ZeltoConnectedOrderDiscount>& discount, const QString& reason);
    QCoro::Task<QString> requestDiscount();
    // The organisation's discount rules read again for the signed-in
    // operator, with the stored approval's state as the service holds it.
    QCoro::Task<> readDiscountRules();
    // "Aplicar" of the discount sheet: the rules read afresh (the last ones
    // read when the service does not answer), then applyDiscount, which
    // refuses a discount above the organisation's maximum.
    QCoro::Task<> applyDiscountJudged(std::optional<ZeltoConnectedOrderDiscount> discount, QString reason);
    // The service's approvals changed: an order holding an approval reads
    // its state again; a failure changes nothing.
    void approvalsChanged();

    // Quoting.
    QCoro::Task<> quote(std::optional<QString> customerID = std::nullopt);
    QCoro::Task<ZeltoConnectedSaleQuoteDisplay> previewOrder(std::optional<QString> customerID = std::nullopt,
                                                             ZeltoCancelToken token = {});
    void clearOrder();

    // Charging.
    QCoro::Task<> submit(QString quoteID, ZeltoConnectedCheckoutInput input,
                         std::optional<ZeltoConnectedTerminal> terminal = std::nullopt, ZeltoCancelToken token = {});
    QCoro::Task<> charge(QString quoteID, int64_t receivedCents, ZeltoCancelToken token = {});

    // The checkout's tenders, terminals and transfer instructions; credit
    // and payment on delivery are off for a table.
    QCoro::Task<ZeltoConnectedCheckoutOptions> paymentOptions();
    // The branch's usable customers matching `query`.
    QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> searchCustomers(QString query);
    // The media id of the transfer proof once uploaded: the bytes read and
    // checked when the cashier chose it, whatever the file became since.
    QCoro::Task<int64_t> uploadAttachment(ZeltoConnectedTransferAttachment attachment);

    // The cashier's recovery of the register's unresolved sale: its stored
    // request is sent again unchanged, or its order looked up, and its
    // receipt or terminal panel shown.
    QCoro::Task<> reconcile(ZeltoCancelToken token = {});
    // A button of the card-terminal panel on the unresolved card sale.
    QCoro::Task<> performTerminal(TerminalAction action, ZeltoCancelToken token = {});
    // "Buscar la venta en Quembino": the branch's sales list read for the
    // unresolved sale's order, by any operator of the register. Exactly one
    // order that is the sale completes it.
    QCoro::Task<> searchPending(ZeltoCancelToken token = {});
    // "Anular cobro pendiente": once a search began long enough after the
    // sale's last send and found nothing, the sale is given up for good with
    // who, when and `reason` kept, and the register sells again. The
    // recorder or a supervisor only.
    void abandonPending(const QString& reason);
    // Ends another operator's finished sale so that the register sells again.
    void endPendingSale();
    // "Dejar pedido con saldo pendiente": a card sale whose card part was
    // not charged ends with its order at the service owing that part, kept
    // in the journal with who, when and `reason`; the register sells again.
    // A charge that left without the provider naming it needs ten minutes
    // and a read of the order's payments that finds none; one the provider
    // named and never answered is left in doubt once the terminal's wait is
    // over and that read finds none, its record kept for a later answer.
    // The recorder or a supervisor only. Answers the sentence naming the
    // order to follow up.
    QCoro::Task<QString> leaveUnpaid(QString reason);

    // End of sale.
    void done();
    void discardUnsent();

Q_SIGNALS:
    void draftsChanged();
    void draftsLoadedChanged();
    void draftStorageErrorChanged();
    void availabilityChanged();
    void counterIDChanged();
    void counterChanged();
    void reviewChanged();
    void busyChanged();
    void stateChanged();
    void unavailableReasonChanged();
    void canDiscardUnsentChanged();
    void terminalStatusChanged();
    void pendingSaleChanged();
    void draftQuoteChanged();
    void discountRulesChanged();
    // A sale or a recovery was refused for the register's shift: whatever
    // shows the shift should read it again.
    void shiftRefused();

private:
    struct FetchedQuote {
        QByteArray data;
        ZeltoConnectedSaleQuote quote;
    };

    // Setters of the observed values (notify only on change, `counter` and
    // `review` always).
    void setDrafts(ZeltoConnectedOrderDrafts drafts);
    void setDraftsLoaded(bool loaded);
    void setDraftStorageError(std::optional<QString> error);
    void setAvailability(Availability availability);
    void setCounterID(QUuid id);
    void setCounter(std::optional<CounterOrder> counter);
    void setReview(std::optional<Review> review);
    void setBusy(bool busy);
    void setState(ZeltoConnectedSaleState state);
    void setUnavailableReason(std::optional<QString> reason);
    void setCanDiscardUnsent(bool can);
    void setTerminalStatus(std::optional<ZeltoConnectedCheckoutTerminalStatus> status);
    void setPendingSale(std::optional<PendingSale> pending);
    void setDraftQuote(std::optional<ZeltoConnectedDraftQuote> quoted);

    QDateTime now() const;
    ZeltoConnectedOwner owner() const;
    ZeltoConnectedSaleJournal openJournal() const;
    ZeltoConnectedOrderDraft freshDraft() const;

    // Receipt and terminal panel.
    void show(const ZeltoConnectedSaleJournal::Receipt& receipt, const ZeltoConnectedSaleJournal::Entry& entry);
    void presentTerminal(const ZeltoConnectedSaleJournal::Entry& entry,
                         std::optional<ZeltoConnectedCheckoutTerminalPhase> phase, std::optional<QString> message);
    // What a finished sale step left: its receipt, or its terminal panel.
    void publish(const ZeltoConnectedSaleJournal::Entry& entry, std::optional<ZeltoConnectedCheckoutTerminalPhase> phase,
                 std::optional<QString> message);

    // The register's open shift, `expected` when given; shiftRequired else.
    QCoro::Task<ZeltoConnectedShift> activeShift(ZeltoConnectedOwner owner, std::optional<QString> expected);

    // Counter orders.
    ZeltoConnectedOwner counterOwner(const std::optional<QString>& replacingServeAccountID);
    std::optional<QString> serveDiscountApprovalID(const QByteArray& quoteResponse,
                                                   const std::optional<CounterOrder>& order,
                                                   const ZeltoConnectedOwner& owner) const;
    QCoro::Task<ZeltoConnectedKioskOrder> kioskOrder(ZeltoConnectedKioskHandoff handoff, ZeltoConnectedOwner owner);

    // Working orders.
    void saveDrafts(ZeltoConnectedOrderDrafts drafts, bool completing);
    static QCoro::Task<> readingDraftQuote(QPointer<ZeltoConnectedSaleModel> self, uint64_t generation, QUuid draftID);
    void updateDraft(bool invalidateApproval, const std::function<void(ZeltoConnectedOrderDraft&)>& change);
    void clearReview();
    void restoreFromJournal();
    // Tells shiftRefused() when `failure` is a refusal for the shift.
    void noteRefusal(const std::exception_ptr& failure);
    // The pending sale's description and ways out; the recovery sentence of
    // another operator's sale.
    PendingSale describePending(const ZeltoConnectedSaleJournal::RegisterEntry& found) const;
    // The register's unresolved sale described afresh, its panel left as it is.
    void describeAgain();
    QString othersSentence(const ZeltoConnectedSaleJournal::RegisterEntry& found) const;
    // A moment as the company's locale and time zone write it; its time of day.
    QString shownMoment(const QDateTime& moment) const;
    QString shownTime(const QDateTime& moment) const;
    // The first whole minute at or after `moment`: what "a partir de las
    // HH:MM" may name without promising anything early.
    static QDateTime wholeMinuteFrom(const QDateTime& moment);
    // Until when an answer to the sale's last send may still come: before
    // it, no read proves what was sent absent or unpaid.
    static QDateTime answerableUntil(const ZeltoConnectedSaleJournal::Entry& entry);
    // From when the sale's card charge, sent and confirmed neither way, may
    // be left owing: once no answer can still come for one the provider
    // never named, once the terminal's wait is over for one it named.
    static QDateTime leavableFrom(const ZeltoConnectedSaleJournal::Entry& entry);
    // Describes the pending sale again once its wait to be left owing is
    // over, so that the way out shows without anyone pressing anything.
    void watchUnpaidWait();
    static QCoro::Task<> waitingToLeaveUnpaid(QPointer<ZeltoConnectedSaleModel> self, uint64_t generation,
                                              std::chrono::milliseconds left);
    // A card charge sent before this model was made is asked about once, at
    // once, before anything is said of the terminal.
    static QCoro::Task<> askingRestoredCharge(QPointer<ZeltoConnectedSaleModel> self);
    // The register's unresolved sale as `reader` may act on it; unverified
    // when there is none or it cannot be acted on.
    ZeltoConnectedSaleJournal::RegisterEntry actionablePending(const ZeltoConnectedSaleJournal& journal,
                                                               const ZeltoConnectedOwner& reader) const;
    // The recorder of `found` or a supervisor; else the refusal naming `what`.
    void requireMayEnd(const ZeltoConnectedSaleJournal::RegisterEntry& found, const char* refusal) const;
    // The reason a person gave for ending a sale, trimmed; refused with
    // `missing` when empty, and when too long.
    static QString givenReason(const QString& reason, const char* missing);

    // Lines.
    ZeltoConnectedSaleItem item(const ZeltoConnectedOrderDraft::Line& line, int64_t orderDiscount) const;
    std::vector<ZeltoConnectedSaleItem> checkoutItems() const;
    std::vector<ZeltoConnectedSaleItem> itemsOf(const ZeltoConnectedOrderDraft& draft) const;
    // `draft` judged by the rules last read; nothing before they were read,
    // for an order they do not judge, or one that cannot be priced.
    std::optional<ZeltoConnectedServeDiscountClient::Standing> discountStanding(const ZeltoConnectedOrderDraft& draft) const;
    static QCoro::Task<> rereadingDiscountRules(QPointer<ZeltoConnectedSaleModel> self);
    // While the order's approval waits for its decision, its state is read
    // again every kApprovalPoll, live channel or not; a decision, a new
    // request, an order without one or the model gone ends it.
    void followApproval();
    // The id of the order's approval while it waits for its decision.
    std::optional<QString> awaitedApproval() const;
    static QCoro::Task<> pollingApproval(QPointer<ZeltoConnectedSaleModel> self, uint64_t generation);
    std::optional<size_t> lineIndex(const QString& documentID) const;
    int64_t quickID() const;

    void recordStock(const QStringList& ids, const Availability& result);
    QCoro::Task<std::optional<QString>> validatedSaleDiscount(std::vector<ZeltoConnectedSaleItem> items,
                                                              ZeltoConnectedOwner owner);
    QCoro::Task<SaleNotes> saleNotes(ZeltoConnectedOwner owner);
    QString appointmentText(const ZeltoDate& appointment) const;

    QCoro::Task<FetchedQuote> fetchQuote(std::vector<ZeltoConnectedSaleItem> items, std::optional<QString> customerID,
                                         ZeltoConnectedOwner owner);
    QCoro::Task<> confirmStock(ZeltoConnectedOwner owner);

    // The card-terminal side of the transport; null without it.
    ZeltoConnectedTerminalTransport* terminalTransport() const;
    bool tableService() const;
    // What the sale's finishing steps work with: the transports, `journal`,
    // `token` and this model's own checks and terminal panel.
    ZeltoConnectedSaleContext saleContext(ZeltoConnectedSaleJournal journal, ZeltoCancelToken token);
    QCoro::Task<> requireShift(ZeltoConnectedOwner owner, std::optional<QString> expected);
    // The cashier's recovery (no action) or a terminal button, under
    // `busy`: shows where it left the sale, and after a failure rebuilds
    // the screen from the journal, except after a poll.
    QCoro::Task<> settle(std::optional<TerminalAction> action, ZeltoCancelToken token);
    // Sends the prepared sale, verifies it and shows its receipt or its
    // terminal panel.
    QCoro::Task<> finishPrepared(ZeltoConnectedSaleJournal::Entry entry, ZeltoConnectedSaleJournal journal,
                                 bool allowRetry, TerminalAction action, ZeltoCancelToken token);

    // Table and kiosk sales: the order the service already made for them,
    // and the check that it settled them.
    QCoro::Task<std::optional<QString>> recoverCounterOrder(ZeltoConnectedSaleCreateRequest intent,
                                                            ZeltoConnectedSaleJournal::Entry entry);
    QCoro::Task<> verifyCounterSettlement(ZeltoConnectedSaleCreateRequest intent, ZeltoConnectedSaleJournal::Entry entry,
                                          QString orderID);

    ZeltoConnectedSaleTransport* m_transport;
    OpenJournal m_journal;
    AuthorizeCash m_authorizeCash;
    ZeltoConnectedScope m_scope;
    std::shared_ptr<ZeltoConnectedServeDiscountClient> m_discountClient;
    std::optional<QString> m_locale;
    std::optional<QString> m_timeZone;
    OpenDraftStore m_draftStore;
    RecordEstimate m_recordEstimate;
    ReadDraftQuote m_readDraftQuote;
    ZeltoClock* m_clock;

    ZeltoConnectedOrderDrafts m_drafts;
    bool m_draftsLoaded = false;
    std::optional<QString> m_draftStorageError;
    Availability m_availability;
    QUuid m_counterID;
    std::optional<CounterOrder> m_counter;
    std::optional<Review> m_review;
    bool m_busy = false;
    ZeltoConnectedSaleState m_state;
    std::optional<QString> m_unavailableReason;
    bool m_canDiscardUnsent = false;
    std::optional<ZeltoConnectedCheckoutTerminalStatus> m_terminalStatus;
    std::optional<PendingSale> m_pendingSale;
    std::optional<ZeltoConnectedDraftQuote> m_draftQuote;
    uint64_t m_draftQuoteGeneration = 0;

    // What the last search found for a sale, as it stood then.
    struct Finding {
        QUuid id;
        int64_t revision = 0;
        QDateTime startedAt;
        ZeltoConnectedSaleSearch::Outcome::Kind kind{};
        int count = 0;
    };
    std::optional<Finding> m_finding;
    uint64_t m_unpaidWaitGeneration = 0;
    // The restored sale's charge is being asked about; or the service could
    // not say (why: silent at the last read, or the first read's failure),
    // until a read of it answers.
    bool m_askingCharge = false;
    std::optional<QString> m_chargeUnread;
    // The organisation's discount rules for the signed-in operator, as last read.
    std::optional<ZeltoConnectedServeDiscountClient::Inbox::Metadata> m_discountRules;
    bool m_readingDiscountRules = false;
    // The approval whose decision is awaited, and the poll following it.
    std::optional<QString> m_followedApproval;
    uint64_t m_approvalPollGeneration = 0;
};
