#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDebug>
#include <QString>

#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"

// One Clip device of the provider settings.
struct ZeltoTerminalAdminClipDevice {
    QString serialNumber;
    std::optional<QString> label;
    bool enabled = true;
    bool isDefault = false;

    bool operator==(const ZeltoTerminalAdminClipDevice&) const = default;
};

// Whether a text is an https address with a host and no user part, without
// white space, at most 4096 bytes.
bool isHTTPS(const QString& text);

// The editable settings of both card-terminal providers, the typed
// credentials included. The credentials exist only here until
// clearCredentials() and in the one save body built from it; the draft
// never prints them.
class ZeltoTerminalAdminProviderDraft {
public:
    enum class PrintMode { noTicket, ticket };
    static constexpr std::array<PrintMode, 2> kPrintModes{PrintMode::noTicket, PrintMode::ticket};
    // "no_ticket", "ticket".
    static QString rawValue(PrintMode mode);
    static std::optional<PrintMode> printMode(const QString& raw);
    // "No imprimir en la terminal", "Imprimir en la terminal".
    static QString title(PrintMode mode);

    bool enabled = false;
    QString apiURL;
    QString apiKey;
    QString apiSecret;
    QString webhookSecret;
    std::vector<ZeltoTerminalAdminClipDevice> terminals;
    QString userID;
    QString storeID;
    QString posID;
    QString terminalID;
    QString terminalLabel;
    PrintMode printOnTerminal = PrintMode::noTicket;
    QString accessToken;

    bool operator==(const ZeltoTerminalAdminProviderDraft&) const = default;

    // The save body for `provider`, after every rule; credentials trimmed
    // and left out when blank. Throws invalidValue with the first broken
    // rule's Spanish reason.
    QByteArray encoded(ZeltoConnectedTerminalProvider provider) const;
    // Empties the four credentials; the rest stays.
    void clearCredentials();
    // At most one default Clip device; an index outside the list changes nothing.
    void setDefaultTerminal(qsizetype index, bool isDefault);

    // The only text form of a draft, whatever it holds.
    static constexpr const char* kRedacted = "ZeltoTerminalAdminProviderDraft(redacted)";
    QString description() const { return QString::fromLatin1(kRedacted); }
};

QDebug operator<<(QDebug debug, const ZeltoTerminalAdminProviderDraft& draft);
