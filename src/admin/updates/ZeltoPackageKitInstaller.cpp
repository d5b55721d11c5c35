/*
 * Installs one local package through a PackageKit transaction on D-Bus and reduces its end to
 * installed, dismissed or an exception. install() creates the transaction, subscribes to its
 * signals, starts InstallFiles and then waits until TransactionEnd has an exit code. The reply to
 * InstallFiles only says that the work was accepted; the result comes later through the signals,
 * or through the service leaving the bus.
 */
#include "admin/updates/ZeltoPackageKitInstaller.h"

#include <memory>
#include <optional>

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorodbuspendingreply.h>
#include <qcoro/qcorosignal.h>

#include "admin/updates/ZeltoMacUpdateError.h"

namespace {

constexpr const char* kService = "org.freedesktop.PackageKit";
constexpr const char* kPath = "/org/freedesktop/PackageKit";
constexpr const char* kInterface = "org.freedesktop.PackageKit";
constexpr const char* kTransaction = "org.freedesktop.PackageKit.Transaction";

// PackageKit's numbers: its "success" exit and its "not-authorized" error,
// which is what a closed or failed password dialog gives.
constexpr uint kExitSuccess = 1;
constexpr uint kErrorNotAuthorized = 48;

// The transaction's end as its signals tell it.
class TransactionEnd final : public QObject {
    Q_OBJECT
public:
    std::optional<uint> error;
    std::optional<uint> exit;

public Q_SLOTS:
    void onErrorCode(uint code, const QString&)
    {
        // The first error is kept, so a later one that merely follows from it cannot hide, for
        // instance, a refused authorization.
        if (!error)
            error = code;
    }
    void onFinished(uint exitCode, uint)
    {
        // Stored before the signal is emitted, because install() may resume inside the emit and
        // reads it at once.
        exit = exitCode;
        Q_EMIT ended();
    }
    // PackageKit left the bus before the transaction ended.
    void onVanished()
    {
        // 0 differs from kExitSuccess, so a vanished service ends as a failed installation. An
        // exit already received is left as it was.
        if (!exit)
            exit = 0;
        Q_EMIT ended();
    }
Q_SIGNALS:
    void ended();
};

bool missing(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected;
}

}  // namespace

ZeltoPackageKitInstaller::ZeltoPackageKitInstaller(QDBusConnection bus, uint64_t flags)
    : m_bus(std::move(bus)), m_flags(flags)
{
}

QCoro::Task<ZeltoPackageInstaller::Outcome> ZeltoPackageKitInstaller::install(QString path)
{
    // Copied before the first suspension, so the rest of the coroutine doesn't depend on this
    // object staying alive.
    const QDBusConnection bus = m_bus;
    const uint64_t flags = m_flags;
    if (!bus.isConnected())
        throw ZeltoMacUpdateError::noInstaller();

    QDBusMessage create = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                         QString::fromLatin1(kInterface), QStringLiteral("CreateTransaction"));
    QDBusPendingReply<QDBusObjectPath> created = bus.asyncCall(create);
    co_await created;
    if (created.isError()) {
        if (missing(created.error()))
            throw ZeltoMacUpdateError::noInstaller();
        throw ZeltoMacUpdateError::installFailed();
    }
    const QString transaction = created.value().path();

    // Listened to before the call, so a quick end is not missed.
    auto end = std::make_unique<TransactionEnd>();
    QDBusConnection watching = bus;
    const QString service = QString::fromLatin1(kService);
    const QString interface = QString::fromLatin1(kTransaction);
    watching.connect(service, transaction, interface, QStringLiteral("ErrorCode"), end.get(),
                     SLOT(onErrorCode(uint, QString)));
    watching.connect(service, transaction, interface, QStringLiteral("Finished"), end.get(),
                     SLOT(onFinished(uint, uint)));

    // If the service dies midway, no Finished signal will come; without this watcher the wait
    // below would not end.
    QDBusServiceWatcher vanishing(service, watching, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&vanishing, &QDBusServiceWatcher::serviceUnregistered, end.get(), &TransactionEnd::onVanished);

    QDBusMessage call = QDBusMessage::createMethodCall(service, transaction, interface, QStringLiteral("InstallFiles"));
    // The argument types choose the D-Bus signature: qulonglong goes out as a 64-bit unsigned
    // number and QStringList as an array of strings, which is what InstallFiles takes.
    call << QVariant::fromValue(qulonglong(flags)) << QVariant::fromValue(QStringList{path});
    QDBusPendingReply<> started = bus.asyncCall(call);
    co_await started;
    if (started.isError()) {
        if (missing(started.error()))
            throw ZeltoMacUpdateError::noInstaller();
        throw ZeltoMacUpdateError::installFailed();
    }
    // Finished may already have arrived while the reply was awaited. `ended` would then have been
    // emitted with nobody waiting, and waiting for it now could last forever.
    if (!end->exit) {
        auto finished = qCoro(end.get(), &TransactionEnd::ended);
        co_await finished;
    }
    watching.disconnect(service, transaction, interface, QStringLiteral("ErrorCode"), end.get(),
                        SLOT(onErrorCode(uint, QString)));
    watching.disconnect(service, transaction, interface, QStringLiteral("Finished"), end.get(),
                        SLOT(onFinished(uint, uint)));
    // An empty optional equals no number, so missing signals match neither case. Exit 1 without an
    // error is installed; error 48 is dismissed whatever the exit; exit 0 from a vanished service,
    // with no error, reaches the throw.
    if (end->exit == kExitSuccess && !end->error)
        co_return Outcome::installed;
    if (end->error == kErrorNotAuthorized)
        co_return Outcome::dismissed;
    throw ZeltoMacUpdateError::installFailed();
}

#include "ZeltoPackageKitInstaller.moc"
