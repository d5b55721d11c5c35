/*
 * Holds what the organization editors share: heading, scrolling form area, failure text and button
 * bar. Two flags, busy and valid, decide what can be used; their setters end in refresh(), which
 * derives the state of the widgets from them. An editor places itself with setFields(), reports
 * through setValid() and waits for submitted.
 */
#include "admin/organization/screen/ZeltoOrganizationEditorFrame.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QScrollArea>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

ZeltoOrganizationEditorFrame::ZeltoOrganizationEditorFrame(const QString& title, const QString& submitTitle,
                                                           QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    // The size never follows the form; a longer form scrolls inside the area below, which takes
    // the spare height.
    setFixedSize(490, 495);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    QLabel* heading = ZeltoOperationWidgets::heading(title, TextSize::title2, this);
    heading->setWordWrap(true);
    ZeltoAccessibility::identify(heading, QStringLiteral("zelto-organization-editor-title"));
    column->addWidget(heading);

    m_form = new QScrollArea(this);
    // Lets the form fill the width of the area, which matters as the horizontal scroll bar is off.
    m_form->setWidgetResizable(true);
    m_form->setFrameShape(QFrame::NoFrame);
    m_form->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_form, 1);

    m_failure = failureLabel(this);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-organization-editor-failure"));
    column->addWidget(m_failure);

    auto* bar = new QHBoxLayout();
    m_progress = new QProgressBar(this);
    // An empty range makes the bar show activity without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(60);
    // Kept in place while hidden, so the buttons never move.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    ZeltoAccessibility::identify(m_progress, QStringLiteral("zelto-organization-editor-progress"),
                                 QStringLiteral("Guardando"));
    bar->addWidget(m_progress);
    bar->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    // Push buttons in a dialog are auto-default; with focus here, Return would cancel instead of
    // submitting.
    m_cancel->setAutoDefault(false);
    ZeltoAccessibility::identify(m_cancel, QStringLiteral("zelto-organization-editor-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &ZeltoOrganizationEditorFrame::reject);
    bar->addWidget(m_cancel);
    m_submit = prominentButton(submitTitle, this);
    m_submit->setDefault(true);
    ZeltoAccessibility::identify(m_submit, QStringLiteral("zelto-organization-editor-submit"));
    // Checks the same condition as refresh(), so the signal's promise does not hang on the
    // button's state alone.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_valid)
            Q_EMIT submitted();
    });
    bar->addWidget(m_submit);
    column->addLayout(bar);
    // Both flags are still false here: the sheet opens idle, with the primary button disabled
    // until an editor reports a valid form.
    refresh();
}

void ZeltoOrganizationEditorFrame::setFields(QWidget* fields)
{
    // The scroll area owns the form from here on and deletes one set earlier.
    m_form->setWidget(fields);
}

void ZeltoOrganizationEditorFrame::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void ZeltoOrganizationEditorFrame::setValid(bool valid)
{
    m_valid = valid;
    refresh();
}

void ZeltoOrganizationEditorFrame::setFailure(const std::optional<QString>& failure)
{
    showFailure(m_failure, failure.value_or(QString()));
}

// Escape and "Cancelar" both end here, so this one check holds the sheet open during a save.
void ZeltoOrganizationEditorFrame::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// Covers closing from the window's title bar, which arrives as an event and not through the cancel
// button.
void ZeltoOrganizationEditorFrame::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The one place that turns the flags into widget state. Disabling the scroll area disables the
// form inside it, and when busy ends, the primary button returns only if the form is still valid.
void ZeltoOrganizationEditorFrame::refresh()
{
    m_form->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
    m_cancel->setEnabled(!m_busy);
    m_submit->setEnabled(!m_busy && m_valid);
}
