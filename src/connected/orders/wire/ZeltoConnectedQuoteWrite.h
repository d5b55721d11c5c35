#pragma once

#include <utility>

#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"

// One write of the branch's quotes.
class ZeltoConnectedQuoteWrite {
public:
    enum class Kind { create, update, remove, convert, reject, send };

    static ZeltoConnectedQuoteWrite create() { return ZeltoConnectedQuoteWrite(Kind::create, {}); }
    static ZeltoConnectedQuoteWrite update(QString id) { return ZeltoConnectedQuoteWrite(Kind::update, std::move(id)); }
    // The quote's deletion ("delete" is taken by the language).
    static ZeltoConnectedQuoteWrite remove(QString id) { return ZeltoConnectedQuoteWrite(Kind::remove, std::move(id)); }
    static ZeltoConnectedQuoteWrite convert(QString id) { return ZeltoConnectedQuoteWrite(Kind::convert, std::move(id)); }
    static ZeltoConnectedQuoteWrite reject(QString id) { return ZeltoConnectedQuoteWrite(Kind::reject, std::move(id)); }
    static ZeltoConnectedQuoteWrite send(QString id) { return ZeltoConnectedQuoteWrite(Kind::send, std::move(id)); }

    Kind kind() const { return m_kind; }

    // The path and the single query item "branch"; throws invalidScope for a
    // bad branch or quote id.
    std::pair<QString, ZeltoConnectedQuery> request(const QString& branchID) const;

private:
    ZeltoConnectedQuoteWrite(Kind kind, QString id) : m_kind(kind), m_id(std::move(id)) {}
    Kind m_kind;
    QString m_id;
};
