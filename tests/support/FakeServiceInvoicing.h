#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/ZeltoClock.h"
#include "support/FakeServiceOperations.h"

// The service's invoicing behind FakeServiceOperations, relaying to a CFDI
// provider: its configuration, tax categories, fiscal previews (version-2
// snapshots), issue (one invoice per branch and folio), lists by provider,
// days and search, one invoice with its PDF and XML, and cancellation,
// which the provider takes at once but completes only when the test says.
// Money goes as numbers on one reply and digit strings on the next.
// Refusals carry "error", "code" and, for issues, "issuanceUncertain".
class FakeServiceInvoicing {
public:
    struct Invoice {
        QString branch;
        QString provider;
        QString id;
        QString uuid;
        QString serie;
        QString folio;
        // The draft's "invoiceDate".
        QString issuedAt;
        QString customerName;
        QString customerRfc;
        int64_t totalCents = 0;
        QString status = QStringLiteral("stamped");
    };

    explicit FakeServiceInvoicing(FakeServiceOperations& operations);

    // The reply "config": the active provider and its connections.
    QString activeProvider = QStringLiteral("facturama");
    bool sandbox = false;
    // Tax in percent the previews add to each line's amount.
    int64_t taxPercent = 16;
    // When set, the tax added to one line's amount by its tax category
    // (a CFDI's unit prices leave the tax out), in place of `taxPercent`.
    std::function<int64_t(const QString& taxCategoryCode, int64_t amountCents)> lineTax;

    // Every invoice issued, oldest first; never more than one per branch
    // and folio.
    const std::vector<Invoice>& invoices() const { return m_invoices; }
    // Issues that arrived for a branch and folio already issued: a client
    // that sent its folio again.
    int repeatedIssues() const { return m_repeatedIssues; }
    // Invoices of a branch whose content an earlier one of the branch had:
    // the same sale invoiced twice, under whichever folios.
    int contentDoubles() const;
    // Every issue request that reached the service, applied or not.
    int issueRequests() const { return m_issueRequests; }
    // Cancellations the provider took, by invoice id, oldest first.
    const QStringList& cancellations() const { return m_cancellations; }
    // The provider completes the cancellations it took.
    void completeCancellations();
    // An invoice issued from elsewhere (another computer of the branch),
    // under its own id when it has one.
    void issueElsewhere(Invoice invoice);
    // The provider's own state of an invoice changed (in its portal, say).
    void setStatus(const QString& id, const QString& status);

    // One-shot faults. Before applying: the next issue (or cancellation)
    // is answered with this and not applied; a held one is applied later by
    // applyHeld() or never. After applying: answered with this instead of
    // its confirmation.
    std::optional<FakeService::Reply> beforeIssue;
    std::optional<FakeService::Reply> afterIssue;
    std::optional<FakeService::Reply> beforeCancel;
    std::optional<FakeService::Reply> afterCancel;
    // Lasting faults asked on every issue, as the one-shot ones.
    std::function<std::optional<FakeService::Reply>()> eachBeforeIssue;
    std::function<std::optional<FakeService::Reply>()> eachAfterIssue;
    // Issues and cancellations held before they were applied: applied now,
    // as a service does that takes a request in after its client gave up.
    void applyHeld();
    // Or never: the held requests are dropped unapplied.
    void forgetHeld() { m_held.clear(); }
    int heldWrites() const { return int(m_held.size()); }

    // One-shot answer to the next read of one invoice in this format
    // ("json" for its record, "pdf", "xml"), in place of the provider's.
    std::map<QString, FakeService::Reply> nextDocument;
    // The bytes every PDF file carries.
    QByteArray pdf = FakeServiceOperations::samplePDF();

    // Runs after each configuration read is answered: what a test changes
    // there holds for the write that follows the read.
    std::function<void()> afterSettingsRead;

    // Dates the issues by this clock's day when set, else by the draft's.
    const ZeltoClock* clock = nullptr;

private:
    FakeService::Reply settings() const;
    FakeService::Reply preview(const FakeService::Request& request);
    FakeService::Reply issue(const FakeService::Request& request);
    FakeService::Reply list(const FakeService::Request& request);
    FakeService::Reply document(const FakeService::Request& request);
    FakeService::Reply cancel(const FakeService::Request& request);
    // Applies an issue; the refusal when it cannot be applied.
    std::optional<FakeService::Reply> apply(const FakeService::Request& request, Invoice& made);
    std::optional<FakeService::Reply> applyCancel(const FakeService::Request& request, QString& id);
    JsonValue row(const Invoice& invoice);
    JsonValue money(int64_t cents);

    FakeServiceOperations& m_operations;
    std::vector<Invoice> m_invoices;
    QStringList m_cancellations;
    QStringList m_cancelRequested;
    std::vector<FakeService::Request> m_held;
    // What each issued invoice holds, by its id: the draft without its
    // folio, its date and the totals the preview derived, keys sorted.
    // None for an invoice issued elsewhere.
    std::map<QString, QByteArray> m_contents;
    int m_repeatedIssues = 0;
    int m_issueRequests = 0;
    int m_serial = 0;
    bool m_moneyAsText = false;
};
