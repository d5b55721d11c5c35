#pragma once

#include <functional>

#include <QWidget>

#include "connected/sale/wire/ZeltoConnectedSaleLine.h"

class QGridLayout;
class QLabel;
class QToolButton;
class ZeltoProductPhotoView;

// One line of the order panel: artwork, name and unit price, the quantity
// stepper (whose middle opens the line editor), the line amount and the
// remove button. Side by side when the panel is wide enough, else on two
// rows, without losing a control. The row never changes the line itself.
class ZeltoConnectedSaleCartRow final : public QWidget {
    Q_OBJECT

public:
    using FormatMoney = std::function<QString(int64_t cents)>;

    ZeltoConnectedSaleCartRow(QWidget* parent = nullptr);

    // The line as it is now, whether the order may change and the panel's money text.
    void update(const ZeltoConnectedSaleLine& line, bool canChangeLines, const FormatMoney& formatMoney);
    const ZeltoConnectedSaleLine& line() const { return m_line; }
    bool isCompact() const { return m_compact; }
    // The narrowest width that shows the row side by side.
    int wideWidth() const;
    // As narrow as the two-row arrangement allows, so that a narrow panel can choose it.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The stepper or the remove button asks for this quantity (0 removes).
    void quantityRequested(int64_t quantity);
    // The middle of the stepper was pressed.
    void editRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool compact);

    ZeltoConnectedSaleLine m_line;
    bool m_compact = false;
    bool m_hasLine = false;

    QGridLayout* m_grid = nullptr;
    QWidget* m_description = nullptr;
    QWidget* m_artwork = nullptr;
    ZeltoProductPhotoView* m_photo = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    QWidget* m_stepper = nullptr;
    QToolButton* m_decrease = nullptr;
    QToolButton* m_quantity = nullptr;
    QToolButton* m_increase = nullptr;
    QLabel* m_amount = nullptr;
    QToolButton* m_remove = nullptr;
};
