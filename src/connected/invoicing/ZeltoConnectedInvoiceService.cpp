/*
 * Runs the invoicing calls of one operator in one branch: it reads settings, categories, previews,
 * lists and documents, and it issues and cancels invoices. Reads go through response(), which
 * turns a failing status into an error. An issue or a cancellation goes through dispatch()
 * instead, which journals the write as pending before sending it. The row is released at once when
 * the reply settles the matter; otherwise it stays and blocks further writes until reconcile()
 * compares it with the provider's data. A preview has to come before an issue, because its draft
 * and total are what the issue is checked against.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceService.h"

#include <QCoreApplication>
#include <QLocale>

#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "platform/ZeltoSettings.h"

using Service = ZeltoConnectedInvoiceService;
using Journal = ZeltoConnectedInvoiceJournal;
using Error = ZeltoConnectedInvoiceError;
using namespace ZeltoConnectedInvoiceWire;

namespace {

[[noreturn]] void fail(Error::Case kind)
{
    throw Error::make(kind);
}

// A reply decoded by `read`; whatever does not decode is invalidResponse.
template <typename Read>
auto decoded(const QByteArray& body, Read read)
{
    try {
        return read(parsed(body));
    } catch (const Error&) {
        fail(Error::Case::invalidResponse);
    } catch (const JsonError&) {
        fail(Error::Case::invalidResponse);
    }
}

// No request of the write can still reach the provider.
bool settled(const ZeltoConnectedInvoiceJournal::Record& record, const QDateTime& now)
{
    // If the clock was set back after the row was written, the difference is negative and the
    // write counts as not settled, so it stays pending.
    return record.preparedAt.secsTo(now) >= std::chrono::seconds(ZeltoConnectedInvoiceService::kSettledAfter).count();
}

bool success(int64_t status)
{
    return status >= 200 && status <= 299;
}

// Control (Cc) and format (Cf) characters.
bool hasControl(const QString& text)
{
    // Working on whole code points lets characters beyond the basic plane be classified as
    // themselves and not as surrogate halves. The format category matters because characters such
    // as U+202E reorder the text around them without being visible.
    for (const uint c : text.toUcs4()) {
        const auto category = QChar::category(char32_t(c));
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

QString rawProvider(ZeltoConnectedInvoiceProvider provider)
{
    return ZeltoConnectedInvoiceProviders::rawValue(provider);
}

// The folio the service names in its reply identity: a text "id", or an
// integer one in decimal.
std::optional<QString> rawIdentity(const JsonValue& raw)
{
    const JsonValue* id = object(raw).find("id");
    if (!id)
        return std::nullopt;
    if (id->isString())
        return id->toQString();
    if (id->isNumber() && id->isIntegerLiteral()) {
        // An integer without an exact 64-bit value gives no identity, rather than a rounded one
        // that would name another document.
        if (const auto whole = id->exactInteger())
            return QString::number(*whole);
    }
    return std::nullopt;
}

}  // namespace

// The transport and the clock are kept as pointers, so both must outlive the service and any of
// its coroutines still suspended.
Service::ZeltoConnectedInvoiceService(ZeltoConnectedScope scope, QString userID, QString userName,
                                      ZeltoConnectedInvoiceTransport& transport, QTimeZone timeZone,
                                      JournalOpener openJournal, const ZeltoClock& clock, QString role)
    : m_scope(std::move(scope)),
      m_userID(std::move(userID)),
      m_userName(std::move(userName)),
      m_transport(&transport),
      m_timeZone(std::move(timeZone)),
      m_openJournal(std::move(openJournal)),
      m_clock(&clock),
      m_role(std::move(role))
{
}

bool Service::administers(const QString& role)
{
    return ZeltoConnectedRole::isAdministrator(role);
}

Service::JournalOpener Service::application()
{
    // Hands back a way to open the journal, not a journal. The testing flag is therefore read at
    // each opening, and the check of instance() covers a call made before the application object
    // exists.
    return [] {
        const bool uiTesting = QCoreApplication::instance() && ZeltoSettings::isUITesting(QCoreApplication::arguments());
        return Journal::application(uiTesting);
    };
}

QString Service::dateKey(const QDateTime& moment, const QTimeZone& zone)
{
    // The zone decides the day: 2025-01-01 03:00 UTC is "2024-12-31" at UTC-6. The C locale keeps
    // the digits ASCII, as the range check in the list request demands, and makes the text
    // comparable with recorded dates.
    return QLocale::c().toString(moment.toTimeZone(zone).date(), QStringLiteral("yyyy-MM-dd"));
}

Journal Service::journal() const
{
    // The opener is supplied from outside and may throw anything. Its own Errors pass unchanged;
    // the rest becomes `storage`, so callers handle a single error type.
    try {
        return m_openJournal();
    } catch (const Error&) {
        throw;
    } catch (...) {
        fail(Error::Case::storage);
    }
}

Error Service::decodedRejection(const QByteArray& body, int64_t status)
{
    // The service's own message is shown just for these three statuses, and only if it is present,
    // at most 250 UTF-16 units long and free of control characters. Otherwise, as with any 500,
    // the caller gets the bare status.
    if (status == 400 || status == 409 || status == 422) {
        if (const auto refused = rejection(body); refused && refused->error) {
            const QString& message = *refused->error;
            if (!message.isEmpty() && message.size() <= 250 && !hasControl(message))
                return Error::invalidInput(message);
        }
    }
    return Error::rejected(status);
}

// Serves the calls that leave no journal row. issue() and cancel() must not send through it, since
// it turns a failing status into an exception before they could decide what happens to their row.
QCoro::Task<QByteArray> Service::response(ZeltoConnectedInvoiceRequest request, ZeltoCancelToken cancel) const
{
    const ZeltoConnectedResponse reply = co_await m_transport->invoiceRequest(std::move(request), m_scope, cancel);
    // A reply that arrives after cancellation is dropped. That is acceptable here because no
    // pending row hangs on it; dispatch() deliberately has no such check after its await.
    cancel.throwIfCancelled();
    if (!success(reply.status))
        throw decodedRejection(reply.body, reply.status);
    co_return reply.body;
}

QCoro::Task<ZeltoConnectedInvoiceSettings> Service::settings(ZeltoCancelToken cancel) const
{
    const QByteArray body = co_await response(ZeltoConnectedInvoiceRequest::settings(), cancel);
    co_return decoded(body, [](const JsonValue& json) { return ZeltoConnectedInvoiceSettings::fromJson(required(json, "data")); });
}

QCoro::Task<std::vector<ZeltoConnectedInvoiceCategory>> Service::categories(ZeltoCancelToken cancel) const
{
    const QByteArray body = co_await response(ZeltoConnectedInvoiceRequest::taxCategories(), cancel);
    co_return decoded(body, [](const JsonValue& json) {
        std::vector<ZeltoConnectedInvoiceCategory> rows;
        // One row that does not decode refuses the whole reply, so the caller does not receive a
        // shortened list of categories.
        for (const JsonValue& row : requiredArray(json, "data"))
            rows.push_back(ZeltoConnectedInvoiceCategory::fromJson(row));
        return rows;
    });
}

// The draft is taken by value, because the coroutine frame has to own it while the request is
// under way. That same copy ends up in the preview and is what issue() later compares against.
QCoro::Task<ZeltoConnectedInvoicePreview> Service::preview(ZeltoConnectedInvoiceDraft draft, ZeltoCancelToken cancel) const
{
    draft.validate();
    const QByteArray body = writeJsonBytes(JsonValue::Object{{"invoice", draft.toJson()}});
    const QByteArray reply = co_await response(ZeltoConnectedInvoiceRequest::preview(body), cancel);
    co_return ZeltoConnectedInvoicePreview::fromResponse(reply, draft);
}

QCoro::Task<std::vector<ZeltoConnectedInvoiceSummary>> Service::list(ZeltoConnectedInvoiceProvider provider, QString from,
                                                                     QString to, QString search,
                                                                     ZeltoCancelToken cancel) const
{
    // The range is checked while the request is built, so a bad one throws before anything is
    // sent.
    auto request = ZeltoConnectedInvoiceRequest::list(provider, from, to, search);
    const QByteArray body = co_await response(std::move(request), cancel);
    co_return listed(body, provider);
}

QCoro::Task<ZeltoConnectedInvoiceSummary> Service::detail(QString id, ZeltoConnectedInvoiceProvider provider,
                                                          ZeltoCancelToken cancel) const
{
    auto request = ZeltoConnectedInvoiceRequest::document(id, provider, ZeltoConnectedInvoiceFormat::json);
    const QByteArray body = co_await response(std::move(request), cancel);
    co_return decoded(body, [&](const JsonValue& json) {
        const JsonValue& data = object(required(json, "data"));
        auto invoice = ZeltoConnectedInvoiceSummary::fromJson(required(data, "invoice"));
        // The reply must name the provider and the document that were asked for. cancel() and
        // reconcile() act on this answer, and another invoice's status would settle the wrong
        // write.
        if (requiredProvider(data, "provider") != provider || !invoice.matchesDocument(id))
            refuse();
        return invoice;
    });
}

QCoro::Task<ZeltoConnectedInvoiceFile> Service::file(ZeltoConnectedInvoiceSummary invoice,
                                                     ZeltoConnectedInvoiceProvider provider,
                                                     ZeltoConnectedInvoiceFormat format, ZeltoCancelToken cancel) const
{
    const QString id = identity(invoice);
    auto request = ZeltoConnectedInvoiceRequest::document(id, provider, format);
    const QByteArray body = co_await response(std::move(request), cancel);
    co_return ZeltoConnectedInvoiceFile::fromResponse(body, invoice, id, provider, format);
}

// file() and cancel() call this before their first request, so an invoice without a document id
// fails with nothing sent and nothing journaled.
QString Service::identity(const ZeltoConnectedInvoiceSummary& invoice)
{
    const auto id = invoice.documentID();
    if (!id)
        throw Error::invalidInput(QStringLiteral("La factura carece de un identificador confirmado."));
    return *id;
}

JsonValue Service::connection(ZeltoConnectedInvoiceProvider provider, bool sandbox, const Credentials& credentials)
{
    QStringList allowed;
    // The manual provider has no credential fields and so no connection to describe;
    // testConnection() and configure() both stop here for it.
    if (provider == ZeltoConnectedInvoiceProvider::manual)
        fail(Error::Case::invalidResponse);
    if (provider == ZeltoConnectedInvoiceProvider::facturama)
        allowed = {QStringLiteral("username"), QStringLiteral("password")};
    else
        allowed = {QStringLiteral("token")};
    JsonValue::Object members{{"sandbox", sandbox}};
    for (const auto& [key, value] : credentials) {
        // A key belonging to another provider is refused, not skipped: "token" given for facturama
        // fails the whole call. The length limit counts UTF-16 units.
        if (!allowed.contains(key) || value.size() > 2048)
            throw Error::invalidInput(QStringLiteral("Revisa los campos de conexión del proveedor."));
        // An empty field keeps what the service already holds.
        if (!value.isEmpty())
            members.emplace_back(key.toStdString(), value);
    }
    return JsonValue(std::move(members));
}

QCoro::Task<void> Service::testConnection(ZeltoConnectedInvoiceProvider provider, bool sandbox, Credentials credentials,
                                          ZeltoCancelToken cancel) const
{
    const JsonValue body = JsonValue::Object{{"providerId", rawProvider(provider)},
                                             {"credentials", connection(provider, sandbox, credentials)}};
    const QByteArray reply = co_await response(ZeltoConnectedInvoiceRequest::testConnection(writeJsonBytes(body)), cancel);
    // An "ok" is not enough; the reply must also name the provider that was tested, otherwise the
    // result would be credited to the wrong one.
    const bool confirmed = decoded(reply, [provider](const JsonValue& json) {
        return requiredBool(json, "ok") && requiredProvider(json, "provider") == provider;
    });
    if (!confirmed)
        fail(Error::Case::invalidResponse);
}

QCoro::Task<void> Service::configure(ZeltoConnectedInvoiceProvider provider, bool sandbox, Credentials credentials,
                                     ZeltoCancelToken cancel) const
{
    // No change of provider while a fiscal write of the branch is open here.
    if (journal().current(m_scope, m_userID))
        fail(Error::Case::pending);
    // Only the chosen provider's connection is included in the body.
    JsonValue connections = JsonValue::Object{{rawProvider(provider).toStdString(), connection(provider, sandbox, credentials)}};
    const JsonValue body = JsonValue::Object{{"activeProvider", rawProvider(provider)}, {"connections", connections}};
    const QByteArray reply = co_await response(ZeltoConnectedInvoiceRequest::updateSettings(writeJsonBytes(body)), cancel);
    // The configuration in the reply is compared with the one requested, so a success status that
    // leaves another provider or mode active is reported as a failure.
    const auto configuration = decoded(reply, [](const JsonValue& json) {
        return ZeltoConnectedInvoiceSettings::Configuration::fromJson(required(json, "data"));
    });
    if (configuration.activeProvider != provider || configuration.sandbox(provider) != sandbox)
        fail(Error::Case::invalidResponse);
}

QCoro::Task<void> Service::requireConfigured(ZeltoConnectedInvoiceProvider provider, bool sandbox,
                                             ZeltoCancelToken cancel) const
{
    // Settings are fetched anew because another computer may have changed them since the operator
    // last saw them. Both callers do this before dispatch(), so a mismatch leaves no pending row
    // behind.
    const auto current = co_await settings(cancel);
    if (current.config.activeProvider != provider || current.sandbox(provider) != sandbox)
        fail(Error::Case::providerChanged);
}

Journal::Record Service::newRecord(ZeltoConnectedInvoiceProvider provider, bool sandbox) const
{
    // The caller still has to set reference and operation. Until then the operation is a
    // value-initialised Issue with a zero total, not an empty state. preparedAt starts the waiting
    // time that settled() measures.
    Journal::Record record;
    record.id = QUuid::createUuid();
    record.actor = m_userID;
    record.actorName = m_userName;
    record.provider = provider;
    record.sandbox = sandbox;
    record.preparedAt = m_clock->now();
    return record;
}

QCoro::Task<ZeltoConnectedResponse> Service::dispatch(ZeltoConnectedInvoiceRequest request, Journal::Record record,
                                                      Journal journal, ZeltoCancelToken cancel) const
{
    // The last moment the write can be given up cleanly. From here on a
    // cancelled task leaves its row pending for reconcile, since its request
    // may have left; a reply the transport did hand back is acted on.
    cancel.throwIfCancelled();
    // The row is committed before the request starts. If prepare() throws, nothing is sent; if the
    // process dies afterwards, the row remains to show that a write may have gone out.
    journal.prepare(record, m_scope);
    std::exception_ptr neverLeft;
    try {
        // Any reply, a failing status included, is returned with the row still pending. The caller
        // has to read it and decide on the release.
        co_return co_await m_transport->invoiceRequest(std::move(request), m_scope, std::move(cancel));
    } catch (const ZeltoConnectedSaleError& error) {
        // For every other kind the request may have arrived, so the error goes on and the row
        // stays pending.
        if (error.kind() != ZeltoConnectedSaleError::Case::notSent)
            throw;
        neverLeft = std::current_exception();
    } catch (const ZeltoConnectedError& error) {
        if (!error.nothingSent())
            throw;
        neverLeft = std::current_exception();
    }
    // Nothing of the request left: the write certainly did not happen.
    journal.release(record, m_scope, false);
    // The original error reaches the caller once the row is gone. Should the release itself fail,
    // its `storage` error is thrown instead and this line is not reached.
    std::rethrow_exception(neverLeft);
}

QCoro::Task<void> Service::issue(ZeltoConnectedInvoiceDraft draft, ZeltoConnectedInvoicePreview preview,
                                 ZeltoConnectedInvoiceProvider provider, bool sandbox, ZeltoCancelToken cancel) const
{
    draft.validate();
    // The whole draft is compared, so changing any compared field after pricing calls for a new
    // preview, even if the total would come out the same.
    if (!(preview.draft == draft))
        throw Error::invalidInput(QStringLiteral("Los datos cambiaron. Calcula el total fiscal antes de emitir."));
    if (provider == ZeltoConnectedInvoiceProvider::manual)
        fail(Error::Case::providerChanged);
    const Journal fiscal = journal();
    // An early answer that spares the requests below. It reserves nothing: another process may
    // still take the branch before dispatch(), and there the insert in prepare() decides.
    if (fiscal.current(m_scope, m_userID))
        fail(Error::Case::pending);
    co_await requireConfigured(provider, sandbox, cancel);

    JsonValue invoice = draft.toJson();
    // The lambda returns a copy of the object, since the parsed document exists only for the
    // duration of decoded().
    const JsonValue snapshot = decoded(preview.snapshot, [](const JsonValue& json) { return object(json); });
    invoice.append("expectedTotalCents", preview.total);
    invoice.append("expectedTaxSnapshot", snapshot);
    const JsonValue body = JsonValue::Object{
        {"invoice", invoice}, {"providerId", rawProvider(provider)}, {"providerSandbox", sandbox}};

    Journal::Record record = newRecord(provider, sandbox);
    record.reference = draft.folio;
    // These are the facts matchesIssued() will look for if the reply is lost. The date is cut to
    // its first ten characters, so "2025-03-07T12:00:00" becomes "2025-03-07", which
    // reconcileIssue() uses as the first day to list.
    record.operation = Journal::Record::Issue{draft.serie.value_or(QString()), draft.invoiceDate.left(10),
                                              zeltoInvoiceRFCFingerprint(draft.customer.rfc), preview.total};
    const ZeltoConnectedResponse reply =
        co_await dispatch(ZeltoConnectedInvoiceRequest::issue(writeJsonBytes(body)), record, fiscal, cancel);

    if (!success(reply.status)) {
        // Only the service's own word that nothing was issued frees the folio.
        const auto refused = rejection(reply.body);
        // A body that rejection() cannot read leaves the row pending despite the failing status,
        // because the invoice may exist all the same. reconcile() then has to find out.
        if (refused && refused->issuanceUncertain == false)
            fiscal.release(record, m_scope, false);
        throw decodedRejection(reply.body, reply.status);
    }
    bool issued = false;
    try {
        issued = decoded(reply.body, [&](const JsonValue& json) {
            const JsonValue& data = object(required(json, "data"));
            const JsonValue& statusText = required(data, "status");
            if (!statusText.isString())
                refuse();
            const auto status = ZeltoConnectedInvoiceSummary::statusFromRaw(statusText.string());
            const auto folio = optionalText(data, "folio");
            const auto uuid = optionalText(data, "uuid");
            std::optional<QString> raw;
            if (const JsonValue* member = data.find("raw"); member && !member->isNull())
                raw = rawIdentity(*member);
            // A success status alone does not prove the issue. Provider and status must fit, a
            // folio may be missing but not differ, and there must be a valid uuid or a usable raw
            // id. For draft "100", a reply with a uuid and no folio passes, while one naming folio
            // "101" does not.
            return requiredProvider(json, "provider") == provider && ZeltoConnectedInvoiceSummary::allowsCancellation(status)
                && (!folio || *folio == draft.folio)
                && ((uuid && isUUID(*uuid)) || (raw && ZeltoConnectedInvoiceRequest::isValidDocumentID(*raw)));
        });
    } catch (const Error&) {
        // A success reply that cannot be decoded is an open outcome, so it ends as
        // resultUnconfirmed with the row still pending.
        issued = false;
    }
    if (!issued)
        fail(Error::Case::resultUnconfirmed);
    // Keeps the row as the folio's mark and frees the branch. It comes last because it cannot be
    // taken back through the journal.
    fiscal.release(record, m_scope, true);
}

QCoro::Task<void> Service::cancel(ZeltoConnectedInvoiceSummary invoice, ZeltoConnectedInvoiceCancellation reason,
                                  ZeltoConnectedInvoiceProvider provider, bool sandbox, ZeltoCancelToken cancel) const
{
    if (provider == ZeltoConnectedInvoiceProvider::manual || !ZeltoConnectedInvoiceSummary::allowsCancellation(invoice.status))
        fail(Error::Case::invalidResponse);
    const QString id = identity(invoice);
    const Journal fiscal = journal();
    if (fiscal.current(m_scope, m_userID))
        fail(Error::Case::pending);
    co_await requireConfigured(provider, sandbox, cancel);
    // The invoice is read again and compared with the one the operator chose. If its status,
    // total, currency or folio has moved on, the call stops before anything is journaled.
    const auto fresh = co_await detail(id, provider, cancel);
    if (!ZeltoConnectedInvoiceSummary::allowsCancellation(fresh.status) || fresh.totalCents != invoice.totalCents
        || fresh.currency != invoice.currency || fresh.displayFolio() != invoice.displayFolio())
        fail(Error::Case::invalidResponse);

    JsonValue::Object members{{"reasonCode", reason.reasonCode},
                              {"providerId", rawProvider(provider)},
                              {"providerSandbox", sandbox}};
    if (reason.substitutionUuid)
        members.emplace_back("substitutionUuid", *reason.substitutionUuid);
    // Building the request checks the document id. Doing it before dispatch() means a refused id
    // throws without leaving a pending row.
    auto request = ZeltoConnectedInvoiceRequest::cancel(id, provider, writeJsonBytes(JsonValue(std::move(members))));

    Journal::Record record = newRecord(provider, sandbox);
    record.reference = invoice.displayFolio();
    // The document id is kept because reconcile() fetches exactly this invoice to see whether it
    // was cancelled.
    record.operation = Journal::Record::Cancel{id};
    const ZeltoConnectedResponse reply = co_await dispatch(std::move(request), record, fiscal, cancel);

    if (!success(reply.status)) {
        const auto refused = rejection(reply.body);
        // This code alone frees the branch. Any other refusal leaves the cancellation pending,
        // whatever its status or message says.
        if (refused && refused->code == QStringLiteral("INVOICE_CANCEL_REJECTED"))
            fiscal.release(record, m_scope, false);
        throw decodedRejection(reply.body, reply.status);
    }
    // The row stays pending whether or not the reply says ok; the flag decides just whether the
    // caller gets an error. A later reconcile() is needed in both cases before the branch can
    // write again.
    bool acknowledged = false;
    try {
        acknowledged = decoded(reply.body, [](const JsonValue& json) { return requiredBool(json, "ok"); });
    } catch (const Error&) {
        acknowledged = false;
    }
    // Taken is not done: the row waits for the provider to show it cancelled.
    if (!acknowledged)
        fail(Error::Case::resultUnconfirmed);
}

std::optional<Journal::Record> Service::pending() const
{
    // Uses the same rule as reconcile(), so what is reported as pending is also what this user may
    // settle.
    return settleable(journal());
}

std::optional<Journal::Record> Service::settleable(const Journal& fiscal) const
{
    // An administrator gets the branch's pending write whoever started it. For anyone else
    // current() throws anotherOperator when the write is not their own.
    if (administers(m_role))
        return fiscal.branchPending(m_scope);
    return fiscal.current(m_scope, m_userID);
}

std::optional<Journal::Settler> Service::settler(const Journal::Record& record) const
{
    // Operators who settle their own write leave no settlement trace; the trace exists for writes
    // ended by another person.
    if (record.actor == m_userID)
        return std::nullopt;
    return Journal::Settler{m_userID, m_userName, m_clock->now()};
}

// A normal return means that nothing was pending or that the write did take effect. notIssued and
// notCancelled mean that it did not, and the branch is free again. resultUnconfirmed leaves the
// row in place for another attempt.
QCoro::Task<void> Service::reconcile(ZeltoCancelToken cancel) const
{
    const Journal fiscal = journal();
    const auto record = settleable(fiscal);
    if (!record)
        co_return;
    const auto current = co_await settings(cancel);
    // The mode is checked for the record's own provider, not for the active one. Looking in the
    // other mode could miss the invoice and pass its absence off as proof that it was never made.
    if (current.sandbox(record->provider) != record->sandbox)
        fail(Error::Case::providerChanged);
    if (const auto* cancelled = std::get_if<Journal::Record::Cancel>(&record->operation)) {
        const auto invoice = co_await detail(cancelled->invoiceID, record->provider, cancel);
        if (invoice.status == ZeltoConnectedInvoiceSummary::Status::cancelled) {
            // The false refers to issuing: a finished cancellation has no folio of its own to
            // guard, so its row is deleted.
            fiscal.release(*record, m_scope, false, settler(*record));
            co_return;
        }
        // Still standing long after the request could arrive: the branch is
        // freed, as asking again cannot cancel anything twice.
        const QDateTime now = m_clock->now();
        if (ZeltoConnectedInvoiceSummary::allowsCancellation(invoice.status) && settled(*record, now)) {
            // The same error supplies the stored reason and is thrown once the release has
            // succeeded, so the trace and the message to the operator agree.
            const Error notCancelled = Error::make(Error::Case::notCancelled);
            fiscal.releaseUnissued(*record, m_scope, notCancelled.description(), now, settler(*record));
            throw notCancelled;
        }
        fail(Error::Case::resultUnconfirmed);
    }
    co_await reconcileIssue(*record, fiscal, cancel);
}

// Requires a record that holds an issue; reconcile() has already dealt with cancellations. The
// record is a parameter by value, which keeps the reference taken below valid across the await.
QCoro::Task<void> Service::reconcileIssue(Journal::Record record, Journal fiscal, ZeltoCancelToken cancel) const
{
    const Journal::Record::Issue& made = *record.issue();
    // Read before the list is requested, so the write's age is judged from before the provider
    // looked. A write that grows old enough only while the reply is travelling is not taken as
    // absent.
    const QDateTime now = m_clock->now();
    const QString today = dateKey(now, m_timeZone);
    // An invoice may be dated after today, and the list request refuses a range that runs
    // backwards. Dated "2025-03-08" with today "2025-03-07", the range ends on the 8th; dated
    // earlier, it ends today.
    const QString end = made.date > today ? made.date : today;
    const auto invoices = co_await list(record.provider, made.date, end, record.reference, cancel);
    int matches = 0;
    bool folioListed = false;
    for (const auto& invoice : invoices) {
        matches += record.matchesIssued(invoice) ? 1 : 0;
        // Compares the folio alone, so an invoice under this folio with another total or customer
        // is noticed without being a match. It then blocks the release below.
        folioListed = folioListed || invoice.folio == record.reference;
    }
    // Exactly one match settles the issue. Two or more leave it open which one this write made, so
    // they fall through to resultUnconfirmed.
    if (matches == 1) {
        fiscal.release(record, m_scope, true, settler(record));
        co_return;
    }
    // Absent from the provider's list once no request of it can still
    // arrive: it was never made. An invoice under its folio that does not
    // match is no such proof, and neither is an early list.
    if (matches == 0 && !folioListed && settled(record, now)) {
        const Error notIssued = Error::make(Error::Case::notIssued);
        fiscal.releaseUnissued(record, m_scope, notIssued.description(), now, settler(record));
        throw notIssued;
    }
    fail(Error::Case::resultUnconfirmed);
}
