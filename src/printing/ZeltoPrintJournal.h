#pragma once

#include <optional>

#include <QString>
#include <QUuid>

struct ZeltoConnectedScope;

// Automatic printing prints a sale's ticket at most once, across screens,
// windows, processes, restarts and crashes: one marker file per sale or
// connected order is created, exclusively and durably, before any byte
// reaches a printer. Whoever creates it may print; everyone who finds it
// must not print automatically again. Manual prints never look here.
namespace ZeltoPrintJournal {

// "Quembino Zelto/Impresiones automáticas" and "… conectadas" in the data
// folder.
QString localFolder();
QString connectedFolder();

// True when this call created the sale's marker (print now), false when it
// existed already. Throws ZeltoError::storage when the folder or the marker
// cannot be written.
bool attempt(const QUuid& saleID);
bool attempt(const QUuid& saleID, const QString& folder);

// The one automatic print of a connected order, shared by every register of
// the branch.
class ConnectedAttempt {
public:
    enum class Claim {
        // The marker was created now: print.
        claimed,
        // The printer accepted the ticket earlier.
        alreadySent,
        // A print was requested earlier; it may or may not have come out.
        alreadyAttempted,
    };

    // Throws ZeltoConnectedError::invalidScope for an order id that is not
    // 1 to 200 ASCII letters, digits, "-" or "_"; touches no file.
    ConnectedAttempt(const ZeltoConnectedScope& scope, const QString& orderID,
                     const std::optional<QString>& folder = std::nullopt);

    const QString& marker() const { return m_marker; }
    // Throws ZeltoError::storage when the marker cannot be created.
    Claim claim() const;
    // Records that the printer took the whole ticket. Throws ZeltoError::storage.
    void accept() const;

private:
    QString m_marker;
};

}  // namespace ZeltoPrintJournal
