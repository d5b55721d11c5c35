#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QSet>
#include <QString>

// Query items in the caller's order: a name and an optional value.
using ZeltoConnectedQuery = QList<std::pair<QString, std::optional<QString>>>;

// The reads of the connected catalogue: the product list, the category list,
// the register's current cash session (the catalogue calls it the current
// shift) and one product. A route fixes the path and the query names a read
// may carry; every route is read with GET.
class ZeltoConnectedReadRoute {
public:
    enum class Kind { products, categories, currentSession, product };

    static ZeltoConnectedReadRoute products() { return ZeltoConnectedReadRoute(Kind::products); }
    static ZeltoConnectedReadRoute categories() { return ZeltoConnectedReadRoute(Kind::categories); }
    static ZeltoConnectedReadRoute currentSession() { return ZeltoConnectedReadRoute(Kind::currentSession); }
    static ZeltoConnectedReadRoute currentShift() { return currentSession(); }
    static ZeltoConnectedReadRoute product(QString documentID) { return ZeltoConnectedReadRoute(Kind::product, std::move(documentID)); }

    Kind kind() const { return m_kind; }
    // The product's document id; empty for the other routes.
    const QString& documentID() const { return m_documentID; }
    // The document id is appended as it is: a read accepts only ids whose
    // characters need no escaping.
    QString path() const;
    QSet<QString> allowedQueryParameters() const;

    bool operator==(const ZeltoConnectedReadRoute&) const = default;

private:
    explicit ZeltoConnectedReadRoute(Kind kind, QString documentID = {}) : m_kind(kind), m_documentID(std::move(documentID)) {}
    Kind m_kind;
    QString m_documentID;
};
