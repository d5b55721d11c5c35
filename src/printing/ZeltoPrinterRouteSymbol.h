#pragma once

#include <QLabel>
#include <QPointer>

#include "printing/ZeltoThermalPrinter.h"

// The printer symbol of a register's toolbar: it names the route receipts
// take, as its tooltip and its spoken name, and follows every saved change
// of the printer settings at once.
class ZeltoPrinterRouteSymbol final : public QLabel {
    Q_OBJECT
public:
    explicit ZeltoPrinterRouteSymbol(ZeltoThermalPrinter& printer, QWidget* parent = nullptr);

    // The route's title: "Impresión del sistema", "Red TCP · ESC/POS", …
    QString routeTitle() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<ZeltoThermalPrinter> m_printer;
};
