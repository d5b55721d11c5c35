#pragma once

#include <functional>

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ZeltoConnectedAccount;

// What the connected workspace shows while the account has no session
// context: the browser sign-in with the code to compare, the saved session to
// resume instead, the account's last failure in red, and the two ways out of
// the connected mode. While the code is shown, so is the address of the same
// page, to copy or type on a phone when this computer has no browser; when
// the run has no service, only why and the ways out. It keeps no state:
// every line follows the account, and every button calls one account
// operation (or the workspace's, for the restore and the ways out), except
// "Copiar enlace", which only fills the clipboard.
class ZeltoConnectedSignInCard final : public QWidget {
    Q_OBJECT
public:
    // `restore` is the workspace's restore; `alternatives` the way-out row.
    ZeltoConnectedSignInCard(ZeltoConnectedAccount& account, std::function<void()> restore, QWidget* alternatives,
                             QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void restyle();
    void reserveFailureSpace();

    ZeltoConnectedAccount& m_account;
    QWidget* m_card = nullptr;
    QWidget* m_invitation = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_signIn = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_challenge = nullptr;
    QLabel* m_code = nullptr;
    QPlainTextEdit* m_address = nullptr;
    QLabel* m_failure = nullptr;
};
