// The origins of this run and the way to the transport, which lives in the
// network module (ZeltoNetworkSystem): only the requests themselves need it.

#include "connected/session/ZeltoConnectedHTTP.h"

#include "connected/session/ZeltoConnectedHTTPState.h"
#include "connected/session/ZeltoNetworkSystem.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"

namespace {

// The service of this run, as the environment named it when first asked.
struct ProgramService {
    // The refusal is filled in only when reading the environment threw, and the service then stays
    // empty.
    std::optional<ZeltoConnectedService> service;
    std::optional<QString> refusal;
};

// The local static runs the lambda once, on the first call. A ZeltoError is kept as text instead
// of thrown, so later callers get the same refusal without the environment being read again.
const ProgramService& programService()
{
    static const ProgramService value = [] {
        ProgramService made;
        try {
            made.service = ZeltoConnectedService::fromEnvironment();
        } catch (const ZeltoError& error) {
            made.refusal = error.description();
        }
        return made;
    }();
    return value;
}

// The clock is borrowed, not owned, and may be null: clock() then falls back to the system's.
struct Override {
    QUrl origin;
    ZeltoClock* clock = nullptr;
};

std::optional<Override>& testing()
{
    static std::optional<Override> value;
    return value;
}

std::optional<QUrl>& downloadTesting()
{
    static std::optional<QUrl> value;
    return value;
}

}  // namespace

namespace ZeltoConnectedHTTPState {

const std::optional<ZeltoConnectedService>& programService()
{
    // The leading :: picks the function of the unnamed namespace; without it the name would
    // resolve to this one.
    return ::programService().service;
}

const std::optional<QString>& programRefusal()
{
    return ::programService().refusal;
}

void set(const QUrl& origin, ZeltoClock* clock)
{
    testing() = Override{origin, clock};
}

void setDownload(const QUrl& origin)
{
    downloadTesting() = origin;
}

void reset()
{
    testing().reset();
    downloadTesting().reset();
}

bool active()
{
    return testing().has_value();
}

ZeltoClock& clock()
{
    // A test may replace the origin and leave the clock null, so both are checked.
    if (testing() && testing()->clock)
        return *testing()->clock;
    return ZeltoClock::system();
}

}  // namespace ZeltoConnectedHTTPState

namespace ZeltoConnectedHTTP {

QUrl origin()
{
    // The override is asked first, so a test that set one never causes the environment to be read
    // here.
    if (testing())
        return testing()->origin;
    const ProgramService& program = programService();
    return program.service ? program.service->origin : QUrl();
}

std::optional<QString> serviceRefusal()
{
    // With an override in place the environment's refusal does not matter, because origin()
    // answers with the test's address.
    if (testing())
        return std::nullopt;
    return programService().refusal;
}

QUrl downloadOrigin()
{
    // This override is separate from the service's: a test that set only the service origin still
    // gets the built-in download area.
    if (downloadTesting())
        return *downloadTesting();
    // StrictMode leaves a malformed address invalid instead of letting QUrl correct it.
    static const QUrl builtIn(QStringLiteral(ZELTO_DOWNLOAD_ORIGIN), QUrl::StrictMode);
    return builtIn;
}

// A missing module fails the request inside its task, as any other failure
// of the transport would.
QCoro::Task<ZeltoConnectedResponse> send(ZeltoConnectedRequest request)
{
    const ZeltoNetworkSystem& network = ZeltoNetworkSystem::get();
    auto sending = network.send(std::move(request));
    co_return co_await sending;
}

// The sink is moved on to the network module, so whatever its callbacks capture must live until
// the task has ended.
QCoro::Task<Streamed> stream(ZeltoConnectedRequest request, Destination destination, Sink sink,
                             std::chrono::milliseconds total)
{
    const ZeltoNetworkSystem& network = ZeltoNetworkSystem::get();
    auto streaming = network.stream(std::move(request), destination, std::move(sink), total);
    co_return co_await streaming;
}

// ZeltoConnectedHTTPState::set() takes no TLS configuration, so the whole override goes through
// the network module.
void useForTesting(const QUrl& origin, const QSslConfiguration& ssl, ZeltoClock* clock)
{
    ZeltoNetworkSystem::get().useForTesting(origin, ssl, clock);
}

void resetTesting()
{
    ZeltoNetworkSystem::get().resetTesting();
}

void useDownloadForTesting(const QUrl& origin)
{
    ZeltoNetworkSystem::get().useDownloadForTesting(origin);
}

}  // namespace ZeltoConnectedHTTP
