#pragma once

#include <vector>

#include <QAbstractListModel>

#include "support/tickets/wire/ZeltoSupportTicket.h"

// Tickets as rows of a list view, drawn only as they scroll in: the list is
// one reply that grows with the account.
class ZeltoSupportTicketListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setTickets(std::vector<ZeltoSupportTicket> tickets);
    const std::vector<ZeltoSupportTicket>& tickets() const { return m_tickets; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The title and code, then status and priority, as plain text.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<ZeltoSupportTicket> m_tickets;
};
