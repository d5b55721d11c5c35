#pragma once

#include <QStyledItemDelegate>

// The stock cell of both inventory tables: the model's text in fixed-width
// digits, followed by at most one badge (kBadgeRole) in the warning colour,
// or dimmed when kBadgeMutedRole is true. Nothing is formatted here: the
// model makes the texts of a row only when the row is painted.
class ZeltoStockCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kBadgeRole = Qt::UserRole + 60;
    static constexpr int kBadgeMutedRole = Qt::UserRole + 61;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
