#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "domain/ZeltoCashDenomination.h"

class QLabel;
class QLineEdit;

// The count of a cash drawer note by note and coin by coin: one row per
// accepted denomination with its quantity as typed and its subtotal. Both the
// local and the connected close sheets count with it; each names the rows
// with its own identifier prefix (the prefix, then the denomination in cents;
// the subtotal as the prefix, "subtotal-", then the denomination).
class ZeltoCashDenominationGrid final : public QWidget {
    Q_OBJECT

public:
    explicit ZeltoCashDenominationGrid(const QString& identifierPrefix, QWidget* parent = nullptr);

    // Every row as typed ("0" for a row never typed in) with its value, when
    // all eleven are whole numbers up to a million; nothing otherwise.
    std::optional<std::vector<ZeltoCashDenomination>> denominations() const;
    // The total of the count in cents, nothing while a row does not read.
    std::optional<int64_t> countedCents() const;
    // Puts a saved count in the rows; denominations it lacks read "0".
    void setDenominations(const std::vector<ZeltoCashDenomination>& count);
    // Disables or enables every row, as a sheet does while it saves.
    void setEditable(bool editable);
    // Where the count starts: the first row, its text selected.
    void focusFirstRow();

Q_SIGNALS:
    // A row's text changed, by typing or by a saved count.
    void changed();

private:
    QString quantityText(int64_t denomination) const;
    void updateSubtotals();

    // Only rows typed in or loaded; the others read "0".
    std::map<int64_t, QString> m_quantities;
    std::map<int64_t, QLineEdit*> m_fields;
    std::map<int64_t, QLabel*> m_subtotals;
    QLineEdit* m_firstRow = nullptr;
};
