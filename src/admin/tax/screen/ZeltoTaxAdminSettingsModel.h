#pragma once

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/tax/ZeltoTaxAdminDraft.h"
#include "admin/tax/ZeltoTaxAdminExample.h"
#include "admin/tax/ZeltoTaxAdminIntent.h"
#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "admin/tax/ZeltoTaxAdminResource.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"
#include "admin/tax/ZeltoTaxAdminTreatmentDraft.h"
#include "admin/tax/ZeltoTaxAdminTreatmentReceipt.h"
#include "domain/ZeltoConnectedScope.h"

// A reply of the administration transport: every status comes back with its
// bytes; only a failure to reach the service throws.
struct ZeltoTaxAdminReply {
    QByteArray body;
    int status = 0;
};

// The settings window's way to the service: a relative target, a method and
// a body. A write refused before it left throws ZeltoConnectedSaleError's
// notSent.
using ZeltoTaxAdminTransport =
    std::function<QCoro::Task<ZeltoTaxAdminReply>(QString target, QString method, std::optional<QByteArray> body)>;

// The tax settings pane's state and operations: it loads the company's
// configuration and runs every change once through the change journal,
// confirming it only by reading the configuration back.
class ZeltoTaxAdminSettingsModel : public QObject {
    Q_OBJECT
public:
    // Several new records fit a pending creation: the operator picks one.
    struct Review {
        ZeltoTaxAdminIntent intent;
        ZeltoTaxAdminResource resource;
        std::vector<ZeltoTaxAdminRow> candidates;
        bool operator==(const Review&) const = default;
    };
    // A treatment's worked example, or why it cannot be shown.
    using Example = std::variant<ZeltoTaxAdminExample, QString>;

    struct State {
        std::optional<ZeltoTaxAdminSnapshot> snapshot;
        ZeltoTaxAdminResource resource = ZeltoTaxAdminResource::settings;
        // Pending changes by section ("settings" ... "rules", "treatments").
        std::map<QString, ZeltoTaxAdminIntent> prepared;
        bool loading = false;
        bool busy = false;
        std::optional<QString> error;
        std::optional<QString> notice;
        std::optional<Review> review;
        // Computed once per snapshot, by treatment id.
        std::map<QString, Example> examples;
        // Counts the snapshots taken, so a view rebuilds only what changed.
        int generation = 0;
    };

    static constexpr const char* kTreatments = "treatments";
    // How long after its last send a change still absent may be given up:
    // far beyond any reply the service could still be working on.
    static constexpr qint64 kReleaseAfterSeconds = ZeltoTaxAdminJournal::kReleaseAfterSeconds;
    static constexpr const char* kUncertain =
        "La respuesta del cambio no se confirmó. Vuelve a verificar la solicitud pendiente.";

    ZeltoTaxAdminSettingsModel(ZeltoConnectedScope scope, QString operatorID, ZeltoTaxAdminTransport transport,
                               std::function<QDateTime()> now, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    void setResource(ZeltoTaxAdminResource resource);
    void clearReview();

    QCoro::Task<ZeltoTaxAdminSnapshot> fetch();
    QCoro::Task<> reload();
    QCoro::Task<> save(ZeltoTaxAdminDraft draft, ZeltoTaxAdminResource resource, std::optional<ZeltoTaxAdminRow> row);
    QCoro::Task<> remove(ZeltoTaxAdminRow row, ZeltoTaxAdminResource resource);
    QCoro::Task<> createTreatment(ZeltoTaxAdminTreatmentDraft draft);
    QCoro::Task<> execute(ZeltoTaxAdminIntent intent, bool isNew);
    QCoro::Task<> reconcile(ZeltoTaxAdminIntent intent);
    QCoro::Task<> adopt(ZeltoTaxAdminRow row, Review review);
    // Gives up a pending change the service still does not show ten minutes
    // after it was last sent (or that never left); refused with a message
    // in `error` otherwise. Nothing is sent.
    QCoro::Task<> release(ZeltoTaxAdminIntent intent);

    static std::vector<ZeltoTaxAdminRow> matchingRows(const ZeltoTaxAdminIntent& intent, ZeltoTaxAdminResource resource,
                                                      const ZeltoTaxAdminSnapshot& snapshot);
    static bool matches(const ZeltoTaxAdminIntent& intent, const ZeltoTaxAdminSnapshot& snapshot,
                        const std::optional<ZeltoTaxAdminTreatmentReceipt>& receipt);
    // Whether the records show the change at all, exactly or not.
    static bool shows(const ZeltoTaxAdminIntent& intent, const ZeltoTaxAdminSnapshot& snapshot);

Q_SIGNALS:
    void changed();

private:
    void update(const std::function<void(State&)>& change);
    void adoptSnapshot(State& state, ZeltoTaxAdminSnapshot snapshot) const;
    QCoro::Task<> run(ZeltoTaxAdminIntent intent, bool isNew);

    ZeltoConnectedScope m_scope;
    QString m_operatorID;
    ZeltoTaxAdminTransport m_transport;
    std::function<QDateTime()> m_now;
    State m_state;
};
