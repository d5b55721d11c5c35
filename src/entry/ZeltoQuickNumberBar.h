#pragma once

#include <QDialog>

#include "entry/store/ZeltoQuickNumberCapture.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The "Agregar por número" sheet of both registers: a quick number, Return,
// the article it names, a quantity, Return again, and the sheet is back at
// an empty number for the next article. It holds no rule: `resolve` is the
// register's, bound to the order the sheet was opened for.
class ZeltoQuickNumberBar final : public QDialog {
    Q_OBJECT

public:
    explicit ZeltoQuickNumberBar(ZeltoQuickNumberCapture::Resolve resolve, QWidget* parent = nullptr);

    const ZeltoQuickNumberCapture& capture() const { return *m_capture; }
    // Runs one step, unless one is still running.
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void render(const ZeltoQuickNumberCapture::State& state);

    ZeltoQuickNumberCapture::Resolve m_resolve;
    ZeltoQuickNumberCapture* m_capture;
    bool m_submitting = false;
    bool m_showedItem = false;
    QWidget* m_numberEntry;
    QLineEdit* m_number;
    QWidget* m_quantityEntry;
    QLabel* m_name;
    QLabel* m_price;
    QLineEdit* m_quantity;
    QLabel* m_error;
    QProgressBar* m_loading;
    QPushButton* m_action;
};
