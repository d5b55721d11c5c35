/*
 * Carries out the customer, product, tax and stock-movement requests of one branch for the
 * account's current operator. The public methods hand a copy of the object to the free coroutines
 * above them, so a running request does not depend on the caller's instance. Lookups go through
 * `read`, which turns a refused status into an error; customer, product and tax changes go through
 * `mutate`, which separates a refusal from an unknown outcome. Saved customers and products are
 * read back and compared before success is reported. A stock movement is recorded on disk before
 * it is sent, and the record stays until an answer or a release settles it.
 */
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include "admin/ZeltoSettingsRequest.h"
#include "connected/directory/ZeltoDirectoryError.h"
#include "connected/gateway/ZeltoConnectedDirectoryReads.h"
#include "connected/gateway/ZeltoConnectedOfflineFiscalReads.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"

using Admin = ZeltoConnectedDirectoryAdministration;
using Error = ZeltoConnectedError;
using Input = ZeltoDirectoryStockInput;
using Receipt = ZeltoDirectoryStockReceipt;
using namespace ZeltoConnectedJson;

namespace {

const QString kCustomers = QStringLiteral("/api/crm/customers");
const QString kProducts = QStringLiteral("/api/mobile/pos/products");
const QString kMovements = QStringLiteral("/api/mobile/pos/stock/movements");
const char* const kMovementFolder = "Movimientos de inventario";

bool succeeded(int64_t status)
{
    return status >= 200 && status <= 299;
}

ZeltoConnectedAccount& accountOf(const Admin& self)
{
    // An empty account is reported as a changed scope, so the methods that need one fail before
    // any request is made.
    if (!self.account)
        throw Error::scopeChanged();
    return *self.account;
}

// The id as a path segment or body field, or invalidScope before anything
// is sent.
QString identifier(const QString& value, qsizetype limit)
{
    if (!ZeltoConnectedServiceID::validID(value, limit))
        throw Error::invalidScope();
    return value;
}

ZeltoConnectedQuery branch(const Admin& self)
{
    // Writes carry the branch in the query too, beside whatever their body says about it.
    return {{QStringLiteral("branch"), self.scope.branchID}};
}

// The body of a refused request, when it reads.
struct FailureBody {
    std::optional<QString> error;
    std::optional<QString> code;
};

std::optional<FailureBody> failureBody(const QByteArray& bytes)
{
    // Any failure while reading the body gives nothing, so a refusal with an unreadable body is
    // still reported, by its status, instead of as a parsing error.
    try {
        const JsonValue json = parseJson(bytes);
        object(json, "failure");
        return FailureBody{optionalString(json, "error"), optionalString(json, "code")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The failure a refused request reports: the service's own sentence when it
// gave a usable one, else the status.
[[noreturn]] void fail(const QByteArray& bytes, int64_t status)
{
    // These two keep their status even when the body holds a sentence. `deleteProductOf` depends
    // on it: it recognises a deleted article by the status error 404, which a text error would
    // hide.
    if (status == 403 || status == 404)
        throw Error::status(status);
    const auto body = failureBody(bytes);
    // A sentence of 1 to 500 characters is shown as it came. An empty one, or one of 501, falls
    // back to the status.
    if (body && body->error && !body->error->isEmpty() && body->error->size() <= 500)
        throw ZeltoError::invalid(*body->error);
    throw Error::status(status);
}

ZeltoSettingsRequest request(QString path, const char* method, ZeltoConnectedQuery query,
                             std::optional<QByteArray> body = std::nullopt)
{
    return {std::move(path), QString::fromLatin1(method), std::move(query), std::move(body)};
}

// Gives back the reply whatever its status; judging it is left to `read`. The owner is taken from
// the account when the request starts, so it belongs to the operator acting in this scope at that
// moment.
QCoro::Task<ZeltoConnectedResponse> send(Admin self, ZeltoSettingsRequest request, ZeltoCancelToken cancel = {})
{
    ZeltoConnectedAccount& account = accountOf(self);
    const ZeltoConnectedOwner owner = account.cashOperator(self.scope).owner;
    auto sending = ZeltoConnectedSettingsRequests::settingsRequest(account, std::move(request), owner, cancel);
    co_return co_await sending;
}

QCoro::Task<QByteArray> read(Admin self, ZeltoSettingsRequest request, ZeltoCancelToken cancel = {})
{
    auto sending = send(std::move(self), std::move(request), cancel);
    const ZeltoConnectedResponse reply = co_await sending;
    // Callers decode only what comes back from here, so a refused body never reaches their
    // decoders.
    if (!succeeded(reply.status))
        fail(reply.body, reply.status);
    co_return reply.body;
}

// Returns the body of a 2xx reply. Failures are divided in two: those that show the change was not
// made keep their own error, and those that leave it open become `uncertain`, because the service
// may have applied a change whose reply was lost. A cancellation is passed on unchanged.
QCoro::Task<QByteArray> mutate(Admin self, ZeltoSettingsRequest request)
{
    // What the request operation would refuse before sending, asked here
    // first: such a refusal proves nothing left and is passed on as it is.
    ZeltoConnectedAccount& account = accountOf(self);
    const ZeltoConnectedCashOperator acting = account.cashOperator(self.scope);
    request.validate(self.scope, acting.role);
    ZeltoConnectedResponse reply;
    try {
        auto sending = ZeltoConnectedSettingsRequests::settingsRequest(account, std::move(request), acting.owner);
        reply = co_await sending;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const ZeltoConnectedSaleError& error) {
        // With `notSent` the request did not leave, so the error can be shown as it is. The other
        // sale errors may have come after the service received it.
        if (error.kind() == ZeltoConnectedSaleError::Case::notSent)
            throw;
        throw ZeltoDirectoryError::uncertain();
    } catch (const Error& error) {
        // The same division for session errors: only one that says nothing was sent keeps its own
        // meaning.
        if (error.nothingSent())
            throw;
        throw ZeltoDirectoryError::uncertain();
    } catch (const std::exception&) {
        throw ZeltoDirectoryError::uncertain();
    }
    if (succeeded(reply.status))
        co_return reply.body;
    // These statuses do not tell whether the change took effect. A 503 therefore ends as
    // `uncertain`, while a 409 goes on to `fail` and is reported as a refusal with the service's
    // sentence, if it gave a usable one.
    if (reply.status >= 500 || reply.status == 408 || reply.status == 425 || reply.status == 429)
        throw ZeltoDirectoryError::uncertain();
    fail(reply.body, reply.status);
}

// The `data` of an envelope; JsonError when there is none.
JsonValue envelope(const QByteArray& bytes)
{
    JsonValue json = parseJson(bytes);
    object(json, "reply");
    return required(json, "data");
}

// What `decode` makes of a write's reply, or uncertain.
template <typename Decode>
auto confirmed(Decode&& decode) -> decltype(decode())
{
    // The service has already accepted the write when this runs. A reply that cannot be read
    // therefore puts the result in doubt; reporting it as a refusal would invite the user to make
    // the same change twice.
    try {
        return decode();
    } catch (const std::exception&) {
        throw ZeltoDirectoryError::uncertain();
    }
}

QCoro::Task<Admin::CustomerPage> customersOf(Admin self, QString query, int64_t page, ZeltoCancelToken cancel)
{
    auto reading = read(self,
                        request(kCustomers, "GET",
                                {{QStringLiteral("branch"), self.scope.branchID},
                                 {QStringLiteral("q"), query},
                                 {QStringLiteral("page"), QString::number(page)},
                                 {QStringLiteral("pageSize"), QString::number(Admin::kCustomersPageSize)}}),
                        cancel);
    const QByteArray bytes = co_await reading;
    Admin::CustomerPage result = decodedReply([&] {
        const JsonValue json = parseJson(bytes);
        object(json, "page");
        Admin::CustomerPage decoded;
        for (const JsonValue& row : requiredArray(json, "data"))
            decoded.data.push_back(fromJson<ZeltoDirectoryCustomer>(row));
        // The metadata may be missing. The page check below then has nothing to compare and lets
        // the reply through.
        if (const JsonValue* meta = optional(json, "meta"))
            decoded.meta = fromJson<ZeltoDirectoryPageMetadata>(*meta);
        return decoded;
    });
    QSet<QString> ids;
    // A set keeps each id once, so a size smaller than the number of rows reveals a duplicate:
    // three rows with two distinct ids give 2 against 3, and the page is refused.
    for (const ZeltoDirectoryCustomer& customer : result.data)
        ids.insert(customer.documentId);
    const auto& pagination = result.meta ? result.meta->pagination : std::nullopt;
    // Only a page number that is present and different counts against the reply. Asking for page 2
    // and receiving one marked 1 fails; a reply without a number passes.
    const bool pageFits = !pagination || !pagination->page || *pagination->page == page;
    if (qsizetype(result.data.size()) > Admin::kCustomersPageSize || ids.size() != qsizetype(result.data.size())
        || !pageFits
        || !std::all_of(result.data.begin(), result.data.end(),
                        [&](const ZeltoDirectoryCustomer& c) { return c.isValid(self.scope.branchID); }))
        throw Error::invalidResponse();
    co_return result;
}

QCoro::Task<ZeltoDirectoryCustomer> customerOf(Admin self, QString id, int64_t ordersPage, ZeltoCancelToken cancel)
{
    identifier(id, ZeltoConnectedServiceID::kMaximumBytes);
    auto reading = read(self,
                        request(kCustomers + u'/' + id, "GET",
                                {{QStringLiteral("branch"), self.scope.branchID},
                                 {QStringLiteral("ordersPage"), QString::number(ordersPage)},
                                 {QStringLiteral("ordersPageSize"), QString::number(Admin::kOrdersPageSize)}}),
                        cancel);
    const QByteArray bytes = co_await reading;
    ZeltoDirectoryCustomer customer =
        decodedReply([&] { return fromJson<ZeltoDirectoryCustomer>(envelope(bytes)); });
    const bool pageFits = !customer.ordersMeta || !customer.ordersMeta->page || *customer.ordersMeta->page == ordersPage;
    // The reply must be about the very customer asked for and valid for this branch. The orders
    // page is compared only when the reply names one.
    if (customer.documentId != id || !customer.isValid(self.scope.branchID) || !pageFits)
        throw Error::invalidResponse();
    co_return customer;
}

QCoro::Task<ZeltoDirectoryCustomerQuotes> quotesOf(Admin self, QString id, int64_t page, ZeltoCancelToken cancel)
{
    identifier(id, ZeltoConnectedServiceID::kMaximumBytes);
    auto reading = read(self,
                        request(kCustomers + u'/' + id + QStringLiteral("/quotes"), "GET",
                                {{QStringLiteral("branch"), self.scope.branchID},
                                 {QStringLiteral("page"), QString::number(page)},
                                 {QStringLiteral("pageSize"), QString::number(Admin::kQuotesPageSize)}}),
                        cancel);
    const QByteArray bytes = co_await reading;
    ZeltoDirectoryCustomerQuotes quotes =
        decodedReply([&] { return fromJson<ZeltoDirectoryCustomerQuotes>(parseJson(bytes)); });
    QSet<QString> ids;
    for (const auto& quote : quotes.data)
        ids.insert(quote.documentId);
    const auto& pagination = quotes.meta ? quotes.meta->pagination : std::nullopt;
    // Duplicates are found by comparing the set with the rows, and a page number counts only when
    // given. One quote with an invalid id refuses the whole reply.
    if (ids.size() != qsizetype(quotes.data.size()) || (pagination && pagination->page && *pagination->page != page)
        || !std::all_of(quotes.data.begin(), quotes.data.end(),
                        [](const auto& quote) { return ZeltoConnectedServiceID::validID(quote.documentId); }))
        throw Error::invalidResponse();
    co_return quotes;
}

QCoro::Task<Admin::CustomerSaveResult> saveCustomerOf(Admin self, ZeltoDirectoryCustomerDraft draft,
                                                      std::optional<QString> id)
{
    // Both rights are worked out once and used twice, to build the body and to compare the
    // customer read back. They must be the same in both places: a comparison that included a field
    // this operator could not send could report a good save as uncertain.
    const bool canSetCredit = self.canManageInventory();
    const bool canSetTax = self.isAdministrator();
    QByteArray body = draft.payload(self.scope.branchID, canSetCredit, canSetTax);
    // An id means a change to that customer, no id a new one. An invalid id throws while the path
    // is being built, before `mutate` is reached.
    ZeltoSettingsRequest change = id ? request(kCustomers + u'/' + identifier(*id, ZeltoConnectedServiceID::kMaximumBytes),
                                               "PUT", branch(self), std::move(body))
                                     : request(kCustomers, "POST", branch(self), std::move(body));
    auto writing = mutate(self, std::move(change));
    const QByteArray bytes = co_await writing;
    struct SaveReply {
        std::optional<QString> documentId;
        bool pendingApproval = false;
    };
    const SaveReply reply = confirmed([&] {
        const JsonValue json = parseJson(bytes);
        object(json, "reply");
        SaveReply decoded;
        // The document may be missing, since a reply can announce a pending approval without one.
        // When it is there, it must name its id.
        if (const JsonValue* data = optional(json, "data")) {
            object(*data, "data");
            decoded.documentId = requiredString(*data, "documentId");
        }
        decoded.pendingApproval = optionalBool(json, "pendingApproval").value_or(false);
        return decoded;
    });
    // A change waiting for approval is not read back. The result then holds no customer, which is
    // how the caller can tell it from a completed save.
    if (reply.pendingApproval)
        co_return Admin::CustomerSaveResult{};
    // A change keeps the id it was asked for; a new customer has only the id in the reply. With
    // neither there is nothing to read back, and the save cannot be confirmed.
    const std::optional<QString> target = id ? id : reply.documentId;
    if (!target)
        throw ZeltoDirectoryError::uncertain();
    std::optional<ZeltoDirectoryCustomer> readBack;
    // The write has been accepted by now, so a failed read must not look like a failed save. Its
    // error is dropped, `readBack` stays empty and the check below reports `uncertain`. Only a
    // cancellation goes through.
    try {
        auto reading = customerOf(self, *target, 1, {});
        readBack = co_await reading;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception&) {
    }
    // An accepted status is not enough: the customer as stored has to agree with the draft.
    if (!readBack || !draft.matches(*readBack, canSetCredit, canSetTax))
        throw ZeltoDirectoryError::uncertain();
    co_return Admin::CustomerSaveResult{std::move(readBack)};
}

QCoro::Task<ZeltoConnectedProduct> productOf(Admin self, QString id, ZeltoCancelToken cancel)
{
    identifier(id, ZeltoConnectedServiceID::kMaximumBytes);
    auto reading = read(self, request(kProducts + u'/' + id, "GET", branch(self)), cancel);
    const QByteArray bytes = co_await reading;
    ZeltoConnectedProduct product = decodedReply([&] { return fromJson<ZeltoConnectedProduct>(envelope(bytes)); });
    // An article is accepted when it is global or belongs to this branch; one of another branch is
    // refused even if its id is right.
    if (product.documentID != id || !(product.isGlobal || product.branchID == self.scope.branchID))
        throw Error::invalidResponse();
    co_return product;
}

// The article `id` as a read now finds it, or nothing when that read failed
// in any way.
QCoro::Task<std::optional<ZeltoConnectedProduct>> readBackProduct(Admin self, QString id)
{
    try {
        auto reading = productOf(std::move(self), std::move(id), {});
        co_return co_await reading;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<> saveProductOf(Admin self, std::optional<QString> id, QByteArray body,
                            ZeltoDirectoryProductConfirmation confirmation)
{
    ZeltoSettingsRequest change = id ? request(kProducts + u'/' + identifier(*id, ZeltoConnectedServiceID::kMaximumBytes),
                                               "PUT", branch(self), std::move(body))
                                     : request(kProducts, "POST", branch(self), std::move(body));
    auto writing = mutate(self, std::move(change));
    const QByteArray bytes = co_await writing;
    const ZeltoConnectedProduct saved = confirmed([&] { return fromJson<ZeltoConnectedProduct>(envelope(bytes)); });
    // For a change, the reply must name the same article. For a new one its id is the only one
    // known, and the read-back below uses it.
    if (id && saved.documentID != *id)
        throw ZeltoDirectoryError::uncertain();
    auto reading = readBackProduct(self, saved.documentID);
    const std::optional<ZeltoConnectedProduct> readBack = co_await reading;
    // Success needs both a readable article and agreement with the confirmation. A failed read and
    // a field that differs end alike, because in neither case is the save proved.
    if (!readBack || !confirmation.matches(*readBack))
        throw ZeltoDirectoryError::uncertain();
}

QCoro::Task<> deleteProductOf(Admin self, QString id)
{
    identifier(id, ZeltoConnectedServiceID::kMaximumBytes);
    auto writing = mutate(self, request(kProducts + u'/' + id, "DELETE", branch(self)));
    const QByteArray bytes = co_await writing;
    const QString deleted = confirmed([&] { return requiredString(envelope(bytes), "documentId"); });
    // A reply naming another article says nothing about this one, so the result is left open
    // before any read is tried.
    if (deleted != id)
        throw ZeltoDirectoryError::uncertain();
    // Only the service saying the article is not there proves it gone.
    bool gone = false;
    try {
        // A read that succeeds leaves `gone` false, since the article is still there. Network
        // failures and other statuses leave it false as well, as they prove nothing either way.
        auto reading = productOf(self, id, {});
        co_await reading;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const Error& error) {
        gone = error.kind() == Error::Case::status && error.code() == 404;
    } catch (const std::exception&) {
    }
    if (!gone)
        throw ZeltoDirectoryError::uncertain();
}

// Uses the register's own upload instead of the settings requests, so `mutate` does not sort its
// failures: they reach the caller as the upload throws them. The number returned is the upload's
// own result, unchanged.
QCoro::Task<int64_t> uploadOf(Admin self, QString file)
{
    ZeltoConnectedAccount& account = accountOf(self);
    const ZeltoConnectedOwner owner = account.cashOperator(self.scope).owner;
    ZeltoConnectedTransferAttachment attachment(QUrl::fromLocalFile(file));
    auto uploading = ZeltoConnectedDirectoryReads::saleUploadAttachment(account, std::move(attachment), owner);
    co_return co_await uploading;
}

// Both paths return undecoded bytes, so `treatmentsOf` applies the same decoding and checks
// whatever the operator's role.
QCoro::Task<QByteArray> treatmentsRead(Admin self, ZeltoCancelToken cancel)
{
    ZeltoConnectedAccount& account = accountOf(self);
    const ZeltoConnectedCashOperator acting = account.cashOperator(self.scope);
    if (ZeltoConnectedRole::canAuthorize(acting.role)) {
        auto reading = read(self, request(QStringLiteral("/api/mobile/tax/categories"), "GET", {}), cancel);
        co_return co_await reading;
    }
    // The administration requests admit managers only. Any operator reads
    // the same list through the register's own read, as the offline
    // preparations download it, so a cashier's inventory names the
    // treatments as a manager's does.
    auto reading = ZeltoConnectedOfflineFiscalReads::offlineFiscal(account, ZeltoOfflineFiscalRead::categories(),
                                                                   acting.owner, std::move(cancel));
    co_return co_await reading;
}

QCoro::Task<std::vector<Admin::TaxTreatment>> treatmentsOf(Admin self, ZeltoCancelToken cancel)
{
    auto reading = treatmentsRead(self, std::move(cancel));
    const QByteArray bytes = co_await reading;
    std::vector<Admin::TaxTreatment> treatments = decodedReply([&] {
        const JsonValue data = envelope(bytes);
        // Thrown inside the decoding step so that a wrong shape is handled like any other
        // unreadable reply.
        if (!data.isArray())
            throw JsonError("data: expected an array");
        std::vector<Admin::TaxTreatment> decoded;
        for (const JsonValue& row : data.array())
            decoded.push_back(fromJson<Admin::TaxTreatment>(row));
        return decoded;
    });
    QSet<QString> ids;
    // One invalid id, empty code or repeated id refuses the whole list. An empty list passes.
    for (const auto& treatment : treatments) {
        if (!ZeltoConnectedServiceID::validID(treatment.documentId) || treatment.code.isEmpty())
            throw Error::invalidResponse();
        ids.insert(treatment.documentId);
    }
    if (ids.size() != qsizetype(treatments.size()))
        throw Error::invalidResponse();
    co_return treatments;
}

QCoro::Task<> updateTaxOf(Admin self, std::set<QString> ids, Admin::TaxTreatment treatment)
{
    // Checked before anything is sent, so an empty or oversized selection reaches the user as a
    // message and changes nothing.
    if (ids.empty() || ids.size() > Admin::kLargestTaxBatch)
        throw ZeltoError::invalid(QStringLiteral("Selecciona entre 1 y 200 productos o servicios."));
    JsonValue::Array sent;
    // The ids come from a set, so the batch holds no duplicates. One invalid id stops the whole
    // batch before it is sent.
    for (const QString& id : ids)
        sent.emplace_back(identifier(id, ZeltoConnectedServiceID::kShortMaximumBytes));
    identifier(treatment.documentId, ZeltoConnectedServiceID::kShortMaximumBytes);
    const JsonValue body(JsonValue::Object{{"productDocumentIds", JsonValue(sent)},
                                           {"taxCategoryDocumentId", treatment.documentId}});
    auto writing = mutate(self, request(kProducts + QStringLiteral("/tax-treatment-batch"), "POST", branch(self),
                                        writeJsonBytes(body)));
    const QByteArray bytes = co_await writing;
    const int64_t n = int64_t(ids.size());
    const bool accounted = confirmed([&] {
        const JsonValue data = envelope(bytes);
        object(data, "batch");
        const QStringList returned = requiredStrings(data, "productDocumentIds");
        const int64_t matched = requiredInteger(data, "matchedCount");
        const int64_t updated = requiredInteger(data, "updatedCount");
        const int64_t unchanged = requiredInteger(data, "unchangedCount");
        const auto category = fromJson<Admin::TaxTreatment>(required(data, "taxCategory"));
        const std::set<QString> returnedSet(returned.begin(), returned.end());
        // The batch is not read back; its own figures have to add up. For 3 articles, 2 updated
        // and 1 unchanged pass, while 2 and 0 do not. Comparing the list's size as well as the set
        // catches a repeated id: a, a, b gives the set of a and b but has size 3. The ranges are
        // tested before the sum, so it adds only numbers between 0 and `n`. The treatment's name
        // is not compared.
        return returned.size() == n && returnedSet == ids && matched == n && updated >= 0 && updated <= n
            && unchanged >= 0 && unchanged <= n && updated + unchanged == n
            && category.documentId == treatment.documentId && category.code == treatment.code;
    });
    if (!accounted)
        throw ZeltoDirectoryError::uncertain();
}

// ---- The stock-movement journal

// Runs `operation` while this process alone holds the journal's lock; the
// lock is never held across a wait.
template <typename Operation>
auto lockedMovement(const QString& location, Operation&& operation) -> decltype(operation())
{
    std::optional<ZeltoLockFile> lock;
    try {
        // The lock is a separate file beside the record, so replacing or removing the record
        // leaves the lock file alone. The attempt does not wait for another holder.
        lock = ZeltoLockFile::tryAcquire(location + QStringLiteral(".lock"));
    } catch (const ZeltoFileError&) {
        throw ZeltoError::storage(QStringLiteral("No se pudo proteger el registro de inventario de este equipo."));
    }
    // Another holder is working on the same record at this moment, so the caller gets the same
    // error as for an unsettled movement.
    if (!lock)
        throw ZeltoDirectoryError::pendingMovement();
    // `lock` lives until the operation has returned or thrown. The operation runs synchronously
    // and must not start a request, or the lock would no longer cover just the file work.
    return operation();
}

std::optional<Input> readMovement(const QString& location)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(location, Admin::kLargestJournal);
    } catch (const ZeltoFileError& error) {
        // A file over the size limit cannot be a record written here, so it is reported as invalid
        // content. Other file errors keep their own meaning.
        if (error.errorNumber() == EFBIG)
            throw Error::invalidResponse();
        throw;
    }
    if (!bytes)
        return std::nullopt;
    // A record that does not parse or validate throws instead of counting as absent. If it counted
    // as absent, a new movement could overwrite one whose outcome is still unknown.
    Input input = fromJson<Input>(parseJson(*bytes));
    input.validate();
    return input;
}

// Clears the record when it is still `input`; another record, or none, is
// left as it is.
void finishMovement(const Input& input, const QString& location)
{
    // The record is read again under the lock because the lock was not held during the request,
    // and another process may have settled or replaced the record meanwhile.
    lockedMovement(location, [&] {
        if (readMovement(location) == input)
            ZeltoFiles::remove(location);
    });
}

bool settlesRefusal(int64_t status, const std::optional<QString>& code)
{
    static const QSet<QString> codes{"STOCK_REJECTED", "STOCK_INSUFFICIENT", "STOCK_CHANGED"};
    // Status and code must both agree before a refusal settles the movement. A 409 with
    // STOCK_CHANGED does; a 409 without a code, or a 500 with STOCK_REJECTED, does not, and the
    // record stays.
    return (status == 400 || status == 403 || status == 404 || status == 409) && code && codes.contains(*code);
}

// Records the movement, sends it and clears the record once the answer is final. A lost reply, a
// cancellation, a 500 or an unreadable receipt leaves the record in place, and it blocks every new
// movement for this journal until a retry, a lookup or a release settles it. With `retry` the same
// input is sent again under its existing record.
QCoro::Task<Receipt> stockMovementOf(Admin self, Input input, bool retry)
{
    input.validate();
    ZeltoConnectedAccount& account = accountOf(self);
    const ZeltoConnectedCashOperator acting = account.cashOperator(self.scope);
    const ZeltoConnectedOwner& owner = acting.owner;
    const QString location = Admin::movementJournal(owner, self.movementJournalDirectory);
    const QByteArray body = toJsonBytes(input);
    ZeltoSettingsRequest movement = request(kMovements, "POST", branch(self), body);
    // A movement this operator may not send is refused before it is
    // recorded: a record nobody can send or look up would block for good.
    movement.validate(self.scope, acting.role);
    // Looking and writing happen under one lock. Otherwise two processes could both find no
    // record, and the second would overwrite the first one's.
    lockedMovement(location, [&] {
        const std::optional<Input> recorded = readMovement(location);
        // A new movement needs an empty journal; a retry needs exactly this input in it. A retry
        // without a record fails too, since an empty value differs from any input.
        if (retry ? recorded != input : recorded.has_value())
            throw ZeltoDirectoryError::pendingMovement();
        if (!retry)
            ZeltoFiles::replaceAtomically(location, body);
    });
    // The record has to be on disk before this point: if the program ends during the wait, the
    // next start can still find the movement and ask about it.
    auto sending = ZeltoConnectedSettingsRequests::settingsRequest(account, std::move(movement), owner);
    const ZeltoConnectedResponse reply = co_await sending;
    if (!succeeded(reply.status)) {
        const auto refusal = failureBody(reply.body);
        // Cleared before `fail` throws, as nothing after that call runs. A refusal that does not
        // settle the movement is reported too, but keeps its record.
        if (settlesRefusal(reply.status, refusal ? refusal->code : std::nullopt))
            finishMovement(input, location);
        fail(reply.body, reply.status);
    }
    const Receipt receipt = decodedReply([&] { return fromJson<Receipt>(envelope(reply.body)); });
    // The receipt is validated against the input and owner before the record is cleared, so a
    // receipt for something else leaves the movement pending.
    receipt.validate(input, owner);
    finishMovement(input, location);
    co_return receipt;
}

QCoro::Task<std::optional<Receipt>> lookUpMovement(Admin self, Input input, ZeltoConnectedOwner owner);

QCoro::Task<std::optional<Receipt>> recoverMovementOf(Admin self, Input input)
{
    // Only the recorded movement can be looked up; an empty journal is refused as well.
    // `pendingMovement` takes the lock and gives it back, so it is not held during the lookup.
    if (self.pendingMovement() != input)
        throw ZeltoDirectoryError::pendingMovement();
    const ZeltoConnectedOwner owner = accountOf(self).cashOperator(self.scope).owner;
    auto looking = lookUpMovement(self, input, owner);
    co_return co_await looking;
}

// The service's answer on the recorded movement `input`: its receipt (the
// record then cleared), or none when the service never had it.
QCoro::Task<std::optional<Receipt>> lookUpMovement(Admin self, Input input, ZeltoConnectedOwner owner)
{
    // Asks by request id and sends no movement, so repeating the lookup cannot change stock.
    auto reading = read(self, request(kMovements, "GET",
                                      {{QStringLiteral("branch"), self.scope.branchID},
                                       {QStringLiteral("requestId"), input.requestId}}));
    const QByteArray bytes = co_await reading;
    struct Lookup {
        std::optional<Receipt> data;
        bool missing = false;
    };
    const Lookup lookup = decodedReply([&] {
        const JsonValue json = parseJson(bytes);
        object(json, "lookup");
        Lookup decoded;
        if (const JsonValue* data = optional(json, "data"))
            decoded.data = fromJson<Receipt>(*data);
        decoded.missing = optionalBool(json, "missing").value_or(false);
        return decoded;
    });
    // A receipt takes precedence over `missing`, should a reply carry both.
    if (lookup.data) {
        lookup.data->validate(input, owner);
        finishMovement(input, Admin::movementJournal(owner, self.movementJournalDirectory));
        co_return lookup.data;
    }
    // The service has to say outright that it never had the movement; a reply with neither answer
    // stays uncertain. The record is kept here, and `releaseMovementOf` is what removes it.
    if (lookup.missing)
        co_return std::nullopt;
    throw ZeltoDirectoryError::uncertain();
}

// Gives up on a recorded movement the service never received. The reason and the record's age are
// checked first, then the service is asked once more: a receipt found now is returned and settles
// the movement normally. Otherwise the movement goes to the list of released ones and the result
// is empty.
QCoro::Task<std::optional<Receipt>> releaseMovementOf(Admin self, Input input, QString reason, const ZeltoClock& clock)
{
    if (self.pendingMovement() != input)
        throw ZeltoDirectoryError::pendingMovement();
    const QString why = reason.trimmed();
    // Counted after trimming, so a reason made only of spaces is refused.
    if (why.isEmpty() || why.size() > 500)
        throw ZeltoError::invalid(QStringLiteral("Escribe por qué liberas el movimiento (hasta 500 caracteres)."));
    const ZeltoConnectedOwner owner = accountOf(self).cashOperator(self.scope).owner;
    const QString location = Admin::movementJournal(owner, self.movementJournalDirectory);
    const QDateTime recorded = QFileInfo(location).lastModified().toUTC();
    // The age is measured from the file's last modification. A record that has vanished has no
    // valid time and is refused with the same message, as is one dated in the future, whose age
    // comes out negative.
    if (!recorded.isValid() || recorded.secsTo(clock.now()) < std::chrono::seconds(Admin::kReleaseAfter).count())
        throw ZeltoError::invalid(
            QStringLiteral("La solicitud todavía podría llegar a Quembino. Consulta su resultado en unos minutos."));
    // This throws when the answer is uncertain, so the code below runs only after the service has
    // said that the movement is missing.
    auto looking = lookUpMovement(self, input, owner);
    if (std::optional<Receipt> found = co_await looking)
        co_return found;
    lockedMovement(location, [&] {
        // The record may have changed during the lookup. If it is no longer this movement, nothing
        // is listed or removed, and the result is still empty.
        if (readMovement(location) != input)
            return;
        // Removes the five characters of ".json": a record "abc.json" gets the list
        // "abc.liberados.json" beside it.
        const QString released = location.chopped(5) + QStringLiteral(".liberados.json");
        JsonValue list = JsonValue::emptyArray();
        // Without a file the list starts empty. The limit is 1024 times that of one record; a
        // longer list makes the read throw, and the movement then stays recorded.
        if (const auto bytes = ZeltoFiles::read(released, 16 * Admin::kLargestJournal * 64))
            list = parseJson(*bytes);
        list.push(JsonValue(JsonValue::Object{{"movement", parseJson(toJsonBytes(input))},
                                              {"reason", why},
                                              {"releasedAt", clock.now().toString(Qt::ISODateWithMs)}}));
        // The list is written before the record is removed. If writing fails, the movement is
        // still recorded; in the opposite order it could vanish from both files.
        ZeltoFiles::replaceAtomically(released, writeJsonBytes(list));
        ZeltoFiles::remove(location);
    });
    co_return std::nullopt;
}

}  // namespace

// The role tests here use the `role` field. The checks made before a write use the role the
// account gives for the scope instead.
bool Admin::isAdministrator() const
{
    return ZeltoConnectedRole::isAdministrator(role);
}

bool Admin::canManageInventory() const
{
    return ZeltoConnectedRole::canAuthorize(role);
}

bool Admin::canManageCustomers() const
{
    // Wider than the inventory right: a role that sells may manage customers without being able to
    // authorize.
    return canManageInventory() || ZeltoConnectedRole::sells(role);
}

QCoro::Task<Admin::CustomerPage> Admin::customers(QString query, int64_t page, ZeltoCancelToken cancel) const
{
    return customersOf(*this, std::move(query), page, std::move(cancel));
}

QCoro::Task<ZeltoDirectoryCustomer> Admin::customer(QString id, int64_t ordersPage, ZeltoCancelToken cancel) const
{
    return customerOf(*this, std::move(id), ordersPage, std::move(cancel));
}

QCoro::Task<ZeltoDirectoryCustomerQuotes> Admin::customerQuotes(QString id, int64_t page, ZeltoCancelToken cancel) const
{
    return quotesOf(*this, std::move(id), page, std::move(cancel));
}

QCoro::Task<Admin::CustomerSaveResult> Admin::saveCustomer(ZeltoDirectoryCustomerDraft draft,
                                                           std::optional<QString> id) const
{
    return saveCustomerOf(*this, std::move(draft), std::move(id));
}

QCoro::Task<ZeltoConnectedProduct> Admin::product(QString id, ZeltoCancelToken cancel) const
{
    return productOf(*this, std::move(id), std::move(cancel));
}

QCoro::Task<> Admin::saveProduct(std::optional<QString> id, QByteArray body,
                                 ZeltoDirectoryProductConfirmation confirmation) const
{
    return saveProductOf(*this, std::move(id), std::move(body), std::move(confirmation));
}

QCoro::Task<> Admin::deleteProduct(QString id) const
{
    return deleteProductOf(*this, std::move(id));
}

QCoro::Task<int64_t> Admin::uploadProductImage(QString file) const
{
    return uploadOf(*this, std::move(file));
}

QCoro::Task<std::vector<Admin::TaxTreatment>> Admin::taxTreatments(ZeltoCancelToken cancel) const
{
    return treatmentsOf(*this, std::move(cancel));
}

QCoro::Task<> Admin::updateTax(std::set<QString> ids, TaxTreatment treatment) const
{
    return updateTaxOf(*this, std::move(ids), std::move(treatment));
}

// Runs without a request. An empty result means there is no record; while another process holds
// the lock this throws `pendingMovement` instead of answering.
std::optional<Input> Admin::pendingMovement() const
{
    const ZeltoConnectedOwner owner = accountOf(*this).cashOperator(scope).owner;
    const QString location = movementJournal(owner, movementJournalDirectory);
    return lockedMovement(location, [&] { return readMovement(location); });
}

QCoro::Task<Receipt> Admin::stockMovement(Input input, bool retry) const
{
    return stockMovementOf(*this, std::move(input), retry);
}

QCoro::Task<std::optional<Receipt>> Admin::recoverMovement(Input input) const
{
    return recoverMovementOf(*this, std::move(input));
}

// The clock is kept by reference and read again after the lookup, so it must outlive the returned
// task.
QCoro::Task<std::optional<Receipt>> Admin::releaseMovement(Input input, QString reason, const ZeltoClock& clock) const
{
    return releaseMovementOf(*this, std::move(input), std::move(reason), clock);
}

QString Admin::defaultMovementJournalDirectory(bool uiTesting)
{
    // Interface tests get a subfolder of their own, so their records do not mix with real ones.
    const QString own = QString::fromLatin1(ZeltoPaths::kProductFolder) + u'/'
        + (uiTesting ? QStringLiteral("Pruebas de interfaz/") : QString()) + QString::fromLatin1(kMovementFolder);
    return ZeltoPaths::applicationSupport() + u'/' + own;
}

// Besides naming the file, this makes sure that its folder exists, so callers can lock and write
// straight away.
QString Admin::movementJournal(const ZeltoConnectedOwner& owner, const std::optional<QString>& folder)
{
    QString directory;
    if (folder) {
        ZeltoFiles::ensureFolder(*folder);
        directory = *folder;
    } else {
        // Without a folder the ordinary one is used, never the one for interface tests; those have
        // to pass theirs in.
        directory = defaultMovementJournalDirectory(false);
        // This relative path must stay equal to the one `defaultMovementJournalDirectory` builds.
        // If they differed, the folder created would not be the one the record is written to.
        ZeltoFiles::ensureFolder(ZeltoPaths::applicationSupport(),
                                 QString::fromLatin1(ZeltoPaths::kProductFolder) + u'/' + QString::fromLatin1(kMovementFolder));
    }
    // The register is not named: every register of the branch that this user
    // works on this computer shares the one record.
    const auto& d = owner.destination;
    // The file's name comes from these values, so changing what goes in would make existing
    // records impossible to find, and a movement still unsettled would stop blocking new ones.
    const std::string key = ZeltoCrypto::identityKey({owner.deviceID.toStdString(), d.userId.toStdString(),
                                                      d.tenantId.toStdString(), d.tenantDocumentId.toStdString(),
                                                      d.branchId.toStdString()});
    return directory + u'/' + QString::fromStdString(key) + QStringLiteral(".json");
}

// The three texts are required. `treatmentsOf` then checks the id and the code, but not the name.
template <>
Admin::TaxTreatment ZeltoConnectedJson::fromJson<Admin::TaxTreatment>(const JsonValue& json)
{
    object(json, "treatment");
    return {requiredString(json, "documentId"), requiredString(json, "code"), requiredString(json, "name")};
}
