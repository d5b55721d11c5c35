/*
 * Runs the session of a connected account: it restores or opens one, keeps the access token in
 * memory and the refresh token in the store, and sends service requests with them. Actions such as
 * signing in or choosing a register pass through perform(), which turns a failure into text in the
 * state; loading the context and accepting a register then complete the scope that reads are
 * checked against. State changes go through update(), which emits changed(). Coroutines note
 * m_identity or m_scopeRevision before a wait and compare it afterwards, so a reply for a replaced
 * session or place is dropped. A copy of m_lifetime tells resumed work that the account is gone.
 */
#include "connected/session/ZeltoConnectedAccount.h"

#include <algorithm>

#include <QCollator>
#include <QLocale>
#include <QSet>

#include "connected/session/ZeltoConnectedAccountWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedField.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "connected/session/ZeltoConnectedSessionError.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "connected/session/ZeltoConnectedTokens.h"
#include "connected/session/ZeltoNetworkSystem.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoAppInfo.h"
#include "platform/ZeltoSettings.h"

using Error = ZeltoConnectedError;
using SessionError = ZeltoConnectedSessionError;

namespace {

// Goes out as a header and also, when renewing or signing out, as a field of the JSON body; both
// places read this constant.
const char* const kDeviceName = "Quembino Zelto macOS";
const char* const kDevicePlatform = "macos";
const QString kRegisterGone = QStringLiteral("La caja guardada ya no está disponible. Selecciona otra caja activa.");

// Made anew for each request that is built, so the second attempt after a 401 carries a different
// id from the first.
QByteArray requestID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

bool isSuccess(int64_t status)
{
    return status >= 200 && status <= 299;
}

// The request URL: the origin with the operation's path and the query in
// the caller's order, "+" sent as "%2B" so that it reaches the service as a
// plus and not as a space. No "?" without query items.
std::optional<QUrl> serviceURL(const QString& path, const ZeltoConnectedQuery& query)
{
    QUrl url = ZeltoConnectedHTTP::origin();
    url.setPath(path);
    // The query is appended to the encoded bytes rather than set on the QUrl, which would leave a
    // "+" as it is. A name "q" with the value "a+b" ends as "?q=a%2Bb".
    QByteArray encoded = url.toEncoded();
    if (!query.isEmpty()) {
        QByteArrayList items;
        for (const auto& [name, value] : query) {
            QByteArray item = QUrl::toPercentEncoding(name);
            // An item without a value is sent as its bare name, while an empty value still gets
            // its "=": "name" against "name=".
            if (value)
                item += '=' + QUrl::toPercentEncoding(*value);
            items.append(item);
        }
        encoded += '?' + items.join('&');
    }
    // The text is already encoded, so it is parsed strictly: malformed input gives an invalid URL,
    // and so nothing, instead of being repaired.
    const QUrl result = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!result.isValid() || result.isRelative())
        return std::nullopt;
    return result;
}

// The frame every authorised request shares, reads and writes alike: the
// device headers, a new request id and the bearer token, in this order. The
// operation adds its scope headers and its body after them.
ZeltoConnectedRequest framed(const QUrl& url, QByteArray method, std::chrono::milliseconds timeout,
                             const QString& deviceID, const QString& userAgent, const QString& token,
                             const ZeltoCancelToken& cancel)
{
    ZeltoConnectedRequest request;
    request.url = url.toString(QUrl::FullyEncoded);
    request.method = std::move(method);
    request.timeout = timeout;
    // This is the caller's token alone; transmit() later joins it with the lifetime of the
    // account.
    request.cancel = cancel;
    request.headers = {
        {"Accept", "application/json"},
        {"X-Device-Id", deviceID.toUtf8()},
        {"X-Device-Name", kDeviceName},
        {"X-Device-Platform", kDevicePlatform},
        {"X-Device-User-Agent", userAgent.toUtf8()},
        {"X-Request-Id", requestID()},
        {"Authorization", ("Bearer " + token).toUtf8()},
    };
    return request;
}

}  // namespace

// The one token renewal that every waiting caller shares.
struct ZeltoConnectedAccount::Renewal {
    // Opened once the renewal has ended, whether it succeeded or failed. The error is written
    // before that, so a woken waiter can read it at once.
    std::shared_ptr<ZeltoCancelGate> finished = std::make_shared<ZeltoCancelGate>();
    // Null after a renewal that succeeded.
    std::exception_ptr error;
};

// ---- Creation and state ----------------------------------------------------

std::unique_ptr<ZeltoConnectedAccount> ZeltoConnectedAccount::create(ZeltoSettingsStore& settings, QObject* parent)
{
    // The device id function holds a reference to the settings, so they must outlive the account.
    auto account = std::make_unique<ZeltoConnectedAccount>(
        std::make_shared<ZeltoConnectedSessionKeychain>(), ZeltoConnectedHTTP::send, std::make_unique<ZeltoConnectedAuth>(),
        [&settings] { return installationID(settings); }, parent);
    // A refusal is put into the state rather than thrown: the account is still created, and
    // perform() then runs no action on it.
    if (const std::optional<QString> refusal = ZeltoConnectedHTTP::serviceRefusal())
        account->refuseService(*refusal);
    return account;
}

// The device id comes as a function and is asked for at sign-in; a restored session goes on with
// the id saved beside its refresh token.
ZeltoConnectedAccount::ZeltoConnectedAccount(std::shared_ptr<ZeltoConnectedSessionStore> store, ZeltoConnectedSend send,
                                             std::unique_ptr<ZeltoConnectedAuth> auth, DeviceID deviceID, QObject* parent)
    : QObject(parent),
      m_store(std::move(store)),
      m_send(std::move(send)),
      m_auth(std::move(auth)),
      m_deviceID(std::move(deviceID)),
      m_userAgent(QStringLiteral("Quembino Zelto/") + QString::fromLatin1(ZeltoAppInfo::kShortVersion)),
      m_identity(QUuid::createUuid()),
      m_scopeRevision(QUuid::createUuid())
{
}

ZeltoConnectedAccount::~ZeltoConnectedAccount()
{
    // Ends the requests under way; the operations that wait on them wake
    // later to ZeltoCancelled and leave this account alone.
    m_lifetime.cancel();
}

// Returns the id kept in the settings with its letter case unchanged, or makes a lower-case one
// and stores it so that the next call finds it. A UUID in braces has 38 characters and is
// replaced.
QString ZeltoConnectedAccount::installationID(ZeltoSettingsStore& settings)
{
    const QString key = QString::fromLatin1(kDeviceIDKey);
    const QString stored = settings.stringValue(key);
    // Only the plain 36-character form, any letter case, is a UUID here.
    if (stored.size() == 36 && !QUuid::fromString(stored).isNull())
        return stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    settings.setValue(key, made);
    return made;
}

// Applies the change to a copy and compares it with the current state, so setting what is already
// there emits nothing. The new state is in place before changed() goes out, and several fields
// changed in one call give one signal.
template <typename Change>
void ZeltoConnectedAccount::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

// The state holds just whether there is a session. Replacing one session by another, as a token
// renewal does, therefore emits nothing from here.
void ZeltoConnectedAccount::setSaved(std::optional<ZeltoConnectedSavedSession> saved)
{
    m_saved = std::move(saved);
    update([&](State& s) { s.hasSavedSession = m_saved.has_value(); });
}

void ZeltoConnectedAccount::setPhase(std::optional<ZeltoConnectedStartupPhase> phase)
{
    update([&](State& s) { s.startupPhase = phase; });
}

void ZeltoConnectedAccount::setFailure(std::optional<QString> failure)
{
    update([&](State& s) { s.failure = std::move(failure); });
}

void ZeltoConnectedAccount::refuseService(QString reason)
{
    update([&](State& s) { s.serviceRefusal = std::move(reason); });
}

void ZeltoConnectedAccount::setContext(std::optional<ZeltoConnectedContext> context)
{
    update([&](State& s) { s.context = std::move(context); });
}

void ZeltoConnectedAccount::setTryingBrowser(bool trying)
{
    update([&](State& s) { s.tryingBrowser = trying; });
}

void ZeltoConnectedAccount::setPOSWriting(bool writing)
{
    // Set before update(), so that whoever hears changed() finds the member and the state in
    // agreement.
    m_posWriting = writing;
    update([&](State& s) { s.posWriting = writing; });
}

// Nothing until a context with POS access is loaded and a register is accepted. While the company
// or branch is changing the register is empty, so callers that compare scopes fail in that time.
std::optional<ZeltoConnectedScope> ZeltoConnectedAccount::scope() const
{
    if (!m_state.context || !m_state.context->hasPOSAccess || !m_state.registerID)
        return std::nullopt;
    return m_state.context->scope(m_state.registerID);
}

std::optional<QUrl> ZeltoConnectedAccount::signInAddress() const
{
    if (!m_state.challenge)
        return std::nullopt;
    return m_auth->accessAddress(*m_state.challenge);
}

// `noted` is the value of m_identity from before a wait. Clearing the session or cancelling the
// sign-in replaces m_identity; a token renewal does not. The mismatch is thrown as ZeltoCancelled,
// which perform() swallows without showing a message.
void ZeltoConnectedAccount::checkIdentity(const QUuid& noted, const ZeltoCancelToken& cancel) const
{
    if (cancel.isCancelled() || m_identity != noted)
        throw ZeltoCancelled();
}

// ---- Actions -----------------------------------------------------------------

QCoro::Task<> ZeltoConnectedAccount::perform(std::function<QCoro::Task<>()> body)
{
    // The first action opens the network module; without it the connected
    // mode says so in place of its actions, as it does without a service.
    if (!m_state.serviceRefusal && !ZeltoNetworkSystem::find())
        refuseService(QString::fromUtf8(ZeltoNetworkSystem::kUnavailable));
    // Turned away without an error: the caller's await simply ends and the running action goes on.
    if (isBusy() || m_state.serviceRefusal)
        co_return;
    // A copy shares the cancel state and lives in this frame, so it can still be asked after the
    // account has been destroyed during the wait.
    const ZeltoCancelToken lifetime = m_lifetime;
    const QUuid id = QUuid::createUuid();
    // Lets the code after the wait tell whether this action is still the current one before it
    // writes to the state.
    m_action = id;
    update([](State& s) {
        s.actionRunning = true;
        s.failure.reset();
    });
    try {
        auto running = body();
        co_await running;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        if (m_action == id)
            setFailure(ZeltoDescribedError::shown(error));
    }
    // An account destroyed during the action ends here as ZeltoCancelled, before m_action is read
    // below.
    lifetime.throwIfCancelled();
    if (m_action == id) {
        m_action.reset();
        update([](State& s) {
            s.actionRunning = false;
            s.startupPhase.reset();
        });
    }
}

QCoro::Task<> ZeltoConnectedAccount::restore()
{
    // A loaded context means the session is already in use, so calling this again does nothing.
    if (m_state.context)
        co_return;
    auto action = perform([this] { return restoreBody(); });
    co_await action;
}

QCoro::Task<> ZeltoConnectedAccount::restoreBody()
{
    const ZeltoCancelToken lifetime = m_lifetime;
    bool accountChanged = false;
    std::exception_ptr failure;
    try {
        setPhase(ZeltoConnectedStartupPhase::session);
        // With nothing stored this ends quietly, and perform() takes the startup phase away again.
        setSaved(m_store->load());
        if (!m_saved)
            co_return;
        const QUuid noted = m_identity;
        // The access token is not part of the saved session, so after a start there is none.
        // Without the renewal first, fetching the context would end in 401.
        auto renewal = renew();
        co_await renewal;
        setPhase(ZeltoConnectedStartupPhase::workspace);
        // Named values only across the awaits below: temporaries inside a
        // co_await expression are not safe with every compiler we build on.
        std::optional<ZeltoConnectedDestination> destination;
        // Read again after the renewal, which puts a session with the rotated refresh token in
        // m_saved. A session without a destination asks for no particular company, and the service
        // chooses.
        if (m_saved)
            destination = m_saved->destination;
        std::optional<QString> tenant;
        std::optional<QString> branch;
        std::optional<QString> restoreRegister;
        if (destination) {
            tenant = destination->tenantId;
            branch = destination->branchId;
            restoreRegister = destination->registerId;
        }
        auto fetching = fetchContext(tenant, branch);
        const ZeltoConnectedContext context = co_await fetching;
        checkIdentity(noted);
        // The two mismatches end differently: another user leads to clearing the local session
        // below, while another tenant document is reported and leaves the session saved.
        if (destination) {
            if (destination->userId != context.user.id)
                throw Error::accountChanged();
            if (destination->tenantDocumentId != context.tenant.documentId)
                throw Error::invalidScope();
        }
        auto showing = showContext(context, restoreRegister);
        co_await showing;
    } catch (const ZeltoConnectedError& error) {
        accountChanged = error == Error::accountChanged();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure was carried out of the handlers so that this check comes first; clearing below
    // touches members of the account.
    lifetime.throwIfCancelled();
    if (!failure)
        co_return;
    // Another user came back: nothing of the old session may stay.
    if (accountChanged) {
        // If clearing fails as well, that error is dropped and the change of account is the one
        // reported.
        try {
            clearLocalSession();
        } catch (...) {
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> ZeltoConnectedAccount::signIn()
{
    auto action = perform([this] { return signInBody(); });
    co_await action;
}

// The order is: challenge, browser, approval, store, acknowledgement, context, registers. The
// session is stored before it is acknowledged, so if the acknowledgement fails it stays saved and
// restore() can pick it up.
QCoro::Task<> ZeltoConnectedAccount::signInBody()
{
    std::optional<ZeltoConnectedSavedSession> stored;
    try {
        stored = m_store->load();
    } catch (const ZeltoConnectedSessionError& error) {
        // A corrupt entry cannot be restored, so it is cleared and the sign-in goes on. Any other
        // store error ends the attempt.
        if (error.kind() != SessionError::Case::corruptSession)
            throw;
        m_store->clearCorruptSession();
    }
    if (stored) {
        // Makes the state report the stored session before the attempt is refused; the refusal
        // asks the user to recover or close it first.
        setSaved(stored);
        throw ZeltoError::invalid(QStringLiteral("Recupera o cierra la sesión guardada antes de conectar otra cuenta."));
    }

    // cancelSignIn() acts only while this flag is set.
    setTryingBrowser(true);
    const ZeltoCancelToken lifetime = m_lifetime;
    // cancelSignIn() replaces m_identity, so the checks against this value after the waits below
    // end the attempt.
    const QUuid attempt = m_identity;
    const QString device = m_deviceID();
    std::exception_ptr failure;
    try {
        auto starting = m_auth->start(device);
        const auto challenge = co_await starting;
        lifetime.throwIfCancelled();
        checkIdentity(attempt);
        // Published before the browser is opened, so that signInAddress() has an address to give
        // even if opening fails.
        update([&](State& s) { s.challenge = challenge; });
        try {
            m_auth->openBrowser(challenge);
        } catch (const ZeltoConnectedAuthError& error) {
            // Not the end of the attempt: the message is shown and the wait for approval goes on,
            // as the user may open the address another way or use reopenBrowser().
            setFailure(error.description());
        }
        auto approval = m_auth->waitForApproval(challenge);
        const auto credentials = co_await approval;
        lifetime.throwIfCancelled();
        checkIdentity(attempt);
        // An approval that arrives for a challenge that is no longer the current one is dropped as
        // a cancellation.
        if (!m_auth->isCurrent(challenge))
            throw ZeltoCancelled();

        const auto session = ZeltoConnectedSavedSession::make(credentials.refreshToken, device);
        // The first argument is the session expected in the store: none, as the load above found.
        m_store->replace(std::nullopt, session);
        setSaved(session);
        m_accessToken = credentials.accessToken;
        // From here on cancelSignIn() does nothing, as there is no browser step left to cancel.
        // The message about the browser, if there was one, goes away in the same update.
        update([](State& s) {
            s.failure.reset();
            s.challenge.reset();
            s.tryingBrowser = false;
            s.startupPhase = ZeltoConnectedStartupPhase::workspace;
        });
        auto acknowledging = m_auth->acknowledge(challenge);
        co_await acknowledging;
        lifetime.throwIfCancelled();
        checkIdentity(attempt);

        std::optional<ZeltoConnectedContext> context;
        std::optional<QString> reopen;
        const std::optional<ZeltoConnectedDestination> lapsed = m_lapsedPlace;
        // After a session that lapsed, the place it was in is tried first. Its register is
        // reopened only if that place is still available; otherwise the context comes without a
        // requested company or branch.
        if (lapsed) {
            auto returning = lapsedPlace(*lapsed);
            context = co_await returning;
            if (context)
                reopen = lapsed->registerId;
        }
        if (!context) {
            auto fetching = fetchContext(std::nullopt, std::nullopt);
            context = co_await fetching;
        }
        // The context must belong to the user who approved the sign-in. If not, the session stored
        // a moment ago is cleared again.
        if (context->user.id != credentials.userID) {
            clearLocalSession();
            throw Error::accountChanged();
        }
        auto showing = showContext(*context, reopen);
        co_await showing;
        // Forgotten only after the context has been shown, so an attempt that fails earlier keeps
        // the place for the next one.
        m_lapsedPlace.reset();
        if (m_activate)
            m_activate();
        update([](State& s) {
            s.tryingBrowser = false;
            s.challenge.reset();
        });
    } catch (...) {
        failure = std::current_exception();
    }
    lifetime.throwIfCancelled();
    if (!failure)
        co_return;
    // Ends what is left of the attempt in m_auth. A failure to do so is dropped, so that the
    // reason the sign-in failed is the one reported.
    try {
        auto cancelling = m_auth->cancel(std::nullopt);
        co_await cancelling;
    } catch (...) {
    }
    lifetime.throwIfCancelled();
    update([](State& s) {
        s.tryingBrowser = false;
        s.challenge.reset();
    });
    std::rethrow_exception(failure);
}

void ZeltoConnectedAccount::reopenBrowser()
{
    if (!m_state.challenge)
        return;
    // Uses the challenge already waiting for approval, so the running sign-in continues and no new
    // one is started.
    try {
        m_auth->openBrowser(*m_state.challenge);
    } catch (const ZeltoConnectedAuthError& error) {
        setFailure(error.description());
        return;
    }
    // The page is open now: saying it could not be opened would be false.
    if (m_state.failure == ZeltoConnectedAuthError(ZeltoConnectedAuthError::Case::browser).description())
        setFailure(std::nullopt);
}

QCoro::Task<> ZeltoConnectedAccount::cancelSignIn()
{
    if (!m_state.tryingBrowser)
        co_return;
    // The running sign-in sees the new identity at its next check and ends as ZeltoCancelled,
    // without a message. This comes before the wait below, so an approval arriving meanwhile is
    // already too late.
    m_identity = QUuid::createUuid();
    const ZeltoCancelToken lifetime = m_lifetime;
    const auto action = m_action;
    update([](State& s) { s.challenge.reset(); });
    std::optional<QString> failure;
    try {
        auto cancelling = m_auth->cancel(std::nullopt);
        co_await cancelling;
    } catch (const ZeltoConnectedAuthError& error) {
        failure = error.description();
    }
    lifetime.throwIfCancelled();
    // If the sign-in action has ended in the meantime, m_action differs from the noted value and
    // the message is dropped instead of landing on a later action.
    if (failure && m_action == action)
        setFailure(failure);
}

QCoro::Task<> ZeltoConnectedAccount::selectCompany(QString tenantID)
{
    // A reference into m_state, which perform() replaces through update(). What the action needs
    // is therefore copied out before perform() is called.
    const auto& context = m_state.context;
    if (!context || tenantID == context->tenant.tenantId || !context->workspaces)
        co_return;
    const auto& workspaces = *context->workspaces;
    const auto found = std::find_if(workspaces.begin(), workspaces.end(),
                                    [&](const auto& workspace) { return workspace.tenantId == tenantID; });
    // A company without a primary branch cannot be opened, because the change of scope has to name
    // a branch. The request is ignored without a message.
    if (found == workspaces.end() || found->primaryBranchDocumentId.isEmpty())
        co_return;
    const auto workspace = *found;
    auto action = perform([this, workspace] {
        return changeScope(workspace.tenantId, workspace.tenantDocumentId, workspace.primaryBranchDocumentId);
    });
    co_await action;
}

QCoro::Task<> ZeltoConnectedAccount::selectBranch(QString branchID)
{
    const auto& context = m_state.context;
    // A context that does not say whether the branch may be switched counts as one that forbids
    // it.
    if (!context || !context->canSwitchBranch.value_or(false) || branchID == context->branch.documentId
        || !context->branchOptions)
        co_return;
    const auto& options = *context->branchOptions;
    if (std::none_of(options.begin(), options.end(), [&](const auto& option) { return option.documentId == branchID; }))
        co_return;
    // Copied before perform() changes the state that `context` refers to.
    const QString tenant = context->tenant.tenantId;
    const QString document = context->tenant.documentId;
    auto action = perform([this, tenant, document, branchID] { return changeScope(tenant, document, branchID); });
    co_await action;
}

namespace {

// Gives synchronous work the shape perform() awaits. An exception from `work` is kept in the task
// and comes out at the await, where perform() handles it like that of any other action.
QCoro::Task<> runNow(std::function<void()> work)
{
    work();
    co_return;
}

}  // namespace

QCoro::Task<> ZeltoConnectedAccount::selectRegister(QString registerID)
{
    auto action = perform([this, registerID] { return runNow([this, registerID] { acceptRegister(registerID); }); });
    co_await action;
}

QCoro::Task<> ZeltoConnectedAccount::refreshRegisters()
{
    auto action = perform([this]() {
        if (!m_state.context)
            return runNow([] { throw Error::invalidScope(); });
        // Goes through showContext() with the register in use: it is accepted again if the new
        // list still has it, and otherwise reported as gone. Both arguments are copied into the
        // coroutine, so emptying the state there does not affect them.
        return showContext(*m_state.context, m_state.registerID);
    });
    co_await action;
}

QCoro::Task<> ZeltoConnectedAccount::signOut()
{
    auto action = perform([this] { return signOutBody(); });
    co_await action;
}

QCoro::Task<> ZeltoConnectedAccount::signOutBody()
{
    const ZeltoCancelToken lifetime = m_lifetime;
    // Taken before clearLocalSession() drops it, because the logout request further down still
    // sends it.
    const auto token = m_accessToken;
    // Signing out also works before restore() has run: the session is then read from the store.
    const auto session = m_saved ? m_saved : m_store->load();
    setSaved(session);
    // Signing out is leaving on purpose: the next sign-in starts afresh.
    m_lapsedPlace.reset();

    std::exception_ptr clearing;
    try {
        clearLocalSession();
    } catch (const ZeltoConnectedSessionError& error) {
        // A stale session stops the sign-out before the service is told. Any other store error is
        // held back until the logout request has been tried, and rethrown at the end.
        if (error.kind() == SessionError::Case::staleSession)
            throw;
        clearing = std::current_exception();
    }

    if (session) {
        // Best effort: the local sign-out already stands, whatever the
        // service answers.
        try {
            auto request = deviceRequest(QStringLiteral("/api/mobile/auth/logout"), *session);
            // Position 6 is right after "X-Request-Id" and before "Content-Type", the place the
            // bearer token has in other requests. Without an access token the request goes out
            // with the refresh token in its body alone.
            if (token)
                request.headers.insert(6, std::pair<QByteArray, QByteArray>("Authorization", ("Bearer " + *token).toUtf8()));
            auto logout = transmit(std::move(request));
            co_await logout;
        } catch (...) {
        }
    }
    lifetime.throwIfCancelled();
    if (clearing)
        std::rethrow_exception(clearing);
}

QCoro::Task<> ZeltoConnectedAccount::changeScope(QString tenant, QString documentID, QString branch)
{
    // Noted before the request, to be compared with the user in the reply.
    const auto user = m_state.context ? std::optional(m_state.context->user.id) : std::nullopt;
    // The register goes before the request is sent, so scope() is empty during the change and
    // nothing can be read or sold under the old place. If the request fails, the old context
    // stays, without a register.
    update([](State& s) {
        s.registerID.reset();
        s.registers.clear();
    });
    newScopeRevision();
    auto fetching = fetchContext(tenant, branch);
    const auto context = co_await fetching;
    // Unlike in restoreBody(), another user here is reported without clearing the saved session.
    if (!user || *user != context.user.id)
        throw Error::accountChanged();
    if (context.tenant.documentId != documentID)
        throw Error::invalidScope();
    // The new place starts without a register; one has to be selected afterwards.
    auto showing = showContext(context, std::nullopt);
    co_await showing;
}

// ---- Context and registers ------------------------------------------------------

QCoro::Task<ZeltoConnectedContext> ZeltoConnectedAccount::fetchContext(std::optional<QString> tenant,
                                                                        std::optional<QString> branch,
                                                                        ZeltoCancelToken cancel)
{
    auto reading = authorizedReadResponse(QStringLiteral("/api/mobile/session/context"), {}, tenant, branch,
                                                       std::nullopt, std::nullopt, std::nullopt, cancel);
    const auto reply = co_await reading;
    if (!isSuccess(reply.status))
        throw Error::status(reply.status);
    ZeltoConnectedContext context;
    try {
        // Whatever goes wrong in parsing, callers see one error for it: invalidResponse.
        context = ZeltoConnectedJson::fromJson<ZeltoConnectedContext>(parseJson(reply.body));
    } catch (...) {
        throw Error::invalidResponse();
    }
    // The service may answer with another place than the one asked for. What was left open is not
    // checked, so a call without tenant and branch accepts the place the service picks.
    if ((tenant && *tenant != context.tenant.tenantId) || (branch && *branch != context.branch.documentId))
        throw Error::invalidScope();
    co_return context;
}

QCoro::Task<> ZeltoConnectedAccount::showContext(ZeltoConnectedContext context, std::optional<QString> restoreRegister)
{
    // Done in one update, so that no listener sees the new context beside the registers of the old
    // one.
    update([&](State& s) {
        s.context = context;
        s.registerID.reset();
        s.registers.clear();
    });
    newScopeRevision();
    // A user without POS access still gets the context; the register list stays empty and this is
    // not an error.
    if (!context.hasPOSAccess)
        co_return;
    // Moves the phase on only if one is being shown. Changing the branch or refreshing the list
    // later has none and leaves it so.
    if (m_state.startupPhase && m_state.startupPhase != ZeltoConnectedStartupPhase::registers)
        setPhase(ZeltoConnectedStartupPhase::registers);
    auto loading = activeRegisters(context);
    auto registers = co_await loading;
    update([&](State& s) { s.registers = std::move(registers); });
    if (!restoreRegister)
        co_return;
    const auto& listed = m_state.registers;
    if (std::any_of(listed.begin(), listed.end(), [&](const auto& r) { return r.documentId == *restoreRegister; })) {
        acceptRegister(*restoreRegister);
        co_return;
    }
    // Takes the destination out of the saved session, so that the next start does not look for the
    // missing register again.
    remember(std::nullopt);
    // Set as a message and not thrown: the context and the list have loaded, and the user can pick
    // another register from them.
    setFailure(kRegisterGone);
}

QCoro::Task<std::optional<ZeltoConnectedContext>> ZeltoConnectedAccount::lapsedPlace(ZeltoConnectedDestination place)
{
    // Nothing when the service no longer lets this user sell there, so that
    // the sign-in lands where the service puts any new session.
    std::optional<QString> tenant = place.tenantId;
    std::optional<QString> branch = place.branchId;
    try {
        auto fetching = fetchContext(tenant, branch);
        ZeltoConnectedContext context = co_await fetching;
        if (context.tenant.documentId == place.tenantDocumentId && context.hasPOSAccess)
            co_return context;
    } catch (const ZeltoConnectedError& error) {
        // 403, 404 and a reply for another place mean that the old place is gone. Any other error,
        // such as a 500, says nothing about the place, so it is passed on and ends the attempt.
        if (error != Error::status(403) && error != Error::status(404) && error != Error::invalidScope())
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<ZeltoConnectedRegister>> ZeltoConnectedAccount::activeRegisters(ZeltoConnectedContext context,
                                                                                         ZeltoCancelToken cancel)
{
    const QString branch = context.branch.documentId;
    ZeltoConnectedQuery query;
    // The branch goes out twice, as this query item and as a header.
    query.append({QStringLiteral("branch"), branch});
    auto reading = authorizedReadResponse(QStringLiteral("/api/mobile/pos/registers"), query,
                                                       context.tenant.tenantId, branch, std::nullopt, std::nullopt,
                                                       std::nullopt, cancel);
    const auto reply = co_await reading;
    if (!isSuccess(reply.status))
        throw Error::status(reply.status);
    std::vector<ZeltoConnectedRegister> kept = ZeltoConnectedAccountWire::activeRegisters(reply.body, branch);
    // Case-insensitive, digit runs by value: Caja 1, caja 2, Caja 10.
    QCollator collator{QLocale(QStringLiteral("es_MX"))};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare as equal, such as "Caja 1" and "caja 1", keep the order they had before
    // sorting.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });
    co_return kept;
}

void ZeltoConnectedAccount::acceptRegister(const QString& registerID)
{
    const auto& context = m_state.context;
    if (!context || !context->hasPOSAccess)
        throw Error::registerRequired();
    const auto& listed = m_state.registers;
    // Checked against the loaded list and the branch of the context, so an id from an older list
    // or another branch is refused with registerRequired.
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& r) {
        return r.documentId == registerID && r.active && r.branchDocumentId == context->branch.documentId;
    });
    if (found == listed.end())
        throw Error::registerRequired();
    // Saved before it is selected: if the store fails, the exception leaves the state without this
    // register, and what is shown does not run ahead of what is stored.
    remember(ZeltoConnectedDestination::make(*context, *found));
    update([&](State& s) { s.registerID = registerID; });
    // Reads that noted the earlier revision now end as scopeChanged.
    newScopeRevision();
}

void ZeltoConnectedAccount::remember(const std::optional<ZeltoConnectedDestination>& destination)
{
    if (!m_saved)
        throw Error::status(401);
    const auto updated = ZeltoConnectedSavedSession::make(m_saved->refreshToken, m_saved->deviceId, destination);
    // Choosing the same register again causes no write to the store.
    if (updated == *m_saved)
        return;
    // The store comes first. If it throws, m_saved still holds the old session, which is what the
    // next replace() names as the expected one.
    m_store->replace(m_saved, updated);
    setSaved(updated);
}

void ZeltoConnectedAccount::clearLocalSession()
{
    // setSaved() below empties m_saved, and the store call at the end still has to name the
    // session it removes.
    const auto kept = m_saved;
    // Operations that noted the old identity stop at their next check, so a late reply cannot
    // bring the cleared session back.
    m_identity = QUuid::createUuid();
    newScopeRevision();
    // A running renewal is not cancelled: it fails its own identity check.
    m_renewing.reset();
    m_accessToken.reset();
    setSaved(std::nullopt);
    update([](State& s) {
        s.registerID.reset();
        s.registers.clear();
        s.context.reset();
    });
    // Last on purpose of order: if the store throws, memory is already signed out, and the caller
    // decides what becomes of the error.
    m_store->replace(kept, std::nullopt);
}

void ZeltoConnectedAccount::endLapsedSession()
{
    // Otherwise the register would fall back to the sign-in card without a
    // word, and the next sign-in would have to look for the register again.
    const auto place = m_saved ? m_saved->destination : std::nullopt;
    // The error is held back so that the place is still remembered and the message still set when
    // the store fails.
    std::exception_ptr clearing;
    try {
        clearLocalSession();
    } catch (...) {
        clearing = std::current_exception();
    }
    // signInBody() tries this place first at the next sign-in, while signOutBody() forgets it.
    m_lapsedPlace = place;
    setFailure(Error::status(401).description());
    if (clearing)
        std::rethrow_exception(clearing);
}

// ---- Token renewal ---------------------------------------------------------------

JsonValue ZeltoConnectedAccount::deviceBody(const ZeltoConnectedSavedSession& session) const
{
    return JsonValue(JsonValue::Object{
        {"refreshToken", session.refreshToken},
        {"deviceId", session.deviceId},
        {"deviceName", kDeviceName},
        {"devicePlatform", kDevicePlatform},
        {"deviceUserAgent", m_userAgent},
    });
}

// Built without framed(), since it carries no bearer token: the refresh token in the body
// identifies the session, which works when the access token has expired or is missing.
ZeltoConnectedRequest ZeltoConnectedAccount::deviceRequest(const QString& path, const ZeltoConnectedSavedSession& session) const
{
    const auto url = serviceURL(path, {});
    if (!url)
        throw Error::invalidResponse();
    ZeltoConnectedRequest request;
    request.url = url->toString(QUrl::FullyEncoded);
    request.method = "POST";
    request.timeout = kRequestTimeout;
    request.headers = {
        {"Accept", "application/json"},
        {"X-Device-Id", session.deviceId.toUtf8()},
        {"X-Device-Name", kDeviceName},
        {"X-Device-Platform", kDevicePlatform},
        {"X-Device-User-Agent", m_userAgent.toUtf8()},
        {"X-Request-Id", requestID()},
        {"Content-Type", "application/json"},
    };
    request.body = writeJsonBytes(deviceBody(session));
    return request;
}

// The first caller starts the renewal and later ones join it, so the same refresh token is not
// sent twice at once. All of them get the same outcome, including the same exception.
QCoro::Task<> ZeltoConnectedAccount::renew(ZeltoCancelToken cancel)
{
    // A copy of the pointer: m_renewing may be reset during the wait, while the gate and the error
    // are still needed after it.
    std::shared_ptr<Renewal> renewal = m_renewing;
    if (!renewal) {
        if (!m_saved)
            throw Error::status(401);
        renewal = std::make_shared<Renewal>();
        // Set before runRenewal() is called, because a coroutine task starts at once and may come
        // to its end, where it resets m_renewing, before the call returns.
        m_renewing = renewal;
        // Runs on its own: a caller that stops waiting does not stop it.
        runRenewal(renewal, m_identity, *m_saved);
    }
    // A gate that is already open will not signal again, and waiting for it would not end.
    if (!renewal->finished->isOpen()) {
        // The wait ends with this caller's token or with the account, whichever is cancelled
        // first. The renewal itself goes on for the others.
        const ZeltoCancelToken waiting = cancel.either(m_lifetime);
        auto finished = waiting.waitFor(renewal->finished.get(), &ZeltoCancelGate::opened);
        co_await finished;
    }
    cancel.throwIfCancelled();
    if (renewal->error)
        std::rethrow_exception(renewal->error);
}

QCoro::Task<> ZeltoConnectedAccount::runRenewal(std::shared_ptr<Renewal> renewal, QUuid noted,
                                                ZeltoConnectedSavedSession notedSaved)
{
    // Clears the local session where the rules end it; a failure to clear
    // takes the place of the reason. `lapsed`: the service itself ended it.
    const auto endSession = [this](const std::exception_ptr& reason, bool lapsed) {
        try {
            if (lapsed)
                endLapsedSession();
            else
                clearLocalSession();
        } catch (...) {
            return std::current_exception();
        }
        return reason;
    };

    const ZeltoCancelToken lifetime = m_lifetime;
    try {
        ZeltoConnectedResponse reply;
        std::exception_ptr refused;
        try {
            auto refreshing = transmit(deviceRequest(QStringLiteral("/api/mobile/auth/refresh"), notedSaved));
            reply = co_await refreshing;
            if (!isSuccess(reply.status))
                throw Error::status(reply.status);
        } catch (const ZeltoConnectedError& error) {
            // Kept and thrown after the handler, because ending the session may put another error
            // in its place.
            refused = std::current_exception();
            // Only 401 and 403 end the session. A lost connection or a 500 leaves it saved for
            // another try, and a refusal that comes after the identity changed does not touch the
            // newer session.
            if ((error == Error::status(401) || error == Error::status(403)) && m_identity == noted)
                refused = endSession(refused, true);
        }
        if (refused)
            std::rethrow_exception(refused);

        checkIdentity(noted);
        // The reply belongs to the refresh token that was sent. If another one is saved by now,
        // storing the rotated token would overwrite it.
        if (!m_saved || m_saved->deviceId != notedSaved.deviceId || m_saved->refreshToken != notedSaved.refreshToken)
            throw Error::accountChanged();
        ZeltoConnectedTokens tokens;
        try {
            tokens = ZeltoConnectedJson::fromJson<ZeltoConnectedTokens>(parseJson(reply.body));
        } catch (...) {
            throw Error::invalidResponse();
        }
        // The expected user is that of the saved destination, or else that of the loaded context.
        // With neither, as right after a sign-in, there is nothing to compare and the tokens are
        // accepted.
        if (tokens.userID) {
            std::optional<QString> expected;
            if (m_saved->destination)
                expected = m_saved->destination->userId;
            else if (m_state.context)
                expected = m_state.context->user.id;
            if (expected && *expected != *tokens.userID)
                std::rethrow_exception(endSession(std::make_exception_ptr(Error::accountChanged()), false));
        }
        // Three cases: a new refresh token replaces the old one, a reply without the field keeps
        // the old one, and a field that is there without a usable token ends the session as
        // lapsed.
        QString refreshToken = m_saved->refreshToken;
        if (tokens.refreshToken)
            refreshToken = *tokens.refreshToken;
        else if (tokens.hasRefreshTokenField)
            std::rethrow_exception(endSession(std::make_exception_ptr(Error::status(401)), true));
        const auto rotated = ZeltoConnectedSavedSession::make(refreshToken, m_saved->deviceId, m_saved->destination);
        // Stored before the access token is taken over. If the store throws, m_accessToken stays
        // as it was and the waiters get the error.
        m_store->replace(m_saved, rotated);
        setSaved(rotated);
        m_accessToken = tokens.accessToken;
    } catch (...) {
        renewal->error = std::current_exception();
    }
    // The lifetime is asked first, as the members are gone once it is cancelled. The other two
    // tests keep a renewal that clearLocalSession() has dropped from removing a newer one.
    if (!lifetime.isCancelled() && m_renewing == renewal && m_identity == noted)
        m_renewing.reset();
    // Opened last, on success and failure alike, or the waiters would hang. It belongs to the
    // shared renewal, so this works without the account too.
    renewal->finished->open();
}

// ---- Service operations ------------------------------------------------------------

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccount::authorizedReadResponse(
    QString path, ZeltoConnectedQuery query, std::optional<QString> tenant, std::optional<QString> branch,
    std::optional<QUuid> readRevision, std::optional<QString> idempotencyKey, std::optional<QByteArray> readBody,
    ZeltoCancelToken cancel)
{
    const QUuid noted = m_identity;
    if (!m_accessToken || !m_saved)
        throw Error::status(401);
    const QString deviceID = m_saved->deviceId;
    const auto url = serviceURL(path, query);
    if (!url)
        throw Error::invalidResponse();

    // Called for the first attempt and again after a renewal: the second request has a new token
    // and request id but the same idempotency key and body.
    const auto build = [&](const QString& token) {
        ZeltoConnectedRequest request =
            framed(*url, readBody ? "POST" : "GET", kRequestTimeout, deviceID, m_userAgent, token, cancel);
        if (tenant)
            request.setHeader("X-Tenant-Id", tenant->toUtf8());
        if (branch)
            request.setHeader("X-Branch-DocumentId", branch->toUtf8());
        if (idempotencyKey)
            request.setHeader("Idempotency-Key", idempotencyKey->toUtf8());
        if (readBody) {
            request.setHeader("Content-Type", "application/json");
            request.body = *readBody;
        }
        return request;
    };
    // Run after each wait. A changed identity or a cancelled caller ends as ZeltoCancelled; a
    // changed place ends as scopeChanged if the caller passed a revision.
    const auto afterReply = [&] {
        checkIdentity(noted, cancel);
        if (readRevision && *readRevision != m_scopeRevision)
            throw Error::scopeChanged();
    };

    // A copy of the token this attempt uses, because m_accessToken may change during the wait.
    const QString sent = *m_accessToken;
    auto first = transmit(build(sent));
    auto reply = co_await first;
    afterReply();
    if (reply.status != 401)
        co_return reply;
    // Two reads may both get 401 for token A. If the first has already brought in token B when the
    // second gets here, the second skips the renewal and simply repeats its request with B.
    if (m_accessToken == sent) {
        auto renewal = renew(cancel);
        co_await renewal;
    }
    afterReply();
    if (!m_accessToken)
        throw Error::status(401);
    // One repeat at most: a second 401 goes back to the caller as an ordinary reply.
    auto second = transmit(build(*m_accessToken));
    reply = co_await second;
    afterReply();
    co_return reply;
}

// Checks the query against the route and the scope before anything is sent, and the scope once
// more when the reply is in, so a caller does not receive data of a place that was left meanwhile.
QCoro::Task<QByteArray> ZeltoConnectedAccount::get(ZeltoConnectedReadRoute route, ZeltoConnectedQuery query,
                                                   ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    if (this->scope() != scope)
        throw Error::scopeChanged();
    if (route.kind() == ZeltoConnectedReadRoute::Kind::product && !ZeltoConnectedServiceID::validID(route.documentID()))
        throw Error::invalidScope();
    const QSet<QString> allowed = route.allowedQueryParameters();
    QSet<QString> names;
    for (const auto& [name, value] : query) {
        // A name outside the route's list is refused, and so is a repeated one, since valueOf()
        // below would look at the first and the service might use another.
        if (!allowed.contains(name) || names.contains(name))
            throw Error::invalidScope();
        names.insert(name);
    }
    if (query.isEmpty())
        throw Error::invalidScope();
    // The outer optional says whether the item is there, the inner one whether it has a value.
    const auto valueOf = [&](const QString& name) -> std::optional<std::optional<QString>> {
        for (const auto& [key, value] : query)
            if (key == name)
                return value;
        return std::nullopt;
    };
    const auto branch = valueOf(QStringLiteral("branch"));
    if (!branch || !*branch || **branch != scope.branchID)
        throw Error::invalidScope();
    if (route.kind() == ZeltoConnectedReadRoute::Kind::currentSession) {
        const auto reg = valueOf(QStringLiteral("register"));
        const std::optional<QString> asked = reg ? *reg : std::nullopt;
        // The register asked for must be the one in the scope. Leaving it out passes only if the
        // scope has none either.
        if (asked ? (scope.registerID != asked) : scope.registerID.has_value())
            throw Error::invalidScope();
    }
    const QUuid revision = m_scopeRevision;

    auto reading = authorizedReadResponse(route.path(), query, scope.tenantID, scope.branchID, revision,
                                                       std::nullopt, std::nullopt, cancel);
    const auto reply = co_await reading;
    if (!isSuccess(reply.status))
        throw Error::status(reply.status);
    // The revision also catches a register that was left and selected again during the wait, where
    // the scopes compare as equal.
    if (m_scopeRevision != revision || this->scope() != scope)
        throw Error::scopeChanged();
    co_return reply.body;
}

// Returns the owner only if the scope, the saved destination, the loaded context and the register
// list all agree; a difference in any of them is reported as scopeChanged.
ZeltoConnectedCashOperator ZeltoConnectedAccount::cashOperator(const ZeltoConnectedScope& scope) const
{
    const auto current = this->scope();
    if (!current || *current != scope || !m_state.context || !m_saved || !m_saved->destination)
        throw Error::scopeChanged();
    const auto& destination = *m_saved->destination;
    const auto& context = *m_state.context;
    if (destination.tenantId != scope.tenantID || destination.tenantDocumentId != scope.tenantDocumentID
        || destination.branchId != scope.branchID || !scope.registerID || *scope.registerID != destination.registerId
        || destination.userId != context.user.id)
        throw Error::scopeChanged();
    const auto& listed = m_state.registers;
    if (std::none_of(listed.begin(), listed.end(), [&](const auto& r) {
            return r.documentId == *scope.registerID && r.branchDocumentId == scope.branchID && r.active;
        }))
        throw Error::scopeChanged();
    return {ZeltoConnectedOwner{destination, m_saved->deviceId}, context.user.role};
}

ZeltoConnectedOwner ZeltoConnectedAccount::saleOwner(const ZeltoConnectedScope& scope) const
{
    // A missing or blank currency passes. " mxn " is trimmed and upper-cased to "MXN" and passes
    // too, while "USD" is refused.
    if (m_state.context && m_state.context->tenant.currencyCode) {
        const QString currency = m_state.context->tenant.currencyCode->trimmed().toUpper();
        if (!currency.isEmpty() && currency != QLatin1String("MXN"))
            throw ZeltoError::invalid(QStringLiteral("Para cobrar en Zelto, la empresa debe operar en pesos mexicanos (MXN)."));
    }
    return cashOperator(scope).owner;
}

void ZeltoConnectedAccount::checkOwner(const ZeltoConnectedOwner& owner) const
{
    if (saleOwner(owner.scope()) != owner)
        throw Error::scopeChanged();
}

QCoro::Task<QByteArray> ZeltoConnectedAccount::saleScopedGet(QString path, ZeltoConnectedQuery query,
                                                             ZeltoConnectedOwner owner,
                                                             std::optional<QString> idempotencyKey,
                                                             ZeltoCancelToken cancel)
{
    // Noted before the request. The owner alone would not show a place that was left and entered
    // again during the wait, so both are compared after it.
    const QUuid revision = m_scopeRevision;
    checkOwner(owner);
    auto reading = authorizedReadResponse(path, query, owner.destination.tenantId, owner.destination.branchId,
                                                       revision, idempotencyKey, std::nullopt, cancel);
    const auto reply = co_await reading;
    if (!isSuccess(reply.status))
        throw Error::status(reply.status);
    if (m_scopeRevision != revision)
        throw Error::scopeChanged();
    checkOwner(owner);
    co_return reply.body;
}

QCoro::Task<QByteArray> ZeltoConnectedAccount::authorizeRegisterEvent(QString socketID, QString channel,
                                                                      ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    const QUuid revision = m_scopeRevision;
    checkOwner(owner);
    const QByteArray body = writeJsonBytes(JsonValue(JsonValue::Object{{"socket_id", socketID}, {"channel_name", channel}}));
    // Sent as a POST because it has a body, yet through the read path, so that a 401 leads to a
    // renewal and one repeat.
    auto reading = authorizedReadResponse(QStringLiteral("/api/mobile/realtime/pusher/auth"), {},
                                                       owner.destination.tenantId, owner.destination.branchId, revision,
                                                       std::nullopt, body, cancel);
    const auto reply = co_await reading;
    if (!isSuccess(reply.status))
        throw Error::status(reply.status);
    if (m_scopeRevision != revision)
        throw Error::scopeChanged();
    checkOwner(owner);
    co_return reply.body;
}

// ---- What writes build on --------------------------------------------------------

std::optional<QString> ZeltoConnectedAccount::savedDeviceID() const
{
    if (!m_saved)
        return std::nullopt;
    return m_saved->deviceId;
}

bool ZeltoConnectedAccount::savedSessionStillStored() const
{
    if (!m_saved)
        return false;
    try {
        // Replaces the session by itself, so that the store compares what it holds with m_saved.
        // Any error, whatever its cause, counts as no longer stored.
        m_store->replace(m_saved, m_saved);
    } catch (...) {
        return false;
    }
    return true;
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccount::sendWrite(ZeltoConnectedWrite write, ZeltoCancelToken cancel)
{
    // Raised here, before the task is handed back, so that nothing can slip
    // in between the caller's checks and the flag.
    setPOSWriting(true);
    return sendRaised(std::move(write), std::move(cancel));
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccount::sendRaised(ZeltoConnectedWrite write, ZeltoCancelToken cancel)
{
    const ZeltoCancelToken lifetime = m_lifetime;
    std::exception_ptr failure;
    ZeltoConnectedResponse reply;
    try {
        auto sending = sendOnce(std::move(write), std::move(cancel));
        reply = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the flag is lowered, which touches the account. After that the flag goes
    // down for a reply, an error and a cancellation alike.
    lifetime.throwIfCancelled();
    setPOSWriting(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return reply;
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccount::sendOnce(ZeltoConnectedWrite write, ZeltoCancelToken cancel)
{
    const auto url = serviceURL(write.path, write.query);
    // Nothing has left the device at this point, and the mark tells the caller so.
    if (!url || !m_accessToken)
        throw Error::invalidResponse().markedNothingSent();
    // The device id comes from the write itself and not from m_saved. A 401 is returned as it is;
    // renewing is left to sendRenewing().
    ZeltoConnectedRequest request =
        framed(*url, write.method, write.timeout, write.deviceID, m_userAgent, *m_accessToken, cancel);
    request.setHeader("X-Tenant-Id", write.tenant.toUtf8());
    request.setHeader("X-Branch-DocumentId", write.branch.toUtf8());
    if (write.posBranch)
        request.setHeader("X-POS-Branch", write.posBranch->toUtf8());
    if (write.body) {
        request.setHeader("Content-Type", write.contentType);
        request.body = write.body;
    }
    auto sending = transmit(std::move(request));
    co_return co_await sending;
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccount::transmit(ZeltoConnectedRequest request) const
{
    const ZeltoCancelToken lifetime = m_lifetime;
    // The request ends when its caller or the account is cancelled, whichever comes first.
    request.cancel = request.cancel.either(lifetime);
    auto sending = m_send(std::move(request));
    // Whatever a transport that went on regardless brings back, an account
    // that went meanwhile ends its requests as cancelled.
    try {
        ZeltoConnectedResponse reply = co_await sending;
        lifetime.throwIfCancelled();
        co_return reply;
    } catch (...) {
        lifetime.throwIfCancelled();
        throw;
    }
}

QCoro::Task<ZeltoConnectedResponse> ZeltoConnectedAccount::sendRenewing(ZeltoConnectedWrite write,
                                                                       ZeltoCancelToken cancel)
{
    const QUuid noted = m_identity;
    const std::optional<QString> sent = m_accessToken;
    // Passes a copy, since the same write may be needed for the second attempt. It calls
    // sendOnce() directly, so the writing flag is not raised here.
    auto first = sendOnce(write, cancel);
    ZeltoConnectedResponse reply = co_await first;
    checkIdentity(noted, cancel);
    if (reply.status != 401)
        co_return reply;
    // Renews only if no one else has replaced the token during the wait, as in
    // authorizedReadResponse().
    if (m_accessToken == sent) {
        auto renewal = renew(cancel);
        co_await renewal;
        checkIdentity(noted, cancel);
    }
    if (!m_accessToken)
        throw Error::status(401);
    auto second = sendOnce(std::move(write), cancel);
    reply = co_await second;
    checkIdentity(noted, cancel);
    co_return reply;
}

// Reloads the context and the registers in place. Unlike showContext() it keeps the selected
// register and the scope revision, so reads under way stay valid.
QCoro::Task<> ZeltoConnectedAccount::refreshSettingsContext(ZeltoConnectedOwner owner, ZeltoCancelToken cancel)
{
    const QUuid revision = m_scopeRevision;
    const ZeltoConnectedScope scope = owner.scope();
    const auto sameOperator = [&] {
        if (cashOperator(scope).owner != owner)
            throw Error::scopeChanged();
    };
    sameOperator();
    const auto& destination = owner.destination;
    std::optional<QString> tenant = destination.tenantId;
    std::optional<QString> branch = destination.branchId;
    auto fetching = fetchContext(tenant, branch, cancel);
    const ZeltoConnectedContext context = co_await fetching;
    if (context.user.id != destination.userId || context.tenant.documentId != destination.tenantDocumentId
        || !context.hasPOSAccess)
        throw Error::scopeChanged();
    auto loading = activeRegisters(context, cancel);
    std::vector<ZeltoConnectedRegister> registers = co_await loading;
    // The two requests took time, so the place and the operator are checked again before anything
    // is written to the state.
    if (m_scopeRevision != revision)
        throw Error::scopeChanged();
    sameOperator();
    // If the register in use is no longer listed, this throws before the update and the state
    // keeps its old context and list.
    if (std::none_of(registers.begin(), registers.end(),
                     [&](const auto& r) { return r.documentId == destination.registerId; }))
        throw Error::registerRequired();
    update([&](State& s) {
        s.context = context;
        s.registers = std::move(registers);
    });
}
