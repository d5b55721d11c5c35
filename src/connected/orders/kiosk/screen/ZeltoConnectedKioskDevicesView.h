#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "connected/orders/kiosk/ZeltoConnectedKioskDevicesModel.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedRegister.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class ZeltoClock;

// The kiosk pane of the settings window: the branch and register new kiosks
// are bound to, the branch's capacity and devices, a one-time pairing code
// with its expiry, and unlinking. Every rule and request belongs to the
// model; the pane decides what shows, in which words, and re-reads the time
// once a second for the code's expiry. The code is shown and copied, never
// logged or written anywhere.
class ZeltoConnectedKioskDevicesView final : public QWidget {
    Q_OBJECT
public:
    using Model = ZeltoConnectedKioskDevicesModel;
    // Puts the text on the clipboard; whether that worked.
    using ClipboardWriter = std::function<bool(const QString&)>;
    // Builds a review section placed after the device list.
    using SectionFactory = std::function<QWidget*()>;

    struct Inputs {
        ZeltoConnectedContext context;
        ZeltoConnectedScope scope;
        std::vector<ZeltoConnectedRegister> registers;
        SectionFactory recovery;
        SectionFactory remoteRecovery;
        // Empty: the system clipboard.
        ClipboardWriter clipboard;
    };

    static constexpr const char* kPlaceholder =
        "Usa una cuenta de Ventas, Supervisor o Administrador y selecciona una caja activa.";

    // Takes the model, which lives as long as the pane.
    ZeltoConnectedKioskDevicesView(Inputs inputs, std::unique_ptr<Model> model, ZeltoClock& clock,
                                   QWidget* parent = nullptr);
    ~ZeltoConnectedKioskDevicesView() override;

    Model& model() const { return *m_model; }
    // The pairing button's title at `t`.
    QString pairingTitle(const QDateTime& t) const;
    // The pane's dates: abbreviated date and short time, in the company's
    // locale (es_MX when none) and zone (this computer's when unknown).
    QString date(const QDateTime& moment) const;
    // The same form in a locale (es_MX when none) and zone of one's own; a
    // zone that names none is this computer's.
    static QString formattedDate(const QDateTime& moment, const std::optional<QString>& locale,
                                 const std::optional<QString>& timeZone);
    // The register's name in this branch, else its id.
    QString registerName(const QString& id) const;
    // "Vinculado", "Sin lugar disponible", "Desvinculado".
    static QString title(ZeltoConnectedKioskDevice::Status status);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<> tick();
    void render();
    void renderTimed();
    void renderDevices();
    QWidget* pairingDetails(const ZeltoConnectedKioskPairing& pairing, const QDateTime& t);

    Inputs m_inputs;
    std::unique_ptr<Model> m_model;
    ZeltoClock& m_clock;
    QDateTime m_now;
    ZeltoCancelToken m_shown;

    QWidget* m_placeholder = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_capacity = nullptr;
    QLabel* m_noRoom = nullptr;
    QPushButton* m_pair = nullptr;
    QPushButton* m_refresh = nullptr;
    QVBoxLayout* m_pairingBox = nullptr;
    QPointer<QWidget> m_pairingDetails;
    QLabel* m_busy = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_devicesSection = nullptr;
    QVBoxLayout* m_devicesRows = nullptr;
    QPointer<QWidget> m_rowsContent;
};
