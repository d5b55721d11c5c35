#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedKioskRemoteReview.h"
#include "connected/session/ZeltoCancelToken.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Pedidos para revisión en Quembino": the kiosk orders of this register
// whose charge the service keeps for review, at most 15, narrowed to one
// folio on request. An order opens only after a second reading still names
// the same order under the same identity, so a row that moved to another
// register or folio meanwhile is never shown as if it were the one listed.
// Nothing is kept on disk; everything comes through the Source.
class ZeltoConnectedKioskRemoteRecoverySection final : public QWidget {
    Q_OBJECT
public:
    using Review = ZeltoConnectedKioskRemoteReview;

    struct Source {
        // The session, scope and operator the section was made for are still current.
        std::function<bool()> isCurrent;
        // The review list; no folio: the whole list.
        std::function<QCoro::Task<std::vector<Review>>(std::optional<QString>, ZeltoCancelToken)> load;
        // The read-only view of one order, shown in a sheet.
        std::function<QWidget*(const Review&)> orderDetail;
        std::optional<QString> currency;
        std::optional<QString> locale;
        std::optional<QString> timeZone;
    };

    struct State {
        // The list request in force: its normalised folio; a fresh number
        // every time, so asking again for the same folio is a new request.
        std::optional<QString> folio;
        uint64_t request = 0;
        std::vector<Review> records;
        bool loading = false;
        bool opening = false;
        std::optional<QString> failure;
        std::optional<Review> selected;
    };

    static constexpr const char* kUnavailable = "La consulta entre equipos todavía no está disponible en Quembino.";

    explicit ZeltoConnectedKioskRemoteRecoverySection(Source source, QWidget* parent = nullptr);
    ~ZeltoConnectedKioskRemoteRecoverySection() override;

    const State& state() const { return m_state; }
    // The sheet of the order being looked at, if any.
    QDialog* sheet() const { return m_sheet; }

    // "Buscar" and Return in the folio field.
    void search();
    // "Actualizar": the same folio again, as a new request.
    void reload();
    // "Consultar venta" on a listed row.
    QCoro::Task<> verifyAndOpen(Review review);

    QString money(int64_t cents) const;
    QString formattedDate(const QDateTime& date) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void request(std::optional<QString> folio);
    QCoro::Task<> refresh(uint64_t request, std::optional<QString> folio, ZeltoCancelToken cancel);
    void render();
    QWidget* row(const Review& review);
    void openSheet();

    Source m_source;
    State m_state;
    bool m_started = false;
    uint64_t m_nextRequest = 0;
    ZeltoCancelToken m_listing;

    QLineEdit* m_folio = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_reload = nullptr;
    QWidget* m_issue = nullptr;
    QLabel* m_issueText = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPointer<QWidget> m_rowsContent;
    QPointer<QDialog> m_sheet;
};
