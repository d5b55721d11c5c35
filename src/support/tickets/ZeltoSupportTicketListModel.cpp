/*
 * Feeds a list view from one vector of tickets, which setTickets replaces whole and data reads a
 * row at a time.
 */
#include "support/tickets/ZeltoSupportTicketListModel.h"

void ZeltoSupportTicketListModel::setTickets(std::vector<ZeltoSupportTicket> tickets)
{
    beginResetModel();
    m_tickets = std::move(tickets);
    endResetModel();
}

int ZeltoSupportTicketListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a ticket, which has no rows below it.
    return parent.isValid() ? 0 : int(m_tickets.size());
}

QVariant ZeltoSupportTicketListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_tickets.size()))
        return {};
    const ZeltoSupportTicket& ticket = m_tickets[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return QString(ticket.title + QLatin1Char('\n') + ticket.code + QStringLiteral(" \u00B7 ") + title(ticket.status)
                       + QStringLiteral(" \u00B7 ") + title(ticket.userPriority));
    // Assistive tools get the title without the second line.
    if (role == Qt::AccessibleTextRole)
        return ticket.title;
    return {};
}
