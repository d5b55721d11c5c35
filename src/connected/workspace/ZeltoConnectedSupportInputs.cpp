/*
 * Ties the support screen to one account. The loader, the ticket client and the lookups for
 * pending writes and time zone capture the account's address, so the account must outlive the
 * inputs and the view built from them. The two system services, browser and file dialog, are
 * passed in or filled with defaults.
 */
#include "connected/workspace/ZeltoConnectedSupportInputs.h"

#include <QDesktopServices>
#include <QPointer>

#include "connected/gateway/ZeltoConnectedHistoryReads.h"
#include "connected/gateway/ZeltoConnectedSupportTickets.h"
#include "platform/ZeltoClock.h"

namespace ZeltoConnectedSupportInputs {

ZeltoConnectedSupportView::Inputs make(ZeltoConnectedAccount& account, std::function<void(const QUrl&)> openURL,
                                       ZeltoFileChooser::ChooseImportPath chooseFile)
{
    if (!openURL)
        openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!chooseFile)
        chooseFile = ZeltoFileChooser::system().importPath;
    ZeltoConnectedAccount* owner = &account;
    ZeltoConnectedSupportView::Inputs inputs;
    inputs.load = [owner](ZeltoConnectedSupportRoute route, QString query, ZeltoCancelToken cancel) {
        return ZeltoConnectedHistoryReads::support(*owner, route, std::move(query), cancel);
    };
    // Copied, not moved, because the tickets view below takes the same function.
    inputs.openURL = openURL;
    ZeltoSupportTicketsView::Inputs tickets{
        ZeltoSupportTicketsClient([owner](ZeltoSupportTicketsRequest request, ZeltoCancelToken cancel) {
            return ZeltoConnectedSupportTickets::supportTicketsRequest(*owner, std::move(request), cancel);
        }),
        [owner]() -> std::optional<ZeltoSupportPendingWrites> {
            // The context is looked up at each call, so a change of branch after make is followed;
            // without a session there is no identity to file the writes under.
            const auto& context = owner->state().context;
            if (!context)
                return std::nullopt;
            return ZeltoSupportPendingWrites::forIdentity(context->user.id, context->tenant.documentId,
                                                          context->branch.documentId);
        },
        openURL,
        [chooseFile](QWidget* parent) {
            return chooseFile(parent, QStringLiteral("Adjuntar archivo"), QStringLiteral("Todos los archivos (*)"));
        },
        [owner] {
            const auto& context = owner->state().context;
            // No session and a tenant with no time zone both pass an empty name.
            return ZeltoTimeZone::branch(context ? context->tenant.timezone.value_or(QString()) : QString());
        }};
    inputs.tickets = std::move(tickets);
    return inputs;
}

}  // namespace ZeltoConnectedSupportInputs
