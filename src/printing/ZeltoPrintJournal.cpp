/*
 * Turns a sale or a connected order into a marker path and lets exclusive file creation decide who
 * prints. Local sales stop at that yes or no. Connected orders go further: claim() tells the
 * finder what state the marker is in, and accept() moves it from claimed to sent once the ticket
 * was taken. Nothing here removes a marker, so a claim outlives a print that failed.
 */
#include "printing/ZeltoPrintJournal.h"

#include <QDir>
#include <QFileInfo>

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoFileFailure.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoPaths.h"

namespace ZeltoPrintJournal {

namespace {

const QByteArray kClaimed("\x01", 1);
const QByteArray kSent("\x02", 1);
constexpr int64_t kMaxOrderIDBytes = 200;

ZeltoError storageFailure(const ZeltoFileError& error)
{
    return ZeltoError::storage(ZeltoFileFailure::sentence(QStringLiteral("No se pudo registrar la impresión automática"), error));
}

// Order ids name files and paths: letters, digits, "-" and "_" only.
bool validOrderID(const QString& orderID)
{
    const QByteArray bytes = orderID.toUtf8();
    if (bytes.isEmpty() || bytes.size() > kMaxOrderIDBytes)
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

QString productFolder(const char* name)
{
    return QDir::cleanPath(ZeltoPaths::applicationSupport() + u'/' + QLatin1String(ZeltoPaths::kProductFolder) + u'/'
                           + QString::fromUtf8(name));
}

// Creates the marker with its folders, all synced, unless it exists.
bool createMarker(const QString& path)
{
    try {
        ZeltoFiles::ensureFolder(QFileInfo(path).absolutePath());
        return ZeltoFiles::createExclusively(path, kClaimed);
    } catch (const ZeltoFileError& error) {
        throw storageFailure(error);
    }
}

}  // namespace

QString localFolder()
{
    return productFolder("Impresiones automáticas");
}

QString connectedFolder()
{
    return productFolder("Impresiones automáticas conectadas");
}

bool attempt(const QUuid& saleID)
{
    return attempt(saleID, localFolder());
}

bool attempt(const QUuid& saleID, const QString& folder)
{
    // The spelling of the id is part of the file name, so changing its case or braces would miss
    // existing markers and let old sales print again.
    return createMarker(folder + u'/' + saleID.toString(QUuid::WithoutBraces).toUpper());
}

ConnectedAttempt::ConnectedAttempt(const ZeltoConnectedScope& scope, const QString& orderID,
                                   const std::optional<QString>& folder)
{
    // Has to come before the key and the path are built from the id.
    if (!validOrderID(orderID))
        throw ZeltoConnectedError::invalidScope();
    // All registers of a branch share one marker per order.
    const std::string key = ZeltoCrypto::identityKey(
        {scope.tenantDocumentID.toStdString(), scope.branchID.toStdString(), orderID.toStdString()},
        JsonWriteOptions{false, true});
    m_marker = folder.value_or(connectedFolder()) + u'/' + QString::fromStdString(key);
}

ConnectedAttempt::Claim ConnectedAttempt::claim() const
{
    // Creation itself is the test. Looking for the file first and creating it afterwards would let
    // two registers both find nothing and both print.
    if (createMarker(m_marker))
        return Claim::claimed;
    try {
        const std::optional<QByteArray> content = ZeltoFiles::read(m_marker, 2);
        // Anything but the sent mark, a missing or unexpected content included, counts as
        // attempted. When in doubt the ticket is not printed again.
        return content == kSent ? Claim::alreadySent : Claim::alreadyAttempted;
    } catch (const ZeltoFileError&) {
        return Claim::alreadyAttempted;
    }
}

// Meant for the caller whose claim() returned claimed, after the printer took the ticket; the
// marker's present content is not checked here. After a crash between the two calls the claimed
// mark remains, and later claims answer alreadyAttempted.
void ConnectedAttempt::accept() const
{
    try {
        ZeltoFiles::replaceAtomically(m_marker, kSent);
    } catch (const ZeltoFileError& error) {
        throw storageFailure(error);
    }
}

}  // namespace ZeltoPrintJournal
