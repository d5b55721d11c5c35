#pragma once

#include <functional>

#include <QDialog>

#include "domain/ZeltoOrder.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The sheet "Descuento y notas": edits the current order's discount, its
// reason, the notes and an optional date of sale on copies taken when the
// sheet was made, and hands all four to `onSave` at once. A refused save
// shows the message in red and keeps everything typed; a successful one
// closes the sheet. The date of sale is shown and edited in the business
// time zone whatever this computer's zone is.
class ZeltoOrderDetailsSheet final : public QDialog {
    Q_OBJECT

public:
    // Hands the notes as typed, the discount, the date of sale (nothing: the
    // moment of charging) and the trimmed reason (nothing without a
    // discount) to the store; throws the store's error to refuse.
    using OnSave = std::function<void(const QString& notes, const ZeltoDiscount& discount,
                                      const std::optional<ZeltoDate>& saleDate,
                                      const std::optional<QString>& discountReason)>;

    enum class DiscountKind { none, fixed, percentage };

    // `clock` gives the date prepared in the picker when the order has none.
    ZeltoOrderDetailsSheet(const ZeltoOrder& order, OnSave onSave, QWidget* parent = nullptr,
                           const ZeltoClock& clock = ZeltoClock::system());

    // "Sin descuento", "Importe", "Porcentaje": the picker's titles.
    static QString title(DiscountKind kind);

    DiscountKind kind() const;
    // The date the picker holds (also while it is hidden).
    ZeltoDate saleDate() const { return m_saleDate; }

private:
    void save();
    void updateVisibility();
    void showSaleDate();

    OnSave m_onSave;
    ZeltoDate m_saleDate;

    QComboBox* m_kind;
    QWidget* m_discountFields;
    QLabel* m_discountLabel;
    QLineEdit* m_discount;
    QLineEdit* m_reason;
    QPlainTextEdit* m_notes;
    QCheckBox* m_usesSaleDate;
    QWidget* m_saleDateFields;
    QDateTimeEdit* m_saleDatePicker;
    QLabel* m_failure;
};
