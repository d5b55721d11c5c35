// The PDF table of a binary that links Qt PDF: the test suites, the printing
// module and the PDF module itself.

#include <QPdfDocument>
#include <QPdfView>

#include "pdf/ZeltoPDFSystem.h"
#include "pdf/ZeltoPDFReader.h"

namespace {

QWidget* makeView(QWidget* parent)
{
    auto* view = new QPdfView(parent);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    return view;
}

void showInView(QWidget& widget, QPdfDocument* document)
{
    // Setting the same document again would lose the reader's place.
    auto& view = static_cast<QPdfView&>(widget);
    if (view.document() != document)
        view.setDocument(document);
}

ZeltoPDFSystem linkedPDF()
{
    ZeltoPDFSystem table;
    table.load = ZeltoPDFReader::load;
    table.ready = [](const QPdfDocument& document) { return document.status() == QPdfDocument::Status::Ready; };
    table.failed = [](const QPdfDocument& document) { return document.error() != QPdfDocument::Error::None; };
    table.pageCount = [](const QPdfDocument& document) { return document.pageCount(); };
    table.pages = ZeltoPDFReader::pages;
    table.makeView = makeView;
    table.showInView = showInView;
    return table;
}

}  // namespace

const ZeltoPDFSystem* ZeltoPDFSystem::find()
{
    static const ZeltoPDFSystem table = linkedPDF();
    return &table;
}
