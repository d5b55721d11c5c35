#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedSaleLine.h"
#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "platform/ZeltoClock.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;

// The sheet that changes one line of the order: its quantity, its unit price
// (when the line has one and the owner can change prices) and, for a
// service, who is responsible and an appointment. The appointment is shown
// and typed as the branch's wall time whatever this computer's zone is. A
// refused change keeps the sheet open with everything typed.
class ZeltoConnectedLineEditor final : public QDialog {
    Q_OBJECT

public:
    using EditLine = std::function<void(const QString& id, int64_t quantity, int64_t unitPriceCents,
                                        const std::optional<QString>& staffID,
                                        const std::optional<ZeltoDate>& appointment)>;
    using SetQuantity = std::function<void(const QString& id, int64_t quantity)>;
    using LoadStaff = std::function<QCoro::Task<std::vector<ZeltoConnectedServiceStaff>>()>;

    static constexpr const char* kQuantityRefused = "La cantidad debe ser de 1 a 9,999.";
    static constexpr const char* kPriceRefused = "Captura un precio unitario válido.";

    // `editLine` absent: only the quantity changes, through `setQuantity`.
    // `branchTimeZone` absent: this computer's zone. `failure` is the
    // panel's failure line when the sheet opens.
    ZeltoConnectedLineEditor(ZeltoConnectedSaleLine line, EditLine editLine, SetQuantity setQuantity,
                             LoadStaff loadStaff, std::optional<QTimeZone> branchTimeZone,
                             std::optional<QString> failure, QWidget* parent = nullptr,
                             const ZeltoClock& clock = ZeltoClock::system());

    // Typed quantity: trimmed, an optional sign and digits, 1 to 9,999;
    // throws ZeltoError::invalid(kQuantityRefused) otherwise.
    static int64_t quantity(const QString& text);

    const ZeltoConnectedSaleLine& line() const { return m_line; }
    bool editsPrice() const;
    const std::vector<ZeltoConnectedServiceStaff>& staff() const { return m_staff; }
    const std::optional<QString>& staffFailure() const { return m_staffFailure; }
    const std::optional<QString>& staffInput() const { return m_staffInput; }
    const std::optional<QDateTime>& appointmentInput() const { return m_appointment; }
    const std::optional<QString>& failure() const { return m_failure; }

    // "Aplicar".
    void apply();

Q_SIGNALS:
    // The change was stored; the sheet has closed.
    void applied();
    // The change was refused with this message; the sheet stays open.
    void failed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> loadingStaff(QPointer<ZeltoConnectedLineEditor> sheet);
    void fillStaffPicker();
    void showAppointment();
    QTimeZone zone() const;

    ZeltoConnectedSaleLine m_line;
    EditLine m_editLine;
    SetQuantity m_setQuantity;
    LoadStaff m_loadStaff;
    std::optional<QTimeZone> m_branchTimeZone;
    const ZeltoClock& m_clock;
    std::optional<QString> m_staffInput;
    std::optional<QDateTime> m_appointment;
    std::vector<ZeltoConnectedServiceStaff> m_staff;
    std::optional<QString> m_staffFailure;
    std::optional<QString> m_failure;
    bool m_staffRequested = false;

    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_price = nullptr;
    QComboBox* m_staffPicker = nullptr;
    QLabel* m_staffFailureLine = nullptr;
    QCheckBox* m_schedules = nullptr;
    QWidget* m_appointmentRow = nullptr;
    QDateTimeEdit* m_appointmentPicker = nullptr;
    QLabel* m_failureLine = nullptr;
};
