#pragma once

#include <functional>

#include <QWidget>

#include "ui/ZeltoSettingsMode.h"

class QGroupBox;
class QLabel;
class QPushButton;
class ZeltoConnectHint;
class ZeltoConnectedAccount;
class ZeltoConnectedDestinationFields;
class ZeltoSettingsNavigation;

// "Cuenta y sucursal": who is signed in to the connected account and where
// the register works, the sign-out, and the switches between the three
// working modes. It keeps nothing of its own: it shows the account and the
// navigation's order lock as they are, and every action goes through them
// or through `switchMode`.
class ZeltoAccountSettingsPane final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ZeltoSettingsMode mode = ZeltoSettingsMode::demonstration;
        // Null only where there is no connected account at all.
        ZeltoConnectedAccount* account = nullptr;
        ZeltoSettingsNavigation* navigation = nullptr;
        // Switches the program's mode, then brings the register forward.
        std::function<void(ZeltoSettingsMode)> switchMode;
    };

    explicit ZeltoAccountSettingsPane(Inputs inputs, QWidget* parent = nullptr);

private:
    void refresh();
    bool canChange() const;
    QPushButton* modeButton(const char* name, const QString& title, ZeltoSettingsMode target, QWidget* label = nullptr);

    Inputs m_inputs;
    QGroupBox* m_account = nullptr;
    QLabel* m_operator = nullptr;
    QLabel* m_role = nullptr;
    ZeltoConnectedDestinationFields* m_destination = nullptr;
    QLabel* m_lockNote = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_signOut = nullptr;
    ZeltoConnectHint* m_hint = nullptr;
    QPushButton* m_openLocal = nullptr;
    QPushButton* m_openDemonstration = nullptr;
};
