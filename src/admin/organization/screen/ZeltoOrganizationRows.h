#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QStringList>

// The rows of a long list of the pane (operators, invitations): a title,
// caption lines, and either a button or a value at the trailing edge.
// Assistive technology reads the title, then the rest of the row as its
// description. A model and a painting delegate rather than a widget per row,
// so that a company of thousands of operators is listed at once.
class ZeltoOrganizationRows final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString title;
        QStringList captions;
        // The button's text, or empty for none.
        QString button;
        // A value in the secondary colour at the trailing edge.
        QString value;
        bool operator==(const Row&) const = default;
    };
    enum Role { captionsRole = Qt::UserRole + 1, buttonRole, valueRole, idRole };

    explicit ZeltoOrganizationRows(QObject* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    // The row of `id`, or an invalid index.
    QModelIndex indexOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Row> m_rows;
};
