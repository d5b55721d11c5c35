/*
 * Shows the store's notice of the last sale as a green label, read once on construction and again
 * at each stateChanged.
 */
#include "local/ZeltoLastSaleNotice.h"

#include "local/engine/ZeltoDemoRegister.h"

ZeltoLastSaleNotice::ZeltoLastSaleNotice(ZeltoDemoRegister& store, QWidget* parent)
    : QLabel(parent), m_store(store)
{
    setObjectName(QStringLiteral("zelto-local-last-sale"));
    setWordWrap(true);
    setStyleSheet(QStringLiteral(
        "QLabel { color: #14532d; background: #dcfce7; border: 1px solid #86efac; border-radius: 6px; "
        "padding: 6px 10px; }"));
    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoLastSaleNotice::refresh);
    refresh();
}

void ZeltoLastSaleNotice::refresh()
{
    const QString notice = m_store.lastSaleNotice();
    setText(notice);
    setAccessibleName(notice);
    // An empty notice hides the label, which would otherwise leave a blank coloured box.
    setVisible(!notice.isEmpty());
}
