#pragma once

#include <cstdint>
#include <optional>

#include <QStyledItemDelegate>

class QAbstractItemView;

// The quick-number cell of an inventory table, painted for every row: the
// article's number, or "Asignar" as a link when the operator may edit it,
// or "—" when not. A click on an editable cell emits editRequested() for its
// row, as do Return and Space on it once the arrows reached it in its view. The model gives, per cell, the number (Qt::DisplayRole, an integer
// or nothing), whether it is editable (kEditableRole) and the product name
// (kProductNameRole).
class ZeltoQuickNumberInventoryCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kEditableRole = Qt::UserRole + 40;
    static constexpr int kProductNameRole = Qt::UserRole + 41;

    // The cell of `view`, which owns it.
    explicit ZeltoQuickNumberInventoryCell(QAbstractItemView* view);

    // What the cell reads: the number, else "Asignar" (editable) or "—".
    static QString text(std::optional<int64_t> number, bool editable);
    // What a model gives the cell for `role`: the number, whether it is
    // editable, the product's name, and what assistive technology reads:
    // the cell's own text, described as the product's number.
    static QVariant data(std::optional<int64_t> number, const QString& productName, bool editable, int role);
    // What assistive technology reads after an editable cell's text.
    static QString spokenLabel(const QString& productName);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void editRequested(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
