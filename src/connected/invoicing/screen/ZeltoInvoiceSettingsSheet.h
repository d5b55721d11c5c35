/*
 * Declares a modal form whose editable content lives in one State value: setters and requests
 * change it, the widgets are redrawn from it, and changed() tells listeners. The starting provider
 * and environment are taken from the settings when the sheet is first shown, not when it is built.
 */
#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The account's CFDI provider, its environment and its credentials, tested
// and saved through the invoicing service. Nothing is kept here: the
// credential fields are emptied after every save, whatever its outcome.
class ZeltoInvoiceSettingsSheet final : public QDialog {
    Q_OBJECT
public:
    // Compared as a whole by update(), so a new member takes part in change detection without
    // further code.
    struct State {
        ZeltoConnectedInvoiceProvider provider = ZeltoConnectedInvoiceProvider::facturama;
        bool sandbox = true;
        QString username;
        QString password;
        QString token;
        bool busy = false;
        // problem holds the text of a failed request, notice that of a passed test; an empty one
        // hides its label.
        std::optional<QString> problem;
        std::optional<QString> notice;
        bool operator==(const State&) const = default;
    };

    ZeltoInvoiceSettingsSheet(ZeltoConnectedInvoiceService service, ZeltoConnectedInvoiceSettings settings,
                              std::function<void()> onSaved, QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    ZeltoConnectedInvoiceService::Credentials credentials() const;

    void setProvider(ZeltoConnectedInvoiceProvider provider);
    void setSandbox(bool sandbox);
    void test();
    void save();

Q_SIGNALS:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Defined in the .cpp, which is enough because this private template is called only there.
    template <typename Change>
    void update(Change&& change);
    void render();
    static QCoro::Task<> testing(QPointer<ZeltoInvoiceSettingsSheet> sheet);
    static QCoro::Task<> saving(QPointer<ZeltoInvoiceSettingsSheet> sheet);

    ZeltoConnectedInvoiceService m_service;
    ZeltoConnectedInvoiceSettings m_settings;
    // May be empty; otherwise called after a successful save, and it may delete the sheet.
    std::function<void()> m_onSaved;
    // Cancelled once the sheet closes.
    ZeltoCancelToken m_life;
    State m_state;
    // Set by the first show event so that later ones leave the form alone.
    bool m_appeared = false;

    QWidget* m_form = nullptr;
    QComboBox* m_provider = nullptr;
    QCheckBox* m_sandbox = nullptr;
    QWidget* m_facturamaFields = nullptr;
    QWidget* m_tokenFields = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_token = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_busyLine = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_save = nullptr;
};
