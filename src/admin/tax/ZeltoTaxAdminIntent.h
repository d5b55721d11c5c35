#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "platform/JsonValue.h"

// One administrative write as it is recorded before it leaves: the exact
// bytes sent, and the records of its section as known before it.
struct ZeltoTaxAdminIntent {
    QUuid id;
    // The journal section: a resource's raw value, "treatments", or a
    // catalog section.
    QString resource;
    QString method;
    std::optional<QString> documentID;
    std::optional<QByteArray> body;
    QStringList baseline;

    // {"id","resource","method","documentID"?,"body"? (Base64),"baseline"}.
    QByteArray encoded() const;
    // Throws JsonError for a missing required key or a wrong type.
    static ZeltoTaxAdminIntent decode(const QByteArray& bytes);

    bool operator==(const ZeltoTaxAdminIntent&) const = default;
};
