#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>

#include "domain/ZeltoProduct.h"
#include "local/engine/inventory/ZeltoLocalInventoryTaxChoice.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that gives one tax treatment to many selected articles. It lists
// them with their treatment now and hands the chosen treatment to `assign`
// (the screen's, which goes through the register and throws its refusal);
// a refusal shows in red and the sheet stays with its choice.
class ZeltoLocalInventoryTaxSheet final : public QDialog {
    Q_OBJECT

public:
    using Assign = std::function<void(const ZeltoLocalTaxTreatment& treatment)>;

    ZeltoLocalInventoryTaxSheet(std::vector<ZeltoProduct> products, Assign assign, QWidget* parent = nullptr);

    // The treatment of the choice and rate as they are; none without a
    // choice or with an unreadable rate.
    std::optional<ZeltoLocalTaxTreatment> treatment() const;
    void choose(std::optional<ZeltoLocalInventoryTaxChoice> choice);
    QLineEdit* rateField() const { return m_rate; }
    QPushButton* applyButton() const { return m_apply; }
    // The height the review list takes: 47 a row, at most 194.
    int reviewHeight() const;
    QString failure() const;

    // "Aplicar tratamiento".
    void apply();

private:
    void refresh();

    std::vector<ZeltoProduct> m_products;
    Assign m_assign;
    QComboBox* m_choice;
    QLineEdit* m_rate;
    QFormLayout* m_form;
    QWidget* m_review;
    QLabel* m_failure;
    QPushButton* m_apply;
};
