#pragma once

#include <memory>

#include "printing/ZeltoSystemPrint.h"

class QPdfDocument;

// A print job through Qt Print Support: the document's pages printed at
// their own size on a private QPrinter, after the panel (the system's print
// dialog when none is given).
class ZeltoSystemPrintJob final : public ZeltoSystemPrint::Operation {
public:
    // Throws "No se pudo abrir la impresión del sistema." when no job can be
    // set up. `document` has at least one page and outlives the job.
    static std::unique_ptr<ZeltoSystemPrint::Operation> start(QPdfDocument& document,
                                                              const ZeltoSystemPrint::Settings& defaults,
                                                              ZeltoSystemPrint::Panel panel);

    ZeltoSystemPrintJob(QPdfDocument& document, const ZeltoSystemPrint::Settings& defaults,
                        ZeltoSystemPrint::Panel panel);
    ~ZeltoSystemPrintJob() override;

    QPrinter& printer() override { return *m_printer; }
    bool run(QWidget* parent) override;

private:
    void applyPaper();

    QPdfDocument& m_document;
    ZeltoSystemPrint::Panel m_panel;
    std::unique_ptr<QPrinter> m_printer;
};
