/*
 * Lets a person set, change or remove the quick number of one product. The field, Return and both
 * the save and remove buttons lead to commit(), which hands the text to the caller's save
 * function. That function decides whether the text is acceptable by returning or throwing: the
 * dialog closes on success and otherwise stays open with the message. No number is parsed or
 * range-checked here.
 */
#include "entry/ZeltoQuickNumberEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"

namespace {

QLabel* styledLabel(const QString& text, qreal scale, bool semibold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // A font sized in pixels reports a point size of -1 and keeps its size, since there is nothing
    // valid to scale. A 10 point font with scale 1.4 becomes 14 points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

}  // namespace

ZeltoQuickNumberEditor::ZeltoQuickNumberEditor(const QString& productName, std::optional<int64_t> assignedNumber,
                                               Save save, QWidget* parent)
    : QDialog(parent), m_save(std::move(save))
{
    setWindowTitle(QStringLiteral("Número rápido"));
    setModal(true);
    setFixedWidth(400);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    QLabel* title = styledLabel(QStringLiteral("Número rápido"), 1.4, true, this);
    title->setAccessibleDescription(QStringLiteral("Encabezado"));
    column->addWidget(title);
    column->addWidget(styledLabel(productName, 1.1, true, this));

    m_input = new QLineEdit(assignedNumber ? QString::number(*assignedNumber) : QString(), this);
    m_input->setPlaceholderText(QStringLiteral("Número del 1 al 9999"));
    m_input->setObjectName(QStringLiteral("zelto-quick-number-setting"));
    m_input->setAccessibleName(QStringLiteral("Número rápido"));
    column->addWidget(m_input);

    QLabel* note = styledLabel(QStringLiteral("Se guarda en esta computadora para este inventario."), 0.95, false, this);
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);

    m_error = styledLabel(QString(), 1.0, false, this);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    m_error->setPalette(red);
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    // Removal is offered only when there is a number to remove.
    if (assignedNumber) {
        auto* remove = new QPushButton(QStringLiteral("Quitar número"), this);
        remove->setAutoDefault(false);
        // Removing is saving an empty text. The field is bypassed, so anything typed there has no
        // effect, and it keeps its content if the save fails.
        connect(remove, &QPushButton::clicked, this, [this] { commit(QString()); });
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* saveButton = new QPushButton(QStringLiteral("Guardar"), this);
    saveButton->setAutoDefault(false);
    saveButton->setObjectName(QStringLiteral("zelto-quick-number-save"));
    connect(saveButton, &QPushButton::clicked, this, [this] { commit(m_input->text()); });
    buttons->addWidget(saveButton);
    column->addLayout(buttons);

    // Return belongs to the field alone: no button is the default.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { commit(m_input->text()); });
    m_input->setFocus();
}

QString ZeltoQuickNumberEditor::failure() const
{
    // A label is not visible while its dialog is not shown, so the text is checked as well and the
    // message can be read either way.
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

void ZeltoQuickNumberEditor::commit(const QString& text)
{
    // The save runs before accept(), so the dialog never reports success for a number that was
    // refused. On failure the typed text stays in the field, which gets the focus back for another
    // try.
    try {
        m_save(text);
    } catch (const ZeltoError& error) {
        m_error->setText(error.description());
        m_error->show();
        m_input->setFocus();
        return;
    } catch (const std::exception& error) {
        // Other standard exceptions carry no description() of this kind, so their text is obtained
        // through ZeltoDescribedError.
        m_error->setText(ZeltoDescribedError::shown(error));
        m_error->show();
        m_input->setFocus();
        return;
    }
    accept();
}
