#pragma once

#include <functional>

#include <QGroupBox>

#include "ui/ZeltoSettingsMode.h"

class QLabel;
class QPushButton;
class ZeltoConnectedAccount;

// "Cuenta conectada": the invitation a settings pane shows where it needs a
// connected account with a branch and a register. Signed in to the connected
// mode, it only says where to choose them; otherwise it offers to open the
// connected account. It follows the account as it signs in and out.
class ZeltoConnectHint final : public QGroupBox {
    Q_OBJECT
public:
    // `account` may be null (no account: always the button); `switchMode`
    // runs the button.
    ZeltoConnectHint(ZeltoSettingsMode mode, ZeltoConnectedAccount* account,
                     std::function<void(ZeltoSettingsMode)> switchMode, QWidget* parent = nullptr);

    // Shows the text or the button for the account as it is now.
    void refresh();

private:
    ZeltoSettingsMode m_mode;
    ZeltoConnectedAccount* m_account;
    QLabel* m_choose = nullptr;
    QPushButton* m_open = nullptr;
};
