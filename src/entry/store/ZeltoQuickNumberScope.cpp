/*
 * Turns a scope into the text key its numbers are stored under, using the kind's word and the ids
 * that kind needs.
 */
#include "entry/store/ZeltoQuickNumberScope.h"

namespace {

void appendComponent(QString& key, const QString& component)
{
    // The length marks where a component ends, so an id "a:b" is written "3:a:b" without
    // ambiguity. It counts UTF-8 bytes, not characters: "ñ" counts as 2.
    key += QString::number(component.toUtf8().size());
    key += u':';
    key += component;
}

}  // namespace

ZeltoQuickNumberScope ZeltoQuickNumberScope::connected(const ZeltoConnectedScope& scope)
{
    return connected(scope.tenantDocumentID, scope.branchID);
}

QString ZeltoQuickNumberScope::storageKey() const
{
    QString key;
    switch (kind) {
    case Kind::local:
        appendComponent(key, QStringLiteral("local"));
        appendComponent(key, first);
        break;
    case Kind::connected:
        appendComponent(key, QStringLiteral("connected"));
        appendComponent(key, first);
        appendComponent(key, second);
        break;
    case Kind::demo:
        appendComponent(key, QStringLiteral("demo"));
        break;
    }
    return key;
}
