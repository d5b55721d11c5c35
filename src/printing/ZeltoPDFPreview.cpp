/*
 * Puts either the viewer widget made by the PDF table or a failure line into its layout, and
 * passes documents on to the viewer when there is one.
 */
#include "printing/ZeltoPDFPreview.h"

#include <QLabel>
#include <QVBoxLayout>

#include "pdf/ZeltoPDFSystem.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

ZeltoPDFPreview::ZeltoPDFPreview(const QString& spokenName, QPdfDocument* document, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (const ZeltoPDFSystem* system = ZeltoPDFSystem::find()) {
        m_view = system->makeView(this);
        ZeltoAccessibility::label(m_view, spokenName);
        column->addWidget(m_view);
    } else {
        QLabel* unavailable = ZeltoOperationWidgets::failureLabel(this);
        unavailable->setObjectName(QStringLiteral("zelto-pdf-preview-unavailable"));
        ZeltoOperationWidgets::showFailure(unavailable, QString::fromUtf8(ZeltoPDFSystem::kUnavailable));
        column->addWidget(unavailable, 0, Qt::AlignTop);
    }
    show(document);
}

// Hides QWidget::show(), so callers holding this type use setVisible() for visibility. Without a
// view the call does nothing; a null document detaches the current one.
void ZeltoPDFPreview::show(QPdfDocument* document)
{
    if (m_view)
        ZeltoPDFSystem::get().showInView(*m_view, document);
}
