#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints a row of ZeltoOrganizationRows: the title, its caption lines in
// the secondary colour 3 apart, and a push button or a value at the
// trailing edge; a click on the button asks for that row, as do Return and
// Space on the row the arrows reached.
class ZeltoOrganizationRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The rows of `view`, which owns the delegate.
    explicit ZeltoOrganizationRowDelegate(QAbstractItemView* view);

    // Whether row buttons can be pressed now.
    void setButtonsEnabled(bool enabled) { m_enabled = enabled; }
    bool buttonsEnabled() const { return m_enabled; }
    // Where the button of a row whose rectangle is `row` lies.
    static QRect buttonRect(const QRect& row, const QFontMetrics& metrics, const QString& text);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void buttonClicked(const QString& id);

private:
    // Asks for the row of `index` when it has a button that can be pressed.
    bool press(const QModelIndex& index);

    bool m_enabled = true;
};
