#pragma once

#include <QDialog>
#include <QString>

#include "connected/reports/screen/ZeltoConnectedOrderWorkspace.h"

// The counter sheet of one order of the branch ("Pedido"): its header with
// "Cerrar" (Escape) over the order's pane, whose detail screen follows the
// order up.
class ZeltoConnectedLinkedOrderPanel final : public QDialog {
    Q_OBJECT
public:
    // `pane` names the order, the account and how the order may be changed;
    // its "Cerrar" closes the sheet.
    explicit ZeltoConnectedLinkedOrderPanel(ZeltoConnectedOrderWorkspace::Inputs pane, QWidget* parent = nullptr);

    const QString& orderID() const { return m_orderID; }
    bool readOnly() const { return m_readOnly; }
    ZeltoConnectedOrderWorkspace& pane() { return *m_pane; }

    // Refused while the order's screen runs a write.
    void reject() override;

private:
    QString m_orderID;
    bool m_readOnly;
    ZeltoConnectedOrderWorkspace* m_pane = nullptr;
};
