/*
 * Maps an onboarding task to its banner texts and the catalog right it needs, builds the web
 * address that goes with it, and decodes the profile that carries it. One constant table holds a
 * row for each task, and the raw key, title, action and permission lookups all read it, so they
 * cannot disagree. Decoding stores status, scope and revision as they come; eligibleTask later
 * weighs them against the operator's rights and decides whether the task is offered.
 */
#include "connected/session/ZeltoConnectedBusinessProfile.h"

#include <QRegularExpression>

namespace {

using Task = ZeltoConnectedBusinessProfile::Task;

struct TaskText {
    Task task;
    const char* raw;
    const char* title;
    const char* action;
    bool needsCatalog;
};

// A new enum value needs its own row here: without one, texts() would answer with the first row
// and fromRaw would never yield the task. Titles and actions hold accented letters and are read as
// UTF-8, while the raw keys are plain ASCII.
constexpr TaskText kTasks[] = {
    {Task::firstSale, "first_sale", "Registra tu primera venta", "Buscar un artículo", false},
    {Task::prepareMenu, "prepare_menu", "Prepara el catálogo de tu menú", "Abrir Quembino Web", true},
    {Task::addService, "add_service", "Agrega un servicio", "Nuevo servicio", true},
    {Task::createQuote, "create_quote", "Crea una cotización", "Ir a cotizaciones", false},
    {Task::addCustomer, "add_customer", "Agrega un cliente", "Nuevo cliente", false},
    {Task::manageInventory, "manage_inventory", "Revisa tu inventario", "Abrir Inventario", true},
};

const TaskText& texts(Task task)
{
    for (const TaskText& entry : kTasks)
        if (entry.task == task)
            return entry;
    // The function returns a reference, so a value without a row still needs an entry to point at;
    // it gets the one of firstSale.
    return kTasks[0];
}

QString composed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

}  // namespace

QString ZeltoConnectedBusinessProfile::rawValue(Task task)
{
    return QString::fromLatin1(texts(task).raw);
}

std::optional<ZeltoConnectedBusinessProfile::Task> ZeltoConnectedBusinessProfile::fromRaw(const QString& raw)
{
    for (const TaskText& entry : kTasks)
        if (raw == QLatin1String(entry.raw))
            return entry.task;
    return std::nullopt;
}

QString ZeltoConnectedBusinessProfile::title(Task task)
{
    return QString::fromUtf8(texts(task).title);
}

QString ZeltoConnectedBusinessProfile::action(Task task, bool hasItems)
{
    // A quote is made from an order: with nothing in it the first step is
    // finding an article.
    if (task == Task::createQuote && !hasItems)
        return QStringLiteral("Buscar un artículo");
    return QString::fromUtf8(texts(task).action);
}

bool ZeltoConnectedBusinessProfile::needsCatalogPermissions(Task task)
{
    return texts(task).needsCatalog;
}

std::optional<ZeltoConnectedBusinessProfile::Task> ZeltoConnectedBusinessProfile::eligibleTask(bool canManageCatalog,
                                                                                                bool canSell) const
{
    // The values of status, scope and revision are not checked on decoding, so an unexpected one
    // ends here as no task instead of an error.
    if (status != QLatin1String("configured"))
        return std::nullopt;
    if (!scope || (*scope != QLatin1String("company") && *scope != QLatin1String("branch")))
        return std::nullopt;
    if (revision < 0 || !firstTask)
        return std::nullopt;
    // Catalog rights are enough for any task, even when the operator may not sell. Without them a
    // seller is offered firstSale, createQuote or addCustomer, while prepareMenu, addService and
    // manageInventory give nothing.
    if (canManageCatalog)
        return firstTask;
    if (!canSell || needsCatalogPermissions(*firstTask))
        return std::nullopt;
    return firstTask;
}

QString ZeltoConnectedBusinessProfile::tenantDomain()
{
    return QStringLiteral(ZELTO_TENANT_WEB_DOMAIN);
}

QString ZeltoConnectedBusinessProfile::webApplicationHost()
{
    return QStringLiteral(ZELTO_WEB_APPLICATION_HOST);
}

QUrl ZeltoConnectedBusinessProfile::catalogURL(const std::optional<QString>& subdomain)
{
    // One character, or two to 63 (1 + up to 61 + 1), with no hyphen at either end. Only lower
    // case passes, so "tienda-1" gets its own host, while "Tienda" or "tienda-" leads to the
    // session page.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$"));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // `$` would also match before a final line break: the whole text must be
    // the label.
    if (subdomain && !subdomain->contains(u'\n') && label.match(*subdomain).hasMatch()) {
        url.setHost(*subdomain + u'.' + tenantDomain());
        url.setPath(QStringLiteral("/erp/stock"));
    } else {
        url.setHost(webApplicationHost());
        url.setPath(QStringLiteral("/session"));
    }
    return url;
}

template <>
ZeltoConnectedBusinessProfile ZeltoConnectedJson::fromJson<ZeltoConnectedBusinessProfile>(const JsonValue& json)
{
    object(json, "businessProfile");
    ZeltoConnectedBusinessProfile profile;
    profile.status = composed(requiredString(json, "status"));
    if (const auto scope = optionalString(json, "scope"))
        profile.scope = composed(*scope);
    profile.revision = requiredInteger(json, "revision");
    if (const auto task = optionalString(json, "firstTask")) {
        profile.firstTask = ZeltoConnectedBusinessProfile::fromRaw(*task);
        // Without this throw an unknown key would look the same as an absent one.
        if (!profile.firstTask)
            throw JsonError("\"firstTask\": unknown task");
    }
    return profile;
}
