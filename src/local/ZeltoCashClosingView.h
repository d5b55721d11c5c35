#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QDialog>
#include <QUuid>

#include "domain/ZeltoCashDenominationRules.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class ZeltoCashDenominationGrid;
class ZeltoDemoRegister;

// The sheet "Cerrar turno": the cashier counts the drawer as one amount or
// note by note and coin by coin, writes a note, and closes the shift that was
// active when the cash pane opened the sheet. The count's format is checked
// here; every business rule (the note a difference needs, a shift closed or
// changed meanwhile) is the store's, whose refusal stays in red in the sheet
// with everything typed.
class ZeltoCashClosingView final : public QDialog {
    Q_OBJECT

public:
    enum class CountMethod { total, denominations };

    // The notes and coins counted, in cents, in display order.
    static constexpr auto kDenominations = ZeltoCashDenominationRules::kDenominations;

    // `expectedCents` is the expected cash the pane showed for `shiftID`.
    ZeltoCashClosingView(ZeltoDemoRegister& store, const QUuid& shiftID, int64_t expectedCents,
                         QWidget* parent = nullptr);

    // "Importe total" or "Denominaciones".
    static QString title(CountMethod method);

    CountMethod countMethod() const { return m_method; }
    // Every row as typed ("0" for a row never typed in) with its value, when
    // all eleven are whole numbers up to a million; nothing otherwise.
    std::optional<std::vector<ZeltoCashDenomination>> denominations() const;
    // The counted cash of the current method, nothing while it does not read.
    std::optional<int64_t> countedCents() const;

private:
    void setCountMethod(CountMethod method);
    void updateFigures();
    void fitHeight();
    void save();

    ZeltoDemoRegister& m_register;
    QUuid m_shiftID;
    int64_t m_expectedCents;
    CountMethod m_method = CountMethod::total;

    std::array<QAbstractButton*, 2> m_methodButtons{};
    QStackedWidget* m_input;
    // How each page of m_input grows in height while it is the one shown.
    std::array<QSizePolicy::Policy, 2> m_pageHeights{};
    QLineEdit* m_amount;
    ZeltoCashDenominationGrid* m_grid;
    QLabel* m_counted;
    QLabel* m_countedTitle;
    QLabel* m_difference;
    QLabel* m_differenceTitle;
    QLabel* m_invalidCount;
    QPlainTextEdit* m_notes;
    QLabel* m_failure;
};
