#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedAuth.h"
#include "connected/session/ZeltoConnectedCashOperator.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedReadRoute.h"
#include "connected/session/ZeltoConnectedRegister.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "connected/session/ZeltoConnectedSavedSession.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "connected/session/ZeltoConnectedSessionStore.h"
#include "connected/session/ZeltoConnectedWrite.h"

class ZeltoSettingsStore;

// Which start-up stage the account is in.
enum class ZeltoConnectedStartupPhase { session, workspace, registers };

// The one object through which the connected mode talks to the web service:
// the session (saved session, tokens, sign-in and sign-out, the chosen
// company, branch and register) and the service operations every connected
// model calls. Lives on the main thread for the life of the process.
//
// Two generations protect waiting work: `identity` changes whenever the local
// session is cleared or a sign-in is abandoned (work that remembered it stops
// with ZeltoCancelled), `scopeRevision` whenever the context, company, branch
// or register changes (reads that carry it stop with scopeChanged).
//
// An account that goes ends every request it sent that is still under way:
// each finishes with ZeltoCancelled (none is sent again), and every
// operation of it that was waiting wakes to ZeltoCancelled without touching
// anything of the account.
class ZeltoConnectedAccount final : public QObject {
    Q_OBJECT
public:
    struct State {
        std::optional<ZeltoConnectedContext> context;
        std::vector<ZeltoConnectedRegister> registers;
        std::optional<QString> registerID;
        std::optional<ZeltoConnectedAuthChallenge> challenge;
        bool tryingBrowser = false;
        std::optional<ZeltoConnectedStartupPhase> startupPhase;
        std::optional<QString> failure;
        // Why this run has no web service at all (ZeltoConnectedHTTP::
        // serviceRefusal): no action runs, and the screens say so in place of
        // any way in.
        std::optional<QString> serviceRefusal;
        // Mirrors of private state, so observers see their changes.
        bool hasSavedSession = false;
        bool actionRunning = false;
        bool posWriting = false;

        bool operator==(const State&) const = default;
    };

    using DeviceID = std::function<QString()>;

    static constexpr const char* kDeviceIDKey = "zelto.connected.deviceID";
    static constexpr std::chrono::milliseconds kRequestTimeout{15'000};

    // The program's account: the keyring store, the checked HTTPS transport,
    // a new sign-in client and the installation id kept in `settings`;
    // refused from the start when the transport has no service.
    static std::unique_ptr<ZeltoConnectedAccount> create(ZeltoSettingsStore& settings, QObject* parent = nullptr);
    ZeltoConnectedAccount(std::shared_ptr<ZeltoConnectedSessionStore> store, ZeltoConnectedSend send,
                          std::unique_ptr<ZeltoConnectedAuth> auth, DeviceID deviceID, QObject* parent = nullptr);
    ~ZeltoConnectedAccount() override;

    // The stored installation id, made (lowercase UUID) when missing or not a UUID.
    static QString installationID(ZeltoSettingsStore& settings);

    const State& state() const { return m_state; }
    bool hasSavedSession() const { return m_saved.has_value(); }
    bool hasAccessToken() const { return m_accessToken.has_value(); }
    // The device id of the saved session; nothing while signed out.
    std::optional<QString> savedDeviceID() const;
    bool isBusy() const { return m_action.has_value() || m_posWriting; }
    bool hasInFlightWrite() const { return m_posWriting; }
    // Present when a context with register access is loaded and a register is chosen.
    std::optional<ZeltoConnectedScope> scope() const;
    // The access page of the sign-in that shows `challenge`, for a phone or
    // another computer; nothing while no code is shown.
    std::optional<QUrl> signInAddress() const;
    const QString& userAgent() const { return m_userAgent; }
    QUuid identity() const { return m_identity; }
    QUuid scopeRevision() const { return m_scopeRevision; }

    // Written by the connected workspace and the settings screens.
    void setFailure(std::optional<QString> failure);
    void setContext(std::optional<ZeltoConnectedContext> context);
    void setTryingBrowser(bool trying);
    // Raised by the gateway's register-scoped writes while one is in flight.
    void setPOSWriting(bool writing);
    // From now on no account action runs, and `reason` is what the screens
    // show for the connected mode.
    void refuseService(QString reason);
    // Brings the program to the front when a browser sign-in completes.
    void setActivateApplication(std::function<void()> activate) { m_activate = std::move(activate); }

    // ---- Account actions: one at a time, never failing to the caller; the
    // outcome shows in state(), failures as its Spanish `failure` text.
    QCoro::Task<> restore();
    QCoro::Task<> signIn();
    void reopenBrowser();
    QCoro::Task<> cancelSignIn();
    QCoro::Task<> selectCompany(QString tenantID);
    QCoro::Task<> selectBranch(QString branchID);
    QCoro::Task<> selectRegister(QString registerID);
    QCoro::Task<> refreshRegisters();
    QCoro::Task<> signOut();

    // New access token, shared by every caller that waits meanwhile.
    QCoro::Task<> renew(ZeltoCancelToken cancel = {});

    // ---- Service operations (request frame and reads)
    // One authorised request: GET, or POST with a JSON read body; on 401
    // renews once when the token sent is still current and sends once more.
    // Returns every status unjudged.
    QCoro::Task<ZeltoConnectedResponse> authorizedReadResponse(QString path, ZeltoConnectedQuery query,
                                                               std::optional<QString> tenant,
                                                               std::optional<QString> branch,
                                                               std::optional<QUuid> readRevision,
                                                               std::optional<QString> idempotencyKey,
                                                               std::optional<QByteArray> readBody,
                                                               ZeltoCancelToken cancel = {});
    // A catalogue read for exactly the current workspace; the 2xx body.
    QCoro::Task<QByteArray> get(ZeltoConnectedReadRoute route, ZeltoConnectedQuery query, ZeltoConnectedScope scope,
                                ZeltoCancelToken cancel = {});
    // Who operates the register of `scope` now: the saved destination with
    // the saved device id, and the context user's role. Throws scopeChanged
    // unless `scope` is the current scope, the saved destination and the
    // context's user agree with it, and its register is listed active in its
    // branch.
    ZeltoConnectedCashOperator cashOperator(const ZeltoConnectedScope& scope) const;
    // The owner under which this session may sell in `scope`; throws
    // scopeChanged or ZeltoError (company not in MXN).
    ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope& scope) const;
    // The owner of quotes: the selling owner, with its failures.
    ZeltoConnectedOwner quoteOwner(const ZeltoConnectedScope& scope) const { return saleOwner(scope); }
    // An authorised GET for a register's owner; the 2xx body.
    QCoro::Task<QByteArray> saleScopedGet(QString path, ZeltoConnectedQuery query, ZeltoConnectedOwner owner,
                                          std::optional<QString> idempotencyKey, ZeltoCancelToken cancel = {});
    // Signs a live-event channel subscription; the 2xx body.
    QCoro::Task<QByteArray> authorizeRegisterEvent(QString socketID, QString channel, ZeltoConnectedOwner owner,
                                                   ZeltoCancelToken cancel = {});
    // The body of the token refresh and of the logout.
    JsonValue deviceBody(const ZeltoConnectedSavedSession& session) const;

    // ---- What writes build on
    // Under the saved-session store's cross-process lock, the stored session
    // is still the one this account holds: a compare-and-replace with itself,
    // which writes nothing. False when another instance changed or cleared
    // it, nothing is saved here, or the lock or the keyring failed.
    bool savedSessionStillStored() const;
    // Sends a request its operation has just checked, exactly once, on the
    // common frame with the current token: no renewal, no retry, every status
    // returned unjudged; a URL that cannot be formed or a missing token
    // throws invalidResponse, marked nothingSent().
    QCoro::Task<ZeltoConnectedResponse> sendOnce(ZeltoConnectedWrite write, ZeltoCancelToken cancel = {});
    // sendOnce() for a request that changes nothing at the service (a tax
    // quote): on 401 it renews once when the token sent is still current
    // and sends once more, as the authorised reads do.
    QCoro::Task<ZeltoConnectedResponse> sendRenewing(ZeltoConnectedWrite write, ZeltoCancelToken cancel = {});
    // sendOnce() for a write: raises posWriting before returning and lowers
    // it on every way out.
    QCoro::Task<ZeltoConnectedResponse> sendWrite(ZeltoConnectedWrite write, ZeltoCancelToken cancel = {});
    // Reads the context and the branch's active registers again for `owner`
    // and stores both only when the operator, the company, the register
    // access and the workspace held throughout; throws scopeChanged, or
    // registerRequired when the owner's register is no longer active. The
    // scope revision stays, so reads in flight go on.
    QCoro::Task<> refreshSettingsContext(ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

Q_SIGNALS:
    void changed();

private:
    struct Renewal;

    template <typename Change>
    void update(Change&& change);
    void setSaved(std::optional<ZeltoConnectedSavedSession> saved);
    void setPhase(std::optional<ZeltoConnectedStartupPhase> phase);
    void newScopeRevision() { m_scopeRevision = QUuid::createUuid(); }
    void checkIdentity(const QUuid& noted, const ZeltoCancelToken& cancel = {}) const;

    QCoro::Task<> perform(std::function<QCoro::Task<>()> body);
    QCoro::Task<> restoreBody();
    QCoro::Task<> signInBody();
    QCoro::Task<> signOutBody();
    QCoro::Task<> changeScope(QString tenant, QString documentID, QString branch);
    QCoro::Task<ZeltoConnectedContext> fetchContext(std::optional<QString> tenant, std::optional<QString> branch,
                                                    ZeltoCancelToken cancel = {});
    QCoro::Task<> showContext(ZeltoConnectedContext context, std::optional<QString> restoreRegister);
    QCoro::Task<std::optional<ZeltoConnectedContext>> lapsedPlace(ZeltoConnectedDestination place);
    QCoro::Task<std::vector<ZeltoConnectedRegister>> activeRegisters(ZeltoConnectedContext context,
                                                                     ZeltoCancelToken cancel = {});
    void acceptRegister(const QString& registerID);
    void remember(const std::optional<ZeltoConnectedDestination>& destination);
    void clearLocalSession();
    void endLapsedSession();
    QCoro::Task<> runRenewal(std::shared_ptr<Renewal> renewal, QUuid noted, ZeltoConnectedSavedSession notedSaved);
    ZeltoConnectedRequest deviceRequest(const QString& path, const ZeltoConnectedSavedSession& session) const;
    void checkOwner(const ZeltoConnectedOwner& owner) const;
    QCoro::Task<ZeltoConnectedResponse> sendRaised(ZeltoConnectedWrite write, ZeltoCancelToken cancel);
    // Hands `request` to the transport, to end when its caller cancels it
    // or this account goes.
    QCoro::Task<ZeltoConnectedResponse> transmit(ZeltoConnectedRequest request) const;

    // Cancelled by the destructor. Every operation keeps a copy, which
    // outlives the account, and checks it after each wait before it
    // touches the account again.
    ZeltoCancelToken m_lifetime;
    std::shared_ptr<ZeltoConnectedSessionStore> m_store;
    ZeltoConnectedSend m_send;
    std::unique_ptr<ZeltoConnectedAuth> m_auth;
    DeviceID m_deviceID;
    QString m_userAgent;
    std::function<void()> m_activate;

    std::optional<ZeltoConnectedSavedSession> m_saved;
    std::optional<QString> m_accessToken;
    QUuid m_identity;
    QUuid m_scopeRevision;
    std::optional<QUuid> m_action;
    bool m_posWriting = false;
    std::shared_ptr<Renewal> m_renewing;
    // Where the register sold when the service ended its session: the next
    // browser sign-in goes back there when the service allows it.
    std::optional<ZeltoConnectedDestination> m_lapsedPlace;
    State m_state;
};
