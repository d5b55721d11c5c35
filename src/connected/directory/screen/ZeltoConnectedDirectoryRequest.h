#pragma once

#include <cstdint>

#include <QString>
#include <QUuid>

// The key of one load of a directory list. Every request an owner makes gets
// a fresh id, so a new request for the same query and page still differs
// from the current one: that is how an owner reloads, and how a late answer
// to a superseded load is told apart.
struct ZeltoConnectedDirectoryRequest {
    // As the search bar handed it over, trimmed.
    QString query;
    // Counted from 1.
    int64_t page = 1;
    QUuid id = QUuid::createUuid();

    // The same query and page under a fresh id.
    ZeltoConnectedDirectoryRequest renewed() const { return {query, page, QUuid::createUuid()}; }

    bool operator==(const ZeltoConnectedDirectoryRequest&) const = default;
};

inline size_t qHash(const ZeltoConnectedDirectoryRequest& request, size_t seed = 0)
{
    return qHashMulti(seed, request.query, request.page, request.id);
}
