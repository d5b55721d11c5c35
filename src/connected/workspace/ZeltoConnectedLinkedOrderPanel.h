#pragma once

#include <QDialog>
#include <QString>

// The counter sheet of one order of the branch ("Pedido"): its header with
// "Cerrar" (Escape) over the order's follow-up screen, which a later part
// of the program fills; until then its place says it is coming.
class ZeltoConnectedLinkedOrderPanel final : public QDialog {
    Q_OBJECT
public:
    ZeltoConnectedLinkedOrderPanel(QString orderID, bool readOnly, QWidget* parent = nullptr);

    const QString& orderID() const { return m_orderID; }
    bool readOnly() const { return m_readOnly; }

private:
    QString m_orderID;
    bool m_readOnly;
};
