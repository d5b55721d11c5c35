#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class ZeltoConnectedAccount;

// The company, branch and register pickers of a signed-in person. They show
// what the account's context offers and hand every choice to the account,
// which carries it out; they keep no state, so a refused or failed change
// simply leaves the old choice showing. The whole group is disabled while the
// account is busy or `canChange` answers false (an order is open in the
// current register); the branch picker, disabled by a context that lets the
// person work in no other branch, says why under it.
class ZeltoConnectedDestinationFields final : public QWidget {
    Q_OBJECT
public:
    ZeltoConnectedDestinationFields(ZeltoConnectedAccount& account, std::function<bool()> canChange,
                                    std::function<void()> onRegisterSelected = {}, QWidget* parent = nullptr);

    // Shows the account's context and registers and the lock again.
    void refresh();

private:
    void chooseCompany(int row);
    void chooseBranch(int row);
    void chooseRegister(int row);
    // Runs on when the pickers are gone: the popover's closing is guarded by
    // its own owner.
    static QCoro::Task<> selectRegister(QPointer<ZeltoConnectedAccount> account, QString registerID,
                                        std::function<void()> onRegisterSelected);

    ZeltoConnectedAccount& m_account;
    std::function<bool()> m_canChange;
    std::function<void()> m_onRegisterSelected;
    QFormLayout* m_form = nullptr;
    QComboBox* m_company = nullptr;
    QComboBox* m_branch = nullptr;
    QLabel* m_branchNote = nullptr;
    QComboBox* m_register = nullptr;
    QPushButton* m_refreshRegisters = nullptr;
};
