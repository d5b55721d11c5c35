#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedQuoteItem.h"
#include "connected/orders/wire/ZeltoConnectedQuoteRecord.h"
#include "connected/quotes/ZeltoConnectedQuoteCreation.h"
#include "connected/quotes/ZeltoConnectedQuoteJournal.h"
#include "connected/quotes/ZeltoConnectedQuotesTransport.h"
#include "connected/sale/wire/ZeltoConnectedDeliveryRequest.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/sale/wire/ZeltoConnectedDraftQuote.h"
#include "connected/session/ZeltoConnectedScope.h"

class ZeltoClock;
class ZeltoConnectedDocumentCheck;
struct ZeltoConnectedSaleItem;

// The branch's quotes as the quotes screen works on them: reads, the
// changes of existing quotes (each on a fresh read, one write, verified
// before the state changes) and the creation of a quote from the register's
// order through the quote journal, with its recovery. Every operation
// resolves the operator for its scope first and uses a reply only once the
// operator is still the same. Main thread only.
class ZeltoConnectedQuotesModel final : public QObject {
    Q_OBJECT
public:
    using Record = ZeltoConnectedQuoteRecord;
    using Creation = ZeltoConnectedQuoteCreation;
    using Journal = ZeltoConnectedQuoteJournal;

    struct State {
        // The quote shown in the detail panel.
        std::optional<Record> selected;
        // This owner's creation not yet linked to a confirmed quote.
        std::optional<Creation> pending;
        // The last success notice.
        std::optional<QString> message;

        bool operator==(const State&) const = default;
    };

    // An unlinked creation is given up only this long after its claim: no
    // create request (60 s time-out) can still be on its way by then.
    static constexpr std::chrono::seconds kDiscardAfter{120};
    // How many pages of the claim's days "Descartar solicitud" reads.
    static constexpr int64_t kDiscardPages = 20;

    ZeltoConnectedQuotesModel(ZeltoConnectedScope scope, ZeltoConnectedQuotesTransport& transport,
                              std::function<Journal()> journal, const ZeltoClock& clock,
                              std::shared_ptr<ZeltoConnectedDocumentCheck> documents = {}, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const ZeltoConnectedScope& scope() const { return m_scope; }
    // The screen's detail reads; changed() on every assignment.
    void setSelected(std::optional<Record> record);
    void clearMessage();

    // The tax-quote line of a cart article.
    static ZeltoConnectedSaleItem saleItem(const ZeltoConnectedQuoteItem& item);

    QCoro::Task<> restoreCreation();
    // The quote the register's order `cartID` produced, as the service
    // holds it now: its folio and the order it was converted into. None
    // when the order produced none or the service no longer has it; its id
    // alone when the service could not tell more.
    QCoro::Task<std::optional<ZeltoConnectedDraftQuote>> draftQuote(QUuid cartID);
    QCoro::Task<ZeltoConnectedQuotePage> list(QString query, std::optional<QDateTime> day, int64_t page,
                                              std::optional<QString> timeZone);
    QCoro::Task<Record> detail(QString id);
    QCoro::Task<ZeltoConnectedDocument> document(QString id);

    QCoro::Task<Creation> prepare(std::vector<ZeltoConnectedQuoteItem> cart, QUuid cartID, QString title, QString currency,
                                  std::optional<QString> customerID, std::optional<QString> validity, QString notes);
    QCoro::Task<> create(Creation creation, std::vector<ZeltoConnectedQuoteItem> cart, std::optional<QUuid> cartID);
    QCoro::Task<> recover(std::optional<Record> record);
    // "Descartar solicitud": links the quote the service made of the
    // pending creation when the claim's days list it, otherwise drops the
    // creation once kDiscardAfter has passed since its claim.
    QCoro::Task<> discard(std::optional<QString> timeZone);

    QCoro::Task<> update(QString id, QString title, std::optional<QString> validity, QString notes);
    QCoro::Task<> send(QString id, ZeltoConnectedDeliveryRequest request);
    QCoro::Task<ZeltoConnectedQuoteLinkedOrder> convert(QString id, std::optional<QString> timeZone);
    QCoro::Task<> reject(QString id);
    // The quote's deletion ("delete" is taken by the language).
    QCoro::Task<> remove(QString id);

Q_SIGNALS:
    void changed();

private:
    ZeltoConnectedOwner owner() const;
    void confirm(const ZeltoConnectedOwner& owner) const;
    void setPending(std::optional<Creation> pending);
    void setMessage(std::optional<QString> message);
    QCoro::Task<Record> detail(QString id, ZeltoConnectedOwner owner);
    QCoro::Task<std::vector<ZeltoConnectedQuoteLine>> storedLines(Record record, ZeltoConnectedOwner owner);
    QCoro::Task<Record> sendUpdate(Record record, std::vector<ZeltoConnectedQuoteLine> lines, QString title,
                                   std::optional<QString> day, QString notes, ZeltoConnectedOwner owner);
    QCoro::Task<> finishLinked(ZeltoConnectedOwner owner);
    // Links `candidate` to the pending entry once it matches the draft and
    // its stored products are the draft's, then finishes it.
    QCoro::Task<> link(Creation entry, Record candidate, ZeltoConnectedOwner owner);

    ZeltoConnectedScope m_scope;
    ZeltoConnectedQuotesTransport* m_transport;
    std::function<Journal()> m_journal;
    const ZeltoClock* m_clock;
    std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
    State m_state;
};
