/*
 * A label that takes its icon, tooltip and accessible name from refresh(), which runs at
 * construction, on the printer's changed signal and on a palette change.
 */
#include "printing/ZeltoPrinterRouteSymbol.h"

#include <QEvent>

#include "printing/ZeltoPrintingWidgets.h"

ZeltoPrinterRouteSymbol::ZeltoPrinterRouteSymbol(ZeltoThermalPrinter& printer, QWidget* parent)
    : QLabel(parent), m_printer(&printer)
{
    setObjectName(QStringLiteral("zelto-printer-route-symbol"));
    connect(&printer, &ZeltoThermalPrinter::changed, this, &ZeltoPrinterRouteSymbol::refresh);
    refresh();
}

QString ZeltoPrinterRouteSymbol::routeTitle() const
{
    return m_printer ? title(m_printer->configuration().route) : QString();
}

void ZeltoPrinterRouteSymbol::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The ink colour is fixed into the pixmap, so a new palette needs a new picture.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void ZeltoPrinterRouteSymbol::refresh()
{
    const QString route = routeTitle();
    setToolTip(route);
    setAccessibleName(route);
    setPixmap(ZeltoPrintingWidgets::printerIcon(palette().color(QPalette::PlaceholderText)).pixmap(16, 16));
}
