#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDialog>

class QLabel;
class QLineEdit;

// The sheet that gives one article its quick number, changes it or (with an
// empty text, or "Quitar número") removes it. It holds no rule: `save` is the
// host's, checks the operator's right and throws ZeltoError to refuse; the
// sheet then shows the message, keeps the text and the focus in the field.
class ZeltoQuickNumberEditor final : public QDialog {
    Q_OBJECT

public:
    using Save = std::function<void(const QString& text)>;

    ZeltoQuickNumberEditor(const QString& productName, std::optional<int64_t> assignedNumber, Save save,
                           QWidget* parent = nullptr);

    QLineEdit* field() const { return m_input; }
    // The last failure's message, empty when none.
    QString failure() const;
    // Runs the host's save with `text`; closes the sheet when it returns.
    void commit(const QString& text);

private:
    Save m_save;
    QLineEdit* m_input;
    QLabel* m_error;
};
