#include "printing/ZeltoPDFPreview.h"

ZeltoPDFPreview::ZeltoPDFPreview(QPdfDocument* document, QWidget* parent) : QPdfView(parent)
{
    setPageMode(QPdfView::PageMode::MultiPage);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
    show(document);
}

void ZeltoPDFPreview::show(QPdfDocument* document)
{
    if (QPdfView::document() != document)
        setDocument(document);
}
