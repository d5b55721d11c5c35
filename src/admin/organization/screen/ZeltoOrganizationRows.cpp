/*
 * Keeps the rows of a list in one vector and serves each field through its own role, with the
 * title and the spoken description under Qt's standard roles. Replacing the rows resets the model,
 * so indexes taken earlier are no longer valid.
 */
#include "admin/organization/screen/ZeltoOrganizationRows.h"

ZeltoOrganizationRows::ZeltoOrganizationRows(QObject* parent) : QAbstractListModel(parent) {}

void ZeltoOrganizationRows::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QModelIndex ZeltoOrganizationRows::indexOf(const QString& id) const
{
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].id == id)
            return index(int(row));
    return {};
}

int ZeltoOrganizationRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ZeltoOrganizationRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::AccessibleDescriptionRole: {
        // A copy, so the row itself stays unchanged. Captions "A" and "B" with button "C" read "A.
        // B. C"; the value is read when the button is empty.
        QStringList parts = row.captions;
        const QString trailing = row.button.isEmpty() ? row.value : row.button;
        if (!trailing.isEmpty())
            parts.append(trailing);
        return parts.join(QStringLiteral(". "));
    }
    case captionsRole:
        return row.captions;
    case buttonRole:
        return row.button;
    case valueRole:
        return row.value;
    case idRole:
        return row.id;
    default:
        return {};
    }
}
