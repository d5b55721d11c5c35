/*
 * Holds the quantity for a scan and lets the user change it in a small dialog that is built anew
 * at each opening. A click runs openEditor(), which sets m_editor, m_field and m_done;
 * closeEditor() is the one way out for "Listo", "Cancelar" and Escape, and clears the three
 * together. What counts as a quantity is decided by ZeltoQuickNumberInput::scanQuantity(), asked
 * while typing and again on confirming.
 */
#include "entry/ZeltoScanQuantityControl.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "entry/store/ZeltoQuickNumberInput.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

ZeltoScanQuantityControl::ZeltoScanQuantityControl(int64_t quantity, const QString& identifier,
                                                   std::function<void()> restoreFocus, QWidget* parent)
    : QToolButton(parent), m_quantity(quantity), m_restoreFocus(std::move(restoreFocus))
{
    ZeltoAccessibility::identify(this, identifier, QStringLiteral("Cantidad al escanear"));
    // Only its symbol shows; the quantity is told by its help text.
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("number"), 16));
    setAutoRaise(true);
    // m_quantity already has its value; the call is for the tooltip.
    setQuantity(quantity);
    connect(this, &QToolButton::clicked, this, &ZeltoScanQuantityControl::openEditor);
}

// Takes the number as given, since only typed text goes through scanQuantity(). An editor already
// open keeps the text it was filled with.
void ZeltoScanQuantityControl::setQuantity(int64_t quantity)
{
    m_quantity = quantity;
    setToolTip(QStringLiteral("Cantidad al escanear: %1").arg(QString::number(quantity)));
}

void ZeltoScanQuantityControl::openEditor()
{
    // One editor at a time: a second would overwrite the three pointers and leave the first beyond
    // closeEditor()'s reach.
    if (m_editor)
        return;
    m_editor = new QDialog(this);
    m_editor->setObjectName(objectName() + QStringLiteral("-editor"));
    m_editor->setWindowTitle(QStringLiteral("Cantidad al escanear"));
    auto* column = new QVBoxLayout(m_editor);
    auto* title = new QLabel(QStringLiteral("Cantidad al escanear"), m_editor);
    QFont heading = title->font();
    heading.setBold(true);
    title->setFont(heading);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("De 1 a 9 999 unidades."), m_editor));
    m_field = new QLineEdit(QString::number(m_quantity), m_editor);
    ZeltoAccessibility::identify(m_field, objectName() + QStringLiteral("-field"),
                                 QStringLiteral("Cantidad al escanear"));
    column->addWidget(m_field);
    // A quantity "Listo" cannot take is named, not dropped or cut short.
    QLabel* refusal = ZeltoOperationWidgets::failureLabel(m_editor);
    refusal->setObjectName(objectName() + QStringLiteral("-refusal"));
    column->addWidget(refusal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), m_editor);
    // Otherwise "Cancelar" would become the default button when focused, and Return would press it
    // instead of "Listo".
    cancel->setAutoDefault(false);
    m_done = new QPushButton(QStringLiteral("Listo"), m_editor);
    m_done->setObjectName(objectName() + QStringLiteral("-done"));
    m_done->setDefault(true);
    ZeltoRegisterStyle::makeProminent(m_done);
    buttons->addWidget(cancel);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    // Connected after the field got its text, so it first runs on an edit. A blank field disables
    // "Listo" without a message; any other refused text also shows one.
    connect(m_field, &QLineEdit::textChanged, m_done, [this, refusal](const QString& text) {
        const bool valid = ZeltoQuickNumberInput::scanQuantity(text).has_value();
        m_done->setEnabled(valid);
        ZeltoOperationWidgets::showFailure(
            refusal, valid || text.trimmed().isEmpty() ? QString()
                                                       : QStringLiteral("Captura una cantidad de 1 a 9 999 unidades."));
    });
    connect(cancel, &QPushButton::clicked, this, [this] { closeEditor(false); });
    connect(m_done, &QPushButton::clicked, this, [this] { closeEditor(true); });
    // Escape and the window's close button count as "Cancelar".
    connect(m_editor, &QDialog::rejected, this, [this] { closeEditor(false); });
    m_field->selectAll();
    // open() returns at once, so the outcome arrives through the connections above, not as a
    // return value.
    m_editor->open();
    m_field->setFocus();
}

void ZeltoScanQuantityControl::closeEditor(bool confirmed)
{
    if (!m_editor)
        return;
    QDialog* editor = m_editor;
    std::optional<int64_t> typed;
    if (confirmed)
        typed = ZeltoQuickNumberInput::scanQuantity(m_field->text());
    // A refused text leaves the editor open with all its pointers intact.
    if (confirmed && !typed)
        return;
    // Cleared before anything is emitted, so that a slot or m_restoreFocus finds the editor closed
    // and a late second call ends at the check above.
    m_editor = nullptr;
    m_field = nullptr;
    m_done = nullptr;
    editor->disconnect(this);
    editor->hide();
    editor->setParent(nullptr);
    // The call usually comes from a signal of the dialog or one of its buttons, so deletion must
    // wait until that signal has returned.
    editor->deleteLater();
    if (typed) {
        setQuantity(*typed);
        // Emitted on every confirmation, even when the number is the one held before.
        Q_EMIT quantityChanged(*typed);
    }
    if (m_restoreFocus)
        m_restoreFocus();
}
