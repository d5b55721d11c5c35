#pragma once

#include <QWidget>

#include "admin/tax/screen/ZeltoTaxAdminSettingsModel.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// The "Impuestos" tab: the company's tax configuration by section, the
// worked examples, and the recovery panel of a change awaiting
// verification. It only shows the model's state and calls its operations.
class ZeltoTaxAdminSettings final : public QWidget {
public:
    ZeltoTaxAdminSettings(ZeltoConnectedScope scope, QString operatorID, ZeltoTaxAdminTransport transport,
                          std::function<QDateTime()> now, QWidget* parent = nullptr);

    ZeltoTaxAdminSettingsModel& model() { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void showReview();

    ZeltoTaxAdminSettingsModel* m_model;
    QComboBox* m_section;
    QPushButton* m_reload;
    QLabel* m_overview;
    QWidget* m_recovery;
    QLabel* m_recoveryText;
    QPushButton* m_verify;
    QListWidget* m_rows;
    QLabel* m_examples;
    QLabel* m_error;
    QLabel* m_notice;
    bool m_loadedOnce = false;
    bool m_reviewShown = false;
};
