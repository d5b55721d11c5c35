/*
 * Drives a register's quotes: it lists, reads, edits, converts, sends, rejects and deletes them,
 * and turns a cart into a new one. An operation fixes the acting owner first, and after a wait
 * checks that the model still exists before touching its members; replies are parsed against the
 * branch of m_scope. Creation runs prepare, then create, which claims a journal entry before the
 * request leaves, links the returned id and ends in finishLinked. When the outcome stays unknown
 * the entry remains pending, and recover or discard settles it. The selected quote, pending
 * creation and message live in m_state, whose setters emit changed().
 */
#include "connected/quotes/ZeltoConnectedQuotesModel.h"

#include <algorithm>
#include <set>

#include <QPointer>

#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/sale/wire/ZeltoConnectedOrderDocumentRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"

using Model = ZeltoConnectedQuotesModel;
namespace Wire = ZeltoConnectedQuoteWire;
using Line = ZeltoConnectedQuoteLine;

namespace {

const QString kSaved = QStringLiteral("Cotización guardada en Quembino.");
// Used where a creation may have reached the service without a usable answer. The journal entry
// stays pending in those cases, which blocks a new creation until recover or discard settles it.
const QString kUncertain = QStringLiteral("Quembino no confirmó la creación. Busca y vincula la cotización antes de volver a crear.");
// Together with kOtherProducts and kUnverifiedProducts this text also acts as an identity: discard
// compares a refusal's message with these three to decide whether to try the next candidate. A
// refusal thrown with another text would end the search.
const QString kOtherPreparation =
    QStringLiteral("La cotización seleccionada pertenece a otra preparación. Revisa cliente, artículos e importes.");
const QString kOtherProducts = QStringLiteral("Los productos vinculados de la cotización son distintos.");
const QString kNotEditable = QStringLiteral("Solo se puede editar una cotización en borrador con importes confirmados.");
// Serves twice in discard: as the reason stored in the journal's discarded list and as the message
// shown.
const QString kNotKept = QStringLiteral("Quembino no guardó esa cotización; puedes crearla de nuevo.");
const QString kUnverifiedProducts = QStringLiteral("No se pudieron verificar los productos vinculados de la cotización.");
const QString kTooRecent = QStringLiteral("Espera dos minutos desde la solicitud antes de descartarla.");

// The model went away while the service answered: nothing of it may be
// touched any more, and nobody is left to tell.
void alive(const QPointer<Model>& self)
{
    if (!self)
        throw ZeltoCancelled();
}

// Marked noreturn because callers rely on it to end the path, reading optionals and fronts right
// after their checks.
[[noreturn]] void refuse(const QString& message)
{
    throw ZeltoError::invalid(message);
}

// Limits on titles and notes count UTF-8 bytes, not characters: a title of 125 "ñ" already
// measures 250.
qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// No validity is acceptable; a given one must equal its own canonical day exactly. Later steps
// depend on this, since they compare the canonical day of a stored quote directly with the
// requested text.
bool canonical(const std::optional<QString>& validity)
{
    return !validity || Wire::canonicalDay(*validity) == *validity;
}

std::optional<QString> dayOf(const std::optional<QString>& validity)
{
    return validity ? Wire::canonicalDay(*validity) : std::nullopt;
}

// Both prepare and create build lines through this function, so comparing the results tells
// whether the cart changed between the two, including the order of its items.
std::vector<Line> quoteLines(const std::vector<ZeltoConnectedQuoteItem>& cart)
{
    std::vector<Line> lines;
    for (const ZeltoConnectedQuoteItem& item : cart)
        lines.push_back(item.wire());
    return lines;
}

// This is the one transport failure that proves the request never left, so create may drop its
// claim on it.
bool isNotSent(const ZeltoConnectedSaleError& error)
{
    return error.kind() == ZeltoConnectedSaleError::Case::notSent;
}

// Statuses after which create abandons its journal entry, because the service turned the request
// down. A status such as 500 or 408 is not among them: the quote may exist, so the entry is not
// abandoned.
bool definitiveRefusal(int64_t status)
{
    return status == 400 || status == 401 || status == 403 || status == 404 || status == 409 || status == 422;
}

// The longest beginning of `title` the list's search takes (240 bytes).
QString searchable(const QString& title)
{
    QString text = title;
    // Titles may have up to 250 bytes, so those between 241 and 250 need cutting. Whole UTF-16
    // units are removed until the text fits: 125 "ñ" (250 bytes) become 120 (240 bytes).
    while (utf8Size(text) > 240)
        text.chop(1);
    return text.trimmed();
}

}  // namespace

// The transport and clock are kept as plain pointers and must outlive the model. The journal is a
// factory called whenever one is needed, and the document check may be null.
Model::ZeltoConnectedQuotesModel(ZeltoConnectedScope scope, ZeltoConnectedQuotesTransport& transport,
                                 std::function<Journal()> journal, const ZeltoClock& clock,
                                 std::shared_ptr<ZeltoConnectedDocumentCheck> documents, QObject* parent)
    : QObject(parent),
      m_scope(std::move(scope)),
      m_transport(&transport),
      m_journal(std::move(journal)),
      m_clock(&clock),
      m_documents(std::move(documents))
{
}

// Emits even when the same record is set again, unlike setPending and setMessage, which stay
// silent without a change.
void Model::setSelected(std::optional<Record> record)
{
    m_state.selected = std::move(record);
    Q_EMIT changed();
}

void Model::clearMessage()
{
    setMessage(std::nullopt);
}

void Model::setPending(std::optional<Creation> pending)
{
    if (pending == m_state.pending)
        return;
    m_state.pending = std::move(pending);
    Q_EMIT changed();
}

void Model::setMessage(std::optional<QString> message)
{
    if (message == m_state.message)
        return;
    m_state.message = std::move(message);
    Q_EMIT changed();
}

// The tax category is normalised here for the fiscal calculation, so " IVA " and "iva" are priced
// alike.
ZeltoConnectedSaleItem Model::saleItem(const ZeltoConnectedQuoteItem& item)
{
    return {item.id,   item.sku, item.name, item.unitPriceCents, item.quantity, item.taxCategory.trimmed().toLower(),
            item.discountCents, std::nullopt};
}

ZeltoConnectedOwner Model::owner() const
{
    return m_transport->saleOwner(m_scope);
}

// Asks the transport for the current owner again and compares it with the one captured when the
// operation began. If the session moved to another owner during a wait, the reply is not used for
// the new one.
void Model::confirm(const ZeltoConnectedOwner& owner) const
{
    if (m_transport->saleOwner(m_scope) != owner)
        throw ZeltoConnectedError::scopeChanged();
}

// Loads the pending entry from disk into the state without asking the service, so an unfinished
// creation shows up again after a restart.
QCoro::Task<> Model::restoreCreation()
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    std::optional<Creation> pending = co_await m_journal().pending(acting);
    alive(self);
    setPending(std::move(pending));
}

// The journal decides whether the cart produced a quote; the service only adds folio and order.
// With the id known and a status 500 on the read, the result still carries the id, with the other
// fields empty.
QCoro::Task<std::optional<ZeltoConnectedDraftQuote>> Model::draftQuote(QUuid cartID)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const std::optional<QString> id = co_await m_journal().completed(cartID, acting);
    alive(self);
    if (!id)
        co_return std::nullopt;
    ZeltoConnectedDraftQuote quoted{*id, std::nullopt, std::nullopt, std::nullopt};
    std::optional<Record> record;
    try {
        record = co_await detail(*id, acting);
    } catch (const ZeltoConnectedError& error) {
        // A quote deleted since holds nothing of the order any more.
        if (error.kind() == ZeltoConnectedError::Case::status && error.code() == 404)
            co_return std::nullopt;
        // A changed scope or account must get out: the id was read for the earlier owner. Other
        // connection errors leave this handler and fall through to the answer holding only the id.
        if (error.kind() == ZeltoConnectedError::Case::scopeChanged || error.kind() == ZeltoConnectedError::Case::accountChanged)
            throw;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception&) {
        // Unreadable now: the order still names the quote it produced.
    }
    alive(self);
    // Without a record the optional fields stay empty. A blank folio counts as none, so the caller
    // never receives an empty text as a folio.
    if (record) {
        if (record->folio && !record->folio->trimmed().isEmpty())
            quoted.quoteFolio = record->folio;
        if (record->linkedOrder) {
            quoted.orderID = record->linkedOrder->documentId;
            quoted.orderFolio = record->linkedOrder->number;
        }
    }
    co_return quoted;
}

QCoro::Task<ZeltoConnectedQuotePage> Model::list(QString query, std::optional<QDateTime> day, int64_t page,
                                                 std::optional<QString> timeZone)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const QByteArray reply = co_await m_transport->quoteRead(ZeltoConnectedQuoteRead::list(query, day, page, timeZone), acting);
    alive(self);
    confirm(acting);
    co_return Wire::listPage(reply, page, m_scope.branchID);
}

// Takes the owner instead of asking for it, so an operation of several steps keeps the one it
// started with. The confirm after the read makes each such step fail once the owner has changed.
QCoro::Task<Model::Record> Model::detail(QString id, ZeltoConnectedOwner owner)
{
    const QPointer<Model> self(this);
    const QByteArray reply = co_await m_transport->quoteRead(ZeltoConnectedQuoteRead::detail(id), owner);
    alive(self);
    confirm(owner);
    co_return Wire::detail(reply, id, m_scope.branchID);
}

QCoro::Task<Model::Record> Model::detail(QString id)
{
    co_return co_await detail(std::move(id), owner());
}

QCoro::Task<ZeltoConnectedDocument> Model::document(QString id)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const QByteArray reply = co_await m_transport->quoteRead(ZeltoConnectedQuoteRead::document(id), acting);
    alive(self);
    confirm(acting);
    const auto [pdf, fileName, title] = Wire::document(reply);
    // Without a check the document is built straight from the parsed reply.
    if (!m_documents)
        co_return ZeltoConnectedDocument(pdf, fileName, title);
    // The copy of the shared pointer lives in the coroutine, so the check referred to during the
    // wait survives even if the model is destroyed meanwhile.
    std::shared_ptr<ZeltoConnectedDocumentCheck> check = m_documents;
    co_return co_await ZeltoConnectedDocument::received(pdf, fileName, title, *check);
}

// Reads the quote's lines again with their linked products, which update must send back and link
// must compare. They are accepted only when they agree with the lines of the record already read.
QCoro::Task<std::vector<Line>> Model::storedLines(Record record, ZeltoConnectedOwner owner)
{
    const QPointer<Model> self(this);
    const QByteArray reply = co_await m_transport->quoteRead(ZeltoConnectedQuoteRead::products(record.id), owner);
    alive(self);
    confirm(owner);
    const ZeltoConnectedQuotePage page = Wire::page(reply);
    const auto refused = [] { refuse(kUnverifiedProducts); };
    // Exactly one record is required before front() is read; none or several proves nothing about
    // this quote.
    if (page.data.size() != 1)
        refused();
    const Record& stored = page.data.front();
    if (stored.id != record.id || !stored.branch || stored.branch->documentId != m_scope.branchID || !stored.lines
        || !record.lines)
        refused();
    // A line lacking the product field differs from one whose product is empty: the first leaves
    // the link unknown, and writing it back could lose it. The fiscal comparison catches lines
    // that changed between the two reads.
    if (!std::all_of(stored.lines->begin(), stored.lines->end(), [](const Line& line) { return line.hasProductField; })
        || !fiscallyEqual(*stored.lines, *record.lines))
        refused();
    co_return *stored.lines;
}

// Shared by update and finishLinked. The lines are sent along with the new title, day and notes,
// and the answer must show all of these and an unchanged total before it is accepted.
QCoro::Task<Model::Record> Model::sendUpdate(Record record, std::vector<Line> lines, QString title,
                                             std::optional<QString> day, QString notes, ZeltoConnectedOwner owner)
{
    const QPointer<Model> self(this);
    // The total is dereferenced below as the expected amount, so a record without one has to be
    // refused here, along with linked, non-draft and empty quotes.
    if (record.linkedOrder || record.status != QLatin1String("draft") || lines.empty() || !record.total)
        refuse(kNotEditable);
    JsonValue::Array written;
    for (const Line& line : lines)
        written.push_back(toJson(line));
    // The total last read travels as the expected one, tying the edit to the amounts the user saw.
    // An absent day is written as an explicit null rather than left out.
    JsonValue body(JsonValue::Object{{"title", title},
                                     {"lines", JsonValue(std::move(written))},
                                     {"notes", notes},
                                     {"valid_until", day ? JsonValue(*day) : JsonValue(nullptr)},
                                     {"expectedTotalCents", JsonValue(*record.total)}});
    if (record.fiscalHash)
        body.append("expectedQuoteHash", *record.fiscalHash);
    const ZeltoConnectedResponse reply =
        co_await m_transport->quoteWrite(ZeltoConnectedQuoteWrite::update(record.id), writeJsonBytes(body), owner);
    alive(self);
    confirm(owner);
    const Record updated = Wire::detail(Wire::success(reply.body, reply.status), record.id, m_scope.branchID);
    // Absent notes count as empty ones, so clearing the notes is accepted whether the service
    // answers with null or "". A mismatch throws after the write was sent, so the selection keeps
    // its earlier record.
    if (updated.title != title || updated.total != record.total || updated.notes.value_or(QString()) != notes
        || dayOf(updated.validity) != day)
        throw ZeltoConnectedError::invalidResponse();
    co_return updated;
}

QCoro::Task<> Model::update(QString id, QString title, std::optional<QString> validity, QString notes)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const Record record = co_await detail(id, acting);
    alive(self);
    const QString trimmedTitle = title.trimmed();
    const QString trimmedNotes = notes.trimmed();
    // The validity must already be canonical, because it is passed to sendUpdate untouched and
    // compared there with the day in the answer.
    if (trimmedTitle.isEmpty() || utf8Size(trimmedTitle) > 250 || utf8Size(trimmedNotes) > 4000 || !canonical(validity))
        refuse(QStringLiteral("Revisa el título, la vigencia y las notas."));
    std::vector<Line> lines = co_await storedLines(record, acting);
    alive(self);
    Record updated = co_await sendUpdate(record, std::move(lines), trimmedTitle, validity, trimmedNotes, acting);
    alive(self);
    setSelected(std::move(updated));
    setMessage(QStringLiteral("Cotización actualizada."));
}

QCoro::Task<ZeltoConnectedQuoteLinkedOrder> Model::convert(QString id, std::optional<QString> timeZone)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const Record record = co_await detail(id, acting);
    alive(self);
    // A quote already converted returns its existing order without a write, so repeating the
    // action after a lost answer does not ask for a second order.
    if (record.linkedOrder) {
        setSelected(record);
        co_return *record.linkedOrder;
    }
    if (!record.allowsConversion(timeZone, m_clock->now()))
        refuse(QStringLiteral("Esta cotización no se puede convertir."));
    const ZeltoConnectedResponse reply = co_await m_transport->quoteWrite(ZeltoConnectedQuoteWrite::convert(id), std::nullopt, acting);
    alive(self);
    const ZeltoConnectedQuoteLinkedOrder made = Wire::linkedOrder(Wire::success(reply.body, reply.status));
    Record after = co_await detail(id, acting);
    alive(self);
    // The order must be visible in the quote itself, with the id and number just returned and the
    // quote's total. Otherwise the selection is left as it was and the user is asked to refresh.
    if (!after.linkedOrder || after.linkedOrder->documentId != made.documentId || after.linkedOrder->number != made.number
        || after.total != after.linkedOrder->total)
        refuse(QStringLiteral("El pedido todavía no aparece en la cotización. Actualiza el detalle antes de continuar."));
    const ZeltoConnectedQuoteLinkedOrder linked = *after.linkedOrder;
    setSelected(std::move(after));
    setMessage(QStringLiteral("Pedido %1 vinculado.").arg(linked.number));
    co_return linked;
}

QCoro::Task<> Model::remove(QString id)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const Record record = co_await detail(id, acting);
    alive(self);
    static const std::set<QString> deletable{"draft", "sent", "rejected", "expired"};
    // An accepted quote is not in the set, and a linked order bars deletion whatever the status.
    if (record.linkedOrder || !deletable.count(record.status))
        refuse(QStringLiteral("Esta cotización conserva su historial comercial."));
    const ZeltoConnectedResponse reply = co_await m_transport->quoteWrite(ZeltoConnectedQuoteWrite::remove(id), std::nullopt, acting);
    alive(self);
    Wire::requireDeleted(Wire::success(reply.body, reply.status));
    // The other writes are followed by a read that confirms the owner; a deleted quote cannot be
    // read again, so it is confirmed here before the selection is cleared.
    confirm(acting);
    setSelected(std::nullopt);
    setMessage(QStringLiteral("Cotización eliminada."));
}

QCoro::Task<> Model::reject(QString id)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const Record record = co_await detail(id, acting);
    alive(self);
    if (record.linkedOrder || (record.status != QLatin1String("draft") && record.status != QLatin1String("sent")))
        refuse(QStringLiteral("Esta cotización no se puede rechazar."));
    const ZeltoConnectedResponse reply = co_await m_transport->quoteWrite(ZeltoConnectedQuoteWrite::reject(id), std::nullopt, acting);
    alive(self);
    Wire::success(reply.body, reply.status);
    Record after = co_await detail(id, acting);
    alive(self);
    // The write's own answer is not enough: the quote is read again and must be rejected and still
    // without an order.
    if (after.status != QLatin1String("rejected") || after.linkedOrder)
        throw ZeltoConnectedError::invalidResponse();
    setSelected(std::move(after));
    setMessage(QStringLiteral("Cotización rechazada."));
}

QCoro::Task<> Model::send(QString id, ZeltoConnectedDeliveryRequest request)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const Record record = co_await detail(id, acting);
    alive(self);
    if (record.status != QLatin1String("draft") && record.status != QLatin1String("sent")
        && record.status != QLatin1String("accepted"))
        refuse(QStringLiteral("Esta cotización no está disponible para envío."));
    JsonValue body = toJson(request);
    if (record.customer && record.customer->documentId)
        body.append("customerDocumentId", *record.customer->documentId);
    const ZeltoConnectedResponse reply =
        co_await m_transport->quoteWrite(ZeltoConnectedQuoteWrite::send(id), writeJsonBytes(body), acting);
    alive(self);
    confirm(acting);
    ZeltoConnectedOrderDocumentRequest::confirmDelivery(Wire::success(reply.body, reply.status), request.channel);
    std::optional<Record> after;
    // Delivery was confirmed above, so a failed refresh must not look like a failed sending and
    // invite a second one. Only a cancellation gets out.
    try {
        after = co_await detail(id, acting);
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (...) {
        // The sending stands; the quote as read before it is shown.
    }
    alive(self);
    setSelected(after ? std::move(after) : std::optional<Record>(record));
}

// Checks the cart and gets its fiscal total and hash from the service, but writes nothing to the
// journal. The returned Creation is what the user confirms and create later claims.
QCoro::Task<Model::Creation> Model::prepare(std::vector<ZeltoConnectedQuoteItem> cart, QUuid cartID, QString title,
                                            QString currency, std::optional<QString> customerID,
                                            std::optional<QString> validity, QString notes)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const QString trimmedTitle = title.trimmed();
    const QString trimmedNotes = notes.trimmed();
    if (trimmedTitle.isEmpty() || utf8Size(trimmedTitle) > 250 || utf8Size(trimmedNotes) > 4000 || !canonical(validity)
        || cart.empty() || cart.size() > 200
        || std::any_of(cart.begin(), cart.end(), [](const auto& item) { return !Wire::validID(item.documentID); }))
        refuse(QStringLiteral("Revisa el título, la vigencia y los artículos de la cotización."));
    // A cart that already produced a quote gets that quote selected before the refusal, so the
    // user sees the existing one instead of only an error.
    if (const std::optional<QString> made = co_await m_journal().completed(cartID, acting)) {
        alive(self);
        Record existing = co_await detail(*made, acting);
        alive(self);
        setSelected(std::move(existing));
        refuse(QStringLiteral("Esta orden ya tiene una cotización vinculada."));
    }
    alive(self);
    // An early refusal that spares the calculation. It reserves nothing: another entry may still
    // appear before create, where claim makes the decisive check under the owner's lock.
    if (co_await m_journal().pending(acting))
        refuse(QStringLiteral("Recupera la cotización pendiente de esta caja antes de volver a crear."));
    alive(self);
    std::vector<ZeltoConnectedSaleItem> items;
    for (const ZeltoConnectedQuoteItem& item : cart)
        items.push_back(saleItem(item));
    const QByteArray body = ZeltoConnectedSaleWire::quoteRequest(items, customerID, std::nullopt);
    const ZeltoConnectedResponse reply = co_await m_transport->saleQuote(body, acting);
    alive(self);
    confirm(acting);
    if (reply.status < 200 || reply.status > 299)
        throw ZeltoConnectedError::status(reply.status);
    const ZeltoConnectedSaleQuote quote = ZeltoConnectedSaleWire::quote(reply.body, items, std::nullopt, std::nullopt);
    // The hash is dereferenced below, and the total must fit a signed 32-bit integer:
    // 21,474,836.47 in cents is the largest accepted.
    if (!quote.quoteHash || quote.totalCents > 2'147'483'647)
        refuse(QStringLiteral("Quembino no confirmó el cálculo fiscal de esta cotización."));
    Creation creation;
    creation.cartID = cartID;
    creation.draft.title = trimmedTitle;
    creation.draft.currency = currency;
    if (customerID)
        creation.draft.customer = ZeltoConnectedQuoteDraft::Customer{*customerID};
    creation.draft.lines = quoteLines(cart);
    creation.draft.total = quote.totalCents;
    creation.draft.hash = *quote.quoteHash;
    // Validity and notes sit beside the draft, not in it. The creation request is built from the
    // draft alone, so finishLinked has to write them afterwards.
    creation.validity = validity;
    creation.notes = trimmedNotes;
    co_return creation;
}

QCoro::Task<> Model::create(Creation creation, std::vector<ZeltoConnectedQuoteItem> cart, std::optional<QUuid> cartID)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    // The confirmed draft must still describe the current cart. A changed quantity or a swapped
    // order of items refuses before anything is claimed or sent.
    if (!cartID || *cartID != creation.cartID || quoteLines(cart) != creation.draft.lines)
        refuse(QStringLiteral("La orden cambió. Vuelve a confirmar la cotización."));
    const QByteArray body = writeJsonBytes(toJson(creation.draft));
    // A local copy keeps the journal usable after the model is gone, so a claim can still be
    // abandoned then; alive is checked only after that step.
    const Journal journal = m_journal();
    // The claim must be on disk before the request leaves. If the program stops in between, the
    // pending entry is what prevents a second quote for the same cart.
    co_await journal.claim(creation, acting);
    alive(self);
    setPending(creation);
    const auto abandon = [&]() -> QCoro::Task<> {
        co_await journal.abandonRejected(creation.cartID, acting);
    };
    // Stays empty only when the request was not sent. The entry is abandoned after the try block
    // because C++ does not allow co_await inside a catch handler.
    std::optional<ZeltoConnectedResponse> reply;
    try {
        reply = co_await m_transport->quoteWrite(ZeltoConnectedQuoteWrite::create(), body, acting);
    } catch (const ZeltoConnectedSaleError& error) {
        if (!isNotSent(error))
            refuse(kUncertain);
    } catch (const ZeltoCancelled&) {
        // The entry stays pending: a cancelled wait does not tell whether the service created the
        // quote.
        throw;
    } catch (...) {
        refuse(kUncertain);
    }
    if (!reply) {
        // Nothing of the request left: the creation never happened.
        co_await abandon();
        alive(self);
        setPending(std::nullopt);
        throw ZeltoConnectedSaleError::notSent();
    }
    alive(self);
    if (definitiveRefusal(reply->status)) {
        co_await abandon();
        alive(self);
        setPending(std::nullopt);
        throw ZeltoConnectedError::status(reply->status);
    }
    const QString made = Wire::created(Wire::success(reply->body, reply->status));
    // The id is recorded before the quote is read or corrected, so a failure from here on can be
    // resumed by recover without another creation.
    co_await journal.link(made, creation.cartID, acting);
    alive(self);
    confirm(acting);
    std::optional<Creation> linked = co_await journal.pending(acting);
    alive(self);
    setPending(std::move(linked));
    co_await finishLinked(acting);
}

// Completes a linked entry and can be run again after a failure. The entry leaves the pending
// place only in the last journal step, and a correction already written is found in place and
// skipped.
QCoro::Task<> Model::finishLinked(ZeltoConnectedOwner owner)
{
    const QPointer<Model> self(this);
    const Journal journal = m_journal();
    const std::optional<Creation> entry = co_await journal.pending(owner);
    alive(self);
    if (!entry || !entry->documentID)
        throw ZeltoConnectedError::invalidScope();
    Record record = co_await detail(*entry->documentID, owner);
    alive(self);
    // The quote behind the linked id must match the claimed draft; otherwise the entry remains
    // pending rather than being recorded as this cart's quote.
    if (!entry->draft.matches(record, m_scope.branchID))
        throw ZeltoConnectedError::invalidResponse();
    setSelected(record);
    const bool validityKept = dayOf(record.validity) == entry->validity;
    const bool notesKept = record.notes.value_or(QString()) == entry->notes;
    // A creation with no validity and empty notes usually needs no second write. With notes
    // "Entrega lunes" the new quote lacks them, so one update adds them.
    if (!validityKept || !notesKept) {
        if (record.linkedOrder || record.status != QLatin1String("draft") || entry->draft.lines.empty() || !record.total)
            refuse(kNotEditable);
        Record corrected =
            co_await sendUpdate(record, entry->draft.lines, entry->draft.title, entry->validity, entry->notes, owner);
        alive(self);
        setSelected(std::move(corrected));
    }
    co_await journal.finish(entry->cartID, owner);
    alive(self);
    setPending(std::nullopt);
    setMessage(kSaved);
}

// Ties a quote found on the service to an unlinked entry. The checks on its content come before
// the journal write, so a candidate refused by them leaves the entry free for the next one.
QCoro::Task<> Model::link(Creation entry, Record candidate, ZeltoConnectedOwner owner)
{
    const QPointer<Model> self(this);
    const Record fresh = co_await detail(candidate.id, owner);
    alive(self);
    if (!entry.draft.matches(fresh, m_scope.branchID))
        refuse(kOtherPreparation);
    const std::vector<Line> stored = co_await storedLines(fresh, owner);
    alive(self);
    // Products are compared position by position, so A, B against B, A is refused. The sizes go
    // first because std::equal with three iterators would read past a shorter second list.
    if (stored.size() != entry.draft.lines.size()
        || !std::equal(stored.begin(), stored.end(), entry.draft.lines.begin(),
                       [](const Line& a, const Line& b) { return a.product == b.product; }))
        refuse(kOtherProducts);
    if (!Wire::validID(fresh.id))
        throw ZeltoConnectedError::invalidResponse();
    const Journal journal = m_journal();
    co_await journal.link(fresh.id, entry.cartID, owner);
    alive(self);
    std::optional<Creation> linked = co_await journal.pending(owner);
    alive(self);
    setPending(std::move(linked));
    co_await finishLinked(owner);
}

QCoro::Task<> Model::recover(std::optional<Record> record)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    std::optional<Creation> entry = co_await m_journal().pending(acting);
    alive(self);
    if (!entry)
        throw ZeltoConnectedError::invalidScope();
    // A linked entry already names its quote, so the passed record is ignored. Only an unlinked
    // one needs a candidate.
    if (entry->documentID) {
        setPending(entry);
        co_await finishLinked(acting);
        co_return;
    }
    if (!record)
        throw ZeltoConnectedError::invalidScope();
    co_await link(std::move(*entry), std::move(*record), acting);
}

// Looks for the quote on the service before giving the creation up. A match is linked and
// finished; only when none is found and enough time has passed is the entry dropped.
QCoro::Task<> Model::discard(std::optional<QString> timeZone)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner acting = owner();
    const Journal journal = m_journal();
    std::optional<Creation> entry = co_await journal.pending(acting);
    alive(self);
    const std::optional<QDateTime> claimed = co_await journal.claimedAt(acting);
    alive(self);
    if (!entry)
        throw ZeltoConnectedError::invalidScope();
    setPending(entry);
    if (entry->documentID) {
        // The service made it: it is finished, never dropped.
        co_await finishLinked(acting);
        co_return;
    }
    // A file from before claims were dated waits from now on.
    const QDateTime since = claimed.value_or(m_clock->now());
    const QString search = searchable(entry->draft.title);
    int64_t read = 0;
    // The following day is searched too, since a request claimed at 23:59 may be dated after
    // midnight by the service.
    for (const QDateTime& day : {since, since.addDays(1)}) {
        // The page number starts over for the second day, while the count of pages read carries
        // on, so both days share one limit.
        for (int64_t page = 1; read < kDiscardPages; ++page, ++read) {
            const ZeltoConnectedQuotePage listed = co_await list(search, day, page, timeZone);
            alive(self);
            for (const Record& candidate : listed.data) {
                // Status and total come with the list, so this filter spares the two reads link
                // would make for a quote that cannot match.
                if (candidate.status != QLatin1String("draft") || candidate.total != entry->draft.total)
                    continue;
                try {
                    // Success ends the whole operation. A failure after linking, such as
                    // kNotEditable from finishLinked, is rethrown below: the entry then belongs to
                    // that quote, and trying another would be wrong.
                    co_await link(*entry, candidate, acting);
                    co_return;
                } catch (const ZeltoError& refusal) {
                    // Another preparation's quote, or one whose products
                    // cannot be verified: not this creation's proof.
                    if (refusal.message() != kOtherPreparation && refusal.message() != kOtherProducts
                        && refusal.message() != kUnverifiedProducts)
                        throw;
                }
                alive(self);
            }
            if (page >= listed.pages())
                break;
        }
    }
    // The age is checked after the search, so a quote that did arrive can be linked at once. Only
    // dropping waits, because a recent request may not be listed yet.
    if (m_clock->now() < since.addSecs(kDiscardAfter.count()))
        refuse(kTooRecent);
    co_await journal.discard(entry->cartID, kNotKept, acting);
    alive(self);
    setPending(std::nullopt);
    setMessage(kNotKept);
}
