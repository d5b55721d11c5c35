/*
 * Runs one browser sign-in at a time as a small state machine: idle, starting, waiting, polling,
 * delivered, and back to idle. start() obtains a request and its challenge, openBrowser() shows
 * the page, waitForApproval() polls for the tokens, and acknowledge() or cancel() closes the
 * attempt. The coroutines share the phase and the current attempt, and either can change during a
 * co_await. After each wait that is followed by more work on the client, the code therefore checks
 * the lifetime token first and the phase and challenge second.
 */
#include "connected/session/ZeltoConnectedAuth.h"

#include <algorithm>

#include <QProcess>

#include "connected/session/ZeltoConnectedAuthWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "platform/ZeltoAppInfo.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoCrypto.h"

using AuthError = ZeltoConnectedAuthError;
using Case = ZeltoConnectedAuthError::Case;
using namespace std::chrono_literals;

namespace {

// Seconds; the shortest pause after a busy reply, even when the service's own interval is smaller.
constexpr int kBusyPollInterval = 5;
using ZeltoConnectedAuthWire::kMaximumPollInterval;

[[noreturn]] void fail(Case kind)
{
    throw AuthError(kind);
}

// Widens to the clock's nanoseconds; started() has already limited the count to 1800, so the
// conversion cannot overflow.
std::chrono::nanoseconds seconds(int64_t count)
{
    return std::chrono::seconds(count);
}

// Fire and forget: tells the service to drop a request nobody can cancel any
// more. Owns everything it uses, so it outlives its caller safely.
QCoro::Task<> sendAndForget(ZeltoConnectedSend transport, ZeltoConnectedRequest request)
{
    try {
        auto sending = transport(std::move(request));
        co_await sending;
    } catch (...) {
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const ZeltoConnectedAuthCredentials&)
{
    return stream << ZeltoConnectedAuthCredentials::redacted().toStdString();
}

QDebug operator<<(QDebug debug, const ZeltoConnectedAuthCredentials&)
{
    // Restores the caller's quoting and spacing, which noquote() changes on the shared stream.
    QDebugStateSaver saver(debug);
    debug.noquote() << ZeltoConnectedAuthCredentials::redacted();
    return debug;
}

ZeltoConnectedAuth::ZeltoConnectedAuth()
    : ZeltoConnectedAuth(
          ZeltoConnectedHTTP::send,
          [](const QUrl& url) {
              // The address goes as a single argument with no shell in between, so its characters
              // need no quoting.
              return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
          },
          QString::fromLatin1(ZeltoAppInfo::kShortVersion), ZeltoClock::system())
{
}

ZeltoConnectedAuth::ZeltoConnectedAuth(ZeltoConnectedSend transport, Open open, QString appVersion, ZeltoClock& clock)
    : m_transport(std::move(transport)), m_open(std::move(open)), m_appVersion(std::move(appVersion)), m_clock(clock)
{
}

ZeltoConnectedAuth::~ZeltoConnectedAuth()
{
    // Requests and poll pauses carry a token joined to this one, so they end here, and resumed
    // coroutines see it before using members.
    m_lifetime.cancel();
}

QString ZeltoConnectedAuth::makeVerifier()
{
    QByteArray bytes;
    try {
        // 32 bytes make 44 base64 characters, the last a "=" that is dropped, which leaves 43.
        bytes = ZeltoCrypto::randomBytes(32);
    } catch (...) {
        fail(Case::unavailable);
    }
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString ZeltoConnectedAuth::codeChallenge(const QString& verifier)
{
    // The hash covers the verifier's base64url text, not the 32 bytes behind it; hashing the bytes
    // would give a challenge that does not match the verifier sent later.
    return QString::fromLatin1(ZeltoCrypto::sha256(verifier.toUtf8())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QUrl> ZeltoConnectedAuth::browserURL(const QString& requestID)
{
    // The check admits only letters, digits, "-" and "_", so the id can be appended to the query
    // without escaping.
    if (!ZeltoConnectedAuthWire::isRequestIdentifier(requestID))
        return std::nullopt;
    const QUrl url = ZeltoConnectedHTTP::origin().resolved(QUrl(QStringLiteral("/zelto/access?requestId=") + requestID));
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

ZeltoConnectedRequest ZeltoConnectedAuth::request(const char* segment, const JsonValue& payload,
                                                  std::chrono::milliseconds timeout, const ZeltoCancelToken& cancel) const
{
    ZeltoConnectedRequest request;
    const QUrl url = ZeltoConnectedHTTP::origin().resolved(QUrl(QStringLiteral("/api/zelto/auth/") + QLatin1String(segment)));
    if (!url.isValid() || url.isRelative())
        fail(Case::unavailable);
    request.url = url.toString(QUrl::FullyEncoded);
    request.method = "POST";
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = writeJsonBytes(payload);
    request.timeout = timeout;
    // Even a call made with an empty token stays tied to the client's lifetime.
    request.cancel = cancel.either(m_lifetime);
    return request;
}

JsonValue ZeltoConnectedAuth::authorization(const Attempt& attempt) const
{
    // The verifier proves that the caller is the one who started the request, so poll, ack and
    // cancel all send this same pair.
    return JsonValue(JsonValue::Object{{"requestId", attempt.requestID}, {"codeVerifier", attempt.verifier}});
}

void ZeltoConnectedAuth::discard(const Attempt& attempt) const
{
    // Building the request can throw before the coroutine exists; this catch covers that part, and
    // sendAndForget() swallows the failures of the call itself.
    try {
        sendAndForget(m_transport, request("cancel", authorization(attempt), kCallTimeout, ZeltoCancelToken()));
    } catch (...) {
    }
}

bool ZeltoConnectedAuth::isCurrent(const ZeltoConnectedAuthChallenge& challenge) const
{
    // A delivered attempt stays current until acknowledge() or cancel() ends it; one still
    // starting has no attempt and is not current.
    return m_attempt && m_attempt->challenge == challenge
        && (m_phase == Phase::waiting || m_phase == Phase::polling || m_phase == Phase::delivered);
}

std::optional<QUrl> ZeltoConnectedAuth::accessAddress(const ZeltoConnectedAuthChallenge& challenge) const
{
    // isCurrent() also guarantees that m_attempt is set, which the dereference below relies on.
    if (!isCurrent(challenge) || m_phase == Phase::delivered)
        return std::nullopt;
    return browserURL(m_attempt->requestID);
}

QCoro::Task<ZeltoConnectedAuthChallenge> ZeltoConnectedAuth::start(QString deviceID, ZeltoCancelToken cancel)
{
    if (m_phase != Phase::idle)
        fail(Case::alreadyInProgress);
    if (!ZeltoConnectedAuthWire::isDeviceIdentifier(deviceID))
        fail(Case::invalidDevice);
    // One id serves twice: it marks this start call while it runs and becomes the id of the
    // challenge handed out.
    const QUuid id = QUuid::createUuid();
    m_phase = Phase::starting;
    m_starting = id;
    m_attempt.reset();
    const auto started = m_clock.monotonic();
    // A copy, because the client may be destroyed during the wait and m_lifetime with it.
    const ZeltoCancelToken lifetime = m_lifetime;
    // Both tests are needed: cancel() resets only the phase, and a newer start() sets the same
    // phase under another id. It reads members, so call it only after the lifetime check.
    const auto stillStarting = [this, id] { return m_phase == Phase::starting && m_starting == id; };

    std::exception_ptr failure;
    try {
        const QString verifier = makeVerifier();
        const JsonValue payload(JsonValue::Object{
            {"codeChallenge", codeChallenge(verifier)},
            {"deviceId", deviceID},
            {"deviceUserAgent", QString(QStringLiteral("Quembino Zelto/") + m_appVersion)},
            {"deviceName", "Quembino Zelto macOS"},
            {"devicePlatform", "macos"},
            {"method", "browser"},
        });
        // Held in a local so that the task lives until the await below has finished.
        auto starting = m_transport(request("start", payload, kCallTimeout, cancel));
        const auto reply = co_await starting;
        // Must come before anything that touches the client: past this line the members are known
        // to exist.
        lifetime.throwIfCancelled();
        if (reply.status < 200)
            fail(Case::unavailable);
        if (reply.status >= 300)
            fail(reply.status == 429 ? Case::rateLimited : Case::unavailable);

        const ZeltoConnectedAuthWire::Started answer = ZeltoConnectedAuthWire::started(reply.body);
        Attempt attempt;
        attempt.requestID = answer.requestID;
        attempt.challenge = {id, answer.userCode};
        attempt.verifier = verifier;
        // Counted from before the start call went out.
        attempt.deadline = started + seconds(answer.expiresIn);
        attempt.interval = int(answer.pollInterval);

        if (stillStarting() && !cancel.isCancelled()) {
            // A slow answer can use up the whole allowance: with expiresIn 5 and a reply after 6
            // seconds the attempt is already over. The throw lands in the catch below, which leads
            // back to idle.
            if (m_clock.monotonic() >= attempt.deadline)
                fail(Case::expired);
            m_phase = Phase::waiting;
            m_attempt = attempt;
            co_return attempt.challenge;
        }
        // Cancelled or replaced while the service answered: the request it
        // made must not stay open there.
        discard(attempt);
        fail(Case::cancelled);
    } catch (...) {
        // Kept rather than handled here, so that the checks below run in one order for every
        // failure.
        failure = std::current_exception();
    }

    // The transport may have thrown because the client went, in which case the check after the
    // await was skipped.
    lifetime.throwIfCancelled();
    // The phase now belongs to cancel() or to a newer start, so it is left as it is.
    if (!stillStarting())
        fail(Case::cancelled);
    m_phase = Phase::idle;
    // The caller's own cancellation outranks whatever error it produced in the transport.
    if (cancel.isCancelled())
        fail(Case::cancelled);
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError&) {
        throw;
    } catch (const ZeltoConnectedError& error) {
        // Only the unverified service keeps its own case; other transport errors become
        // unavailable.
        fail(error.kind() == ZeltoConnectedError::Case::untrustedService ? Case::untrustedService : Case::unavailable);
    } catch (...) {
        fail(Case::unavailable);
    }
}

void ZeltoConnectedAuth::openBrowser(const ZeltoConnectedAuthChallenge& challenge)
{
    if (!isCurrent(challenge) || m_phase == Phase::delivered)
        fail(Case::cancelled);
    // Expiry is reported without ending the attempt; the phase changes only in the polling call or
    // in cancel().
    if (m_clock.monotonic() >= m_attempt->deadline)
        fail(Case::expired);
    const auto url = accessAddress(challenge);
    if (!url)
        fail(Case::invalidResponse);
    // The phase is untouched on failure, so the same request can be opened again.
    if (!m_open(*url))
        fail(Case::browser);
}

void ZeltoConnectedAuth::checkPolling(const ZeltoConnectedAuthChallenge& challenge, const ZeltoCancelToken& cancel) const
{
    // Run after each wait: cancel() may have reset the attempt, or another one may have taken its
    // place.
    if (m_phase != Phase::polling || !m_attempt || m_attempt->challenge != challenge || cancel.isCancelled())
        fail(Case::cancelled);
    if (m_clock.monotonic() >= m_attempt->deadline)
        fail(Case::expired);
}

QCoro::Task<ZeltoConnectedAuthCredentials> ZeltoConnectedAuth::waitForApproval(ZeltoConnectedAuthChallenge challenge,
                                                                                 ZeltoCancelToken cancel)
{
    // The same challenge already polling or delivered reports alreadyInProgress; a stale or
    // unknown one reports cancelled.
    if (m_phase != Phase::waiting || !m_attempt || m_attempt->challenge != challenge)
        fail(isCurrent(challenge) ? Case::alreadyInProgress : Case::cancelled);
    m_phase = Phase::polling;
    // A copy, since cancel() may reset m_attempt while this coroutine is suspended and the
    // clean-up still needs the id and verifier.
    const Attempt attempt = *m_attempt;
    int interval = attempt.interval;
    const ZeltoCancelToken lifetime = m_lifetime;
    // The pauses between polls end with the client too.
    const ZeltoCancelToken pausing = cancel.either(lifetime);

    std::exception_ptr failure;
    try {
        for (;;) {
            const auto now = m_clock.monotonic();
            if (now >= attempt.deadline)
                fail(Case::expired);
            // Rounded up: with 0.4 ms left, rounding down would give a pause of zero and a spin of
            // polls until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(attempt.deadline - now);
            // The pause comes before the first poll too, and never runs past the deadline: with 3
            // seconds left and an interval of 5, it lasts 3.
            auto pause = pausing.sleep(m_clock, std::min<std::chrono::milliseconds>(left, std::chrono::seconds(interval)));
            co_await pause;
            lifetime.throwIfCancelled();
            checkPolling(challenge, cancel);

            ZeltoConnectedResponse reply;
            try {
                auto polling = m_transport(request("poll", authorization(attempt), kCallTimeout, cancel));
                reply = co_await polling;
                lifetime.throwIfCancelled();
            } catch (const ZeltoConnectedError& error) {
                // A transport error can be the effect of the client's end, so this precedes the
                // use of members in checkPolling().
                lifetime.throwIfCancelled();
                if (error == ZeltoConnectedError::invalidResponse())
                    fail(Case::invalidResponse);
                // Polling again meets the same certificate.
                if (error == ZeltoConnectedError::untrustedService())
                    fail(Case::untrustedService);
                checkPolling(challenge, cancel);
                // A failed call is retried with a doubled pause, 5 then 10 seconds for example, up
                // to the maximum.
                interval = std::min(kMaximumPollInterval, std::max(2 * interval, attempt.interval));
                continue;
            } catch (const ZeltoCancelled&) {
                // If the client's end caused this, the lifetime check after the loop replaces the
                // error with ZeltoCancelled.
                fail(Case::cancelled);
            }
            checkPolling(challenge, cancel);
            if (reply.status == 429 || (reply.status >= 500 && reply.status <= 599)) {
                // From an interval of 2, the first busy reply gives max(4, 5) = 5 seconds and the
                // next 10, subject to the maximum.
                interval = std::min(kMaximumPollInterval, std::max(2 * interval, kBusyPollInterval));
                continue;
            }
            if (reply.status == 401 || reply.status == 403)
                fail(Case::denied);
            if (reply.status == 410)
                fail(Case::expired);
            if (reply.status < 200 || reply.status > 299)
                fail(Case::unavailable);

            std::optional<ZeltoConnectedAuthCredentials> result = ZeltoConnectedAuthWire::polled(reply.body);
            if (!result) {
                // A pending answer shows the service is reachable again, so the back-off is
                // dropped.
                interval = attempt.interval;
                continue;
            }
            // m_attempt stays set, because acknowledge() and cancel() still need its id and
            // verifier.
            m_phase = Phase::delivered;
            co_return *result;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    lifetime.throwIfCancelled();
    // cancel() or a later attempt has taken over the state; clearing it here would destroy theirs.
    if (!isCurrent(challenge))
        fail(Case::cancelled);
    // Idle before the error leaves, so the caller can start a new attempt at once.
    m_phase = Phase::idle;
    m_attempt.reset();
    Case reported = Case::unavailable;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError& error) {
        reported = error.kind();
    } catch (...) {
        // A pause ended by the caller's token arrives here as something other than an AuthError,
        // hence the look at the token.
        reported = cancel.isCancelled() ? Case::cancelled : Case::unavailable;
    }
    // After a denial or expiry there is no open request left to withdraw; in the other cases the
    // service is told without waiting for its answer.
    if (reported != Case::denied && reported != Case::expired)
        discard(attempt);
    fail(reported);
}

QCoro::Task<> ZeltoConnectedAuth::acknowledge(ZeltoConnectedAuthChallenge challenge)
{
    // A stale or repeated acknowledgement is silently ignored.
    if (m_phase != Phase::delivered || !m_attempt || m_attempt->challenge != challenge)
        co_return;
    const Attempt attempt = *m_attempt;
    // Cleared before the wait: a new start() need not wait for the service, and no member is used
    // after the co_await.
    m_phase = Phase::idle;
    m_attempt.reset();
    try {
        auto acknowledging = m_transport(request("ack", authorization(attempt), kAcknowledgeTimeout, ZeltoCancelToken()));
        co_await acknowledging;
    } catch (...) {
    }
}

QCoro::Task<> ZeltoConnectedAuth::cancel(std::optional<ZeltoConnectedAuthChallenge> challenge)
{
    if (challenge && !isCurrent(*challenge))
        co_return;
    std::optional<Attempt> attempt;
    // While starting there is no attempt to report yet; start() finds the phase changed when its
    // reply arrives and withdraws the request itself.
    if (m_phase == Phase::waiting || m_phase == Phase::polling || m_phase == Phase::delivered)
        attempt = m_attempt;
    m_phase = Phase::idle;
    m_attempt.reset();
    if (!attempt)
        co_return;
    bool told = false;
    try {
        auto cancelling = m_transport(request("cancel", authorization(*attempt), kCallTimeout, ZeltoCancelToken()));
        const auto reply = co_await cancelling;
        // A refusal and a failed call count the same: the service is not known to have dropped the
        // request.
        told = reply.status >= 200 && reply.status <= 299;
    } catch (...) {
    }
    // The local attempt is already over at this point; the error concerns only the request at the
    // service.
    if (!told)
        fail(Case::remoteCancellationFailed);
}
