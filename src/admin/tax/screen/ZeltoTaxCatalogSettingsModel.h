#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "admin/tax/ZeltoTaxAdminIntent.h"
#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "admin/tax/ZeltoTaxCatalogDraft.h"
#include "admin/tax/ZeltoTaxCatalogResource.h"
#include "admin/tax/ZeltoTaxCatalogRow.h"
#include "admin/tax/screen/ZeltoTaxAdminSettingsModel.h"
#include "domain/ZeltoConnectedScope.h"

// The catalog classifications pane's state and operations: both levels read
// page by page and checked, the changes still recorded in the change
// journal, and every change recorded before it is sent, sent once and
// confirmed by its reply or a later look-up; nothing is ever resent.
class ZeltoTaxCatalogSettingsModel : public QObject {
    Q_OBJECT
public:
    using Resource = ZeltoTaxCatalogResource;
    using Row = ZeltoTaxCatalogRow;

    // An open edit sheet or delete confirmation; its id is its identity.
    struct Editor {
        QUuid id;
        Resource resource = Resource::categories;
        std::optional<Row> row;
        bool operator==(const Editor&) const = default;
    };
    // The records that may be the one a pending creation made.
    struct Review {
        ZeltoTaxAdminIntent intent;
        std::vector<Row> rows;
        bool operator==(const Review&) const = default;
    };
    // What a load reads; the key of the pane's load.
    struct Query {
        Resource resource = Resource::categories;
        QString parentID;
        bool operator==(const Query&) const = default;
    };

    struct State {
        Resource resource = Resource::categories;
        std::vector<Row> categories;
        std::vector<Row> subcategories;
        // The records of each level the last load left out: they broke the
        // listing's rules (no valid id, a blank name, another branch's or
        // another parent's).
        int leftOutCategories = 0;
        int leftOutSubcategories = 0;
        QString parentID;
        // By journal key.
        std::map<QString, ZeltoTaxAdminIntent> pending;
        std::optional<Editor> editor;
        std::optional<Review> review;
        std::optional<Editor> deleting;
        bool busy = false;
        bool ready = false;
        std::optional<QString> error;
        std::optional<QString> notice;
        // Counts the loads published, so a view rebuilds its rows only then.
        int generation = 0;

        Query query() const;
        const std::vector<Row>& rows() const;
        // Those of the level shown.
        int leftOut() const;
        const ZeltoTaxAdminIntent* pendingIntent() const;
        bool disabled() const;
    };

    static constexpr const char* kUnresolved = "Quembino no confirmó el cambio. Puedes revisar la solicitud pendiente.";
    // How long after its last send a change the records still do not show
    // may be given up: far beyond the transport's 45 s time-out and any
    // reply the service could still be working on.
    static constexpr qint64 kReleaseAfterSeconds = ZeltoTaxAdminJournal::kReleaseAfterSeconds;

    ZeltoTaxCatalogSettingsModel(ZeltoConnectedScope scope, QString operatorID, ZeltoTaxAdminTransport transport,
                                 std::function<QDateTime()> now, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const ZeltoConnectedScope& scope() const { return m_scope; }
    // Whether `busy` belongs to a load rather than a change.
    bool loading() const { return m_loading; }

    // The pane's controls.
    void setResource(Resource resource);
    void setParentID(const QString& parentID);
    void setEditor(std::optional<Editor> editor);
    void setDeleting(std::optional<Editor> deleting);
    void clearReview();
    static Editor editor(Resource resource, std::optional<Row> row);

    // Every row of one level, all pages, each checked (those that break the
    // listing's rules left out); changes no state.
    QCoro::Task<std::vector<Row>> list(Resource resource, std::optional<QString> parent);
    // Reads both levels and the journal, then publishes them together; a
    // failure or a newer load publishes nothing.
    QCoro::Task<> load(Query query);
    // "Actualizar": ignored while busy.
    QCoro::Task<> refresh(Query query);
    // The pane's load for its query: replaces a load under way, and waits
    // for a change under way to reload at its end.
    QCoro::Task<> follow(Query query);

    QCoro::Task<> save(ZeltoTaxCatalogDraft draft, Editor editor);
    QCoro::Task<> remove(Editor editor);
    QCoro::Task<> mutate(ZeltoTaxAdminIntent intent, Resource resource);
    QCoro::Task<> reconcileRecord(QString documentID, ZeltoTaxAdminIntent intent, Resource resource);
    QCoro::Task<> recover(ZeltoTaxAdminIntent intent);
    QCoro::Task<> adopt(Row row, ZeltoTaxAdminIntent intent);
    // Gives a pending change up, kept in the journal with its reason, once a
    // fresh read shows it absent at least ten minutes after its last send
    // (at once when it never left); refused in `error` otherwise. Nothing
    // is sent.
    QCoro::Task<> release(ZeltoTaxAdminIntent intent);

Q_SIGNALS:
    void changed();

private:
    void update(const std::function<void(State&)>& change);
    // A step that set `busy` ends: its failure, unless cancelled, is shown.
    void endBusy(const std::exception_ptr& error);
    QCoro::Task<> runLoad(Query query);
    QCoro::Task<> loadAs(Query query, int generation);
    QCoro::Task<bool> shows(ZeltoTaxAdminIntent intent, Resource resource);

    ZeltoConnectedScope m_scope;
    QString m_operatorID;
    ZeltoTaxAdminTransport m_transport;
    std::function<QDateTime()> m_now;
    State m_state;
    // The newest load; an older one gives up at its next check.
    int m_loadGeneration = 0;
    // Whether `busy` belongs to a load (which a newer load replaces) rather
    // than a change.
    bool m_loading = false;
};
