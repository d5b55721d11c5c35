#pragma once

#include <functional>
#include <map>

#include <QWidget>

#include "domain/ZeltoDemoOperatorRole.h"
#include "domain/ZeltoLocalOperationPreferences.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ZeltoDemoRegister;
class ZeltoLocalOperationSettingsModel;

// The local sales settings pane of a local register, in one of its two
// variants: the sales variant ("Configuración POS", named
// "zelto-local-operation-settings") or the receipt variant ("Identidad del
// comprobante", named "zelto-local-receipt-settings"). It shows its model
// and hands every edit and the save to it.
class ZeltoLocalOperationSettings : public QWidget {
    Q_OBJECT
public:
    ZeltoLocalOperationSettings(ZeltoDemoRegister& store, bool receiptOnly, QWidget* parent = nullptr);

    ZeltoLocalOperationSettingsModel& model() const { return *m_model; }

private:
    QWidget* makeSalesContent();
    QWidget* makeReceiptContent();
    QWidget* makeDiscountControls();
    void addSaveControls(QLayout* layout, const QString& prefix, const QString& title);
    // A field of a percentage kept in basis points, committed when editing
    // ends; `write` stores the accepted value into the policy.
    QLineEdit* percentField(const QString& name, const QString& title,
                            const std::function<void(ZeltoDemoDiscountPolicy&, int64_t)>& write);
    void editDraft(const std::function<void(ZeltoLocalOperationPreferences&)>& change);
    void editPolicy(const std::function<void(ZeltoDemoDiscountPolicy&)>& change);
    void refresh();

    ZeltoLocalOperationSettingsModel* m_model = nullptr;

    QCheckBox* m_outOfStock = nullptr;
    QCheckBox* m_cash = nullptr;
    QCheckBox* m_card = nullptr;
    QCheckBox* m_transfer = nullptr;
    QPlainTextEdit* m_instructions = nullptr;
    QLineEdit* m_quoteValidity = nullptr;
    QCheckBox* m_discountEnabled = nullptr;
    QWidget* m_discountDetails = nullptr;
    QCheckBox* m_requireReason = nullptr;
    QLineEdit* m_minutes = nullptr;
    QLineEdit* m_maximum = nullptr;
    std::map<ZeltoDemoOperatorRole, QLineEdit*> m_limits;
    QLineEdit* m_businessName = nullptr;
    QLineEdit* m_footer = nullptr;

    QPushButton* m_save = nullptr;
    QLabel* m_adminNote = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_saved = nullptr;
};
