/*
 * Builds a box with a text and a button, of which refresh() shows exactly one, chosen by the mode
 * and by whether the account has a context. The account's change signal runs refresh() again, so
 * the box swaps them on sign-in and sign-out, while the mode stays as given at construction.
 */
#include "admin/settings/ZeltoConnectHint.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/session/ZeltoConnectedAccount.h"
#include "ui/ZeltoAccessibility.h"

ZeltoConnectHint::ZeltoConnectHint(ZeltoSettingsMode mode, ZeltoConnectedAccount* account,
                                   std::function<void(ZeltoSettingsMode)> switchMode, QWidget* parent)
    : QGroupBox(QStringLiteral("Cuenta conectada"), parent), m_mode(mode), m_account(account)
{
    setObjectName(QStringLiteral("zelto-settings-connect-hint"));
    auto* rows = new QVBoxLayout(this);
    m_choose = new QLabel(QStringLiteral("Selecciona una sucursal y una caja en Cuenta y sucursal."), this);
    m_choose->setObjectName(QStringLiteral("zelto-settings-connect-hint-text"));
    m_choose->setWordWrap(true);
    rows->addWidget(m_choose);
    m_open = new QPushButton(QStringLiteral("Abrir cuenta conectada"), this);
    ZeltoAccessibility::identify(m_open, QStringLiteral("zelto-settings-connect-hint-open"),
                                 QStringLiteral("Abrir cuenta conectada"));
    m_open->setAutoDefault(false);
    rows->addWidget(m_open, 0, Qt::AlignLeft);
    // The connection owns the callback from here on; with an empty one the click does nothing.
    connect(m_open, &QPushButton::clicked, this, [switchMode = std::move(switchMode)] {
        if (switchMode)
            switchMode(ZeltoSettingsMode::connected);
    });
    if (m_account)
        connect(m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectHint::refresh);
    // Settles the first state; without an account it is also the last, with the button showing.
    refresh();
}

void ZeltoConnectHint::refresh()
{
    // Signed in, what is missing is a place to work, not an account.
    const bool signedIn = m_mode == ZeltoSettingsMode::connected && m_account && m_account->state().context;
    m_choose->setVisible(signedIn);
    m_open->setVisible(!signedIn);
}
