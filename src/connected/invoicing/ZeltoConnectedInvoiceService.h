#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceCancellation.h"
#include "connected/invoicing/ZeltoConnectedInvoiceCategory.h"
#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoiceFile.h"
#include "connected/invoicing/ZeltoConnectedInvoiceJournal.h"
#include "connected/invoicing/ZeltoConnectedInvoicePreview.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSettings.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "connected/invoicing/ZeltoConnectedInvoiceTransport.h"
#include "connected/session/ZeltoCancelToken.h"
#include "platform/ZeltoClock.h"

// The one way the program reaches the service's invoicing: reads, the
// provider's configuration, and the fiscal writes (issue, cancel), which it
// journals as pending before sending and completes only on proof. It alone
// writes the fiscal journal. Holds no state between calls; runs on the main
// thread, and the transport must outlive every task it starts.
//
// Every task takes its caller's cancel token and ends with ZeltoCancelled
// once it is cancelled. A write checks it for the last time just before its
// journal row is written: given up earlier, nothing is stored or sent;
// later, the row stays pending whatever became of the request, and
// reconcile() settles it as any other.
class ZeltoConnectedInvoiceService {
public:
    using JournalOpener = std::function<ZeltoConnectedInvoiceJournal()>;
    using Credentials = std::map<QString, QString>;

    // A write's request travels with a 65-second time-out: half an hour
    // after its row was written, no request of it can still reach the
    // provider, so a list without its invoice proves it was never made.
    static constexpr std::chrono::minutes kSettledAfter{30};

    // `userName` is kept with each write, for whoever it blocks; `timeZone`
    // is the branch's: its calendar names the days of every invoicing range.
    // `role` is the user's as the account's context gives it: an invoicing
    // administrator may settle another operator's pending write.
    ZeltoConnectedInvoiceService(ZeltoConnectedScope scope, QString userID, QString userName,
                                 ZeltoConnectedInvoiceTransport& transport, QTimeZone timeZone,
                                 JournalOpener openJournal = application(), const ZeltoClock& clock = ZeltoClock::system(),
                                 QString role = {});

    // The application's fiscal journal ("--ui-testing" gets its own).
    static JournalOpener application();
    // "yyyy-MM-dd" of `moment` in `zone`, Gregorian digits.
    static QString dateKey(const QDateTime& moment, const QTimeZone& zone);
    // The administrators (ZeltoConnectedRole::isAdministrator): the roles that
    // configure invoicing, and that settle a pending write its operator
    // left, so that no one's absence blocks the branch for good.
    static bool administers(const QString& role);

    const ZeltoConnectedScope& scope() const { return m_scope; }
    const QString& userID() const { return m_userID; }

    // Reads.
    QCoro::Task<ZeltoConnectedInvoiceSettings> settings(ZeltoCancelToken cancel = {}) const;
    QCoro::Task<std::vector<ZeltoConnectedInvoiceCategory>> categories(ZeltoCancelToken cancel = {}) const;
    QCoro::Task<ZeltoConnectedInvoicePreview> preview(ZeltoConnectedInvoiceDraft draft, ZeltoCancelToken cancel = {}) const;
    QCoro::Task<std::vector<ZeltoConnectedInvoiceSummary>> list(ZeltoConnectedInvoiceProvider provider, QString from,
                                                                QString to, QString search,
                                                                ZeltoCancelToken cancel = {}) const;
    QCoro::Task<ZeltoConnectedInvoiceSummary> detail(QString id, ZeltoConnectedInvoiceProvider provider,
                                                     ZeltoCancelToken cancel = {}) const;
    QCoro::Task<ZeltoConnectedInvoiceFile> file(ZeltoConnectedInvoiceSummary invoice, ZeltoConnectedInvoiceProvider provider,
                                                ZeltoConnectedInvoiceFormat format, ZeltoCancelToken cancel = {}) const;

    // The provider's configuration (administrators only, by the transport).
    QCoro::Task<void> testConnection(ZeltoConnectedInvoiceProvider provider, bool sandbox, Credentials credentials,
                                     ZeltoCancelToken cancel = {}) const;
    QCoro::Task<void> configure(ZeltoConnectedInvoiceProvider provider, bool sandbox, Credentials credentials,
                                ZeltoCancelToken cancel = {}) const;

    // Fiscal writes. `issue` returns only once the provider issued the
    // invoice; `cancel` once the provider took the request (the row stays
    // pending until `reconcile` sees the invoice cancelled).
    QCoro::Task<void> issue(ZeltoConnectedInvoiceDraft draft, ZeltoConnectedInvoicePreview preview,
                            ZeltoConnectedInvoiceProvider provider, bool sandbox, ZeltoCancelToken cancel = {}) const;
    QCoro::Task<void> cancel(ZeltoConnectedInvoiceSummary invoice, ZeltoConnectedInvoiceCancellation reason,
                             ZeltoConnectedInvoiceProvider provider, bool sandbox, ZeltoCancelToken cancel = {}) const;
    // Settles this user's pending write from the provider's data (an
    // administrator's settles the branch's, whoever started it, and the
    // journal keeps who did); throws notIssued when it released an issue
    // proved never made, notCancelled when it released a cancellation the
    // provider never showed done. It only reads: nothing is sent again.
    QCoro::Task<void> reconcile(ZeltoCancelToken cancel = {}) const;
    // This user's pending write of the branch; anotherOperator when the
    // branch's pending write is someone else's. An administrator gets the
    // branch's, whoever started it.
    std::optional<ZeltoConnectedInvoiceJournal::Record> pending() const;

    // What a refused reply means for the person: the service's own message
    // for 400, 409 and 422 when it is 1 to 250 UTF-16 units without control
    // or format characters, else the status's general sentence.
    static ZeltoConnectedInvoiceError decodedRejection(const QByteArray& body, int64_t status);

private:
    ZeltoConnectedInvoiceJournal journal() const;
    std::optional<ZeltoConnectedInvoiceJournal::Record> settleable(const ZeltoConnectedInvoiceJournal& journal) const;
    // This user, when settling `record` in its operator's stead.
    std::optional<ZeltoConnectedInvoiceJournal::Settler> settler(const ZeltoConnectedInvoiceJournal::Record& record) const;
    QCoro::Task<QByteArray> response(ZeltoConnectedInvoiceRequest request, ZeltoCancelToken cancel) const;
    QCoro::Task<ZeltoConnectedResponse> dispatch(ZeltoConnectedInvoiceRequest request,
                                                 ZeltoConnectedInvoiceJournal::Record record,
                                                 ZeltoConnectedInvoiceJournal journal, ZeltoCancelToken cancel) const;
    QCoro::Task<void> requireConfigured(ZeltoConnectedInvoiceProvider provider, bool sandbox, ZeltoCancelToken cancel) const;
    static QString identity(const ZeltoConnectedInvoiceSummary& invoice);
    static JsonValue connection(ZeltoConnectedInvoiceProvider provider, bool sandbox, const Credentials& credentials);
    ZeltoConnectedInvoiceJournal::Record newRecord(ZeltoConnectedInvoiceProvider provider, bool sandbox) const;
    QCoro::Task<void> reconcileIssue(ZeltoConnectedInvoiceJournal::Record record, ZeltoConnectedInvoiceJournal journal,
                                     ZeltoCancelToken cancel) const;

    ZeltoConnectedScope m_scope;
    QString m_userID;
    QString m_userName;
    ZeltoConnectedInvoiceTransport* m_transport;
    QTimeZone m_timeZone;
    JournalOpener m_openJournal;
    const ZeltoClock* m_clock;
    QString m_role;
};
