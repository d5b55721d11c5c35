#include "e2e/BackOfficeDayCheck.h"

#include "domain/ZeltoMoney.h"
#include "e2e/DayDump.h"

using namespace DayDump;

namespace {

// A number of the dump scaled to `decimals` places; none when absent or finer.
std::optional<int64_t> scaledAt(const JsonValue& object, std::string_view key, int decimals)
{
    const JsonValue* found = object.find(key);
    return found && found->isNumber() ? found->scaledInteger(decimals) : std::nullopt;
}

// The rows of `key` whose `field` reads `value`.
std::vector<const JsonValue*> rowsWith(const JsonValue& state, std::string_view key, std::string_view field,
                                       const QString& value)
{
    std::vector<const JsonValue*> found;
    for (const JsonValue& row : rows(state, key))
        if (text(row, field) == value)
            found.push_back(&row);
    return found;
}

// One shown line, split after its "shown WHAT".
struct Told {
    QString what;
    QStringList values;
};

std::vector<Told> toldLines(const QStringList& shown)
{
    std::vector<Told> told;
    for (const QString& line : shown) {
        if (!line.startsWith(QLatin1String("shown ")))
            continue;
        QStringList words = line.mid(6).split(QLatin1Char(' '));
        const QString what = words.takeFirst();
        told.push_back({what, words});
    }
    return told;
}

}  // namespace

namespace BackOfficeDayCheck {

QStringList faults(const JsonValue& dump, const QStringList& shown)
{
    QStringList found = serviceFaults(dump);
    static const JsonValue none = JsonValue::emptyObject();
    const JsonValue* stateFound = dump.find("state");
    const JsonValue& state = stateFound ? *stateFound : none;

    // What each article's movements left, in the order the screens showed them.
    std::map<QString, QString> stockAfter;
    std::map<QString, int> movementsShown;
    for (const Told& told : toldLines(shown)) {
        const QStringList& v = told.values;
        const QString line = told.what + QLatin1Char(' ') + v.join(QLatin1Char(' '));
        if (told.what == QLatin1String("category") && v.size() == 2) {
            const auto categories = rowsWith(state, "categories", "name", v[0]);
            if (categories.size() != 1) {
                found << QStringLiteral("%1 categories %2 at the service").arg(QString::number(categories.size()), v[0]);
                continue;
            }
            int under = 0;
            for (const JsonValue* sub : rowsWith(state, "subcategories", "name", v[1]))
                if (const JsonValue* parent = sub->find("category"); parent && text(*parent, "documentId") == text(*categories[0], "documentId"))
                    ++under;
            if (under != 1)
                found << QStringLiteral("%1 subcategories %2 under %3 at the service").arg(QString::number(under), v[1], v[0]);
        } else if (told.what == QLatin1String("tax") && v.size() == 2) {
            const auto treatments = rowsWith(state.find("tax") ? *state.find("tax") : none, "categories", "code", v[0].toLower());
            const auto rates = rowsWith(state.find("tax") ? *state.find("tax") : none, "rates", "code", v[0].toLower() + QStringLiteral("-tax"));
            const std::optional<int64_t> percent = rates.size() == 1 ? scaledAt(*rates[0], "percentage", 2) : std::nullopt;
            if (treatments.size() != 1 || !percent || QString::number(*percent) != v[1])
                found << QStringLiteral("shown %1, at the service %2 treatments and a rate of %3 %").arg(line, QString::number(treatments.size()), percent ? QString::number(*percent) : QStringLiteral("-"));
        } else if (told.what == QLatin1String("operator") && v.size() == 2) {
            const JsonValue* organization = state.find("organization");
            const auto invited = rowsWith(organization ? *organization : none, "invitations", "email", v[0]);
            if (invited.size() != 1 || text(*invited[0], "role") != v[1])
                found << QStringLiteral("shown %1, %2 invitations at the service").arg(line, QString::number(invited.size()));
        } else if (told.what == QLatin1String("logo") && v.size() == 2) {
            const JsonValue* brand = state.find("branding");
            if (!brand || text(*brand, "primary_color") != v[0] || text(*brand, "secondary_color") != v[1]
                || text(*brand, "logo_base64").isEmpty())
                found << QStringLiteral("shown %1, the service's brand differs").arg(line);
        } else if (told.what == QLatin1String("stock") && v.size() == 5) {
            const int sign = v[1] == QLatin1String("entry") ? 1 : -1;
            if (v[3].toLongLong() + sign * v[2].toLongLong() != v[4].toLongLong())
                found << QStringLiteral("shown %1: the stock after is not the stock before moved").arg(line);
            stockAfter[v[0]] = v[4];
            ++movementsShown[v[0]];
        } else if (told.what == QLatin1String("article") && v.size() == 2) {
            const auto articles = rowsWith(state, "articles", "sku", v[0]);
            const std::optional<int64_t> price = articles.size() == 1 ? scaledAt(*articles[0], "price", 2) : std::nullopt;
            if (!price || price != printedCents(v[1]))
                found << QStringLiteral("shown %1, at the service %2 articles at %3").arg(line, QString::number(articles.size()), price ? ZeltoMoney::formatted(*price) : QStringLiteral("-"));
        } else if (told.what == QLatin1String("customer") && v.size() == 3) {
            const auto customers = rowsWith(state, "customers", "email", v[2]);
            if (customers.size() != 1 || text(*customers[0], "firstName") != v[0] || text(*customers[0], "lastName") != v[1])
                found << QStringLiteral("shown %1, %2 customers with that email at the service").arg(line, QString::number(customers.size()));
        } else if (told.what == QLatin1String("ticket")) {
            const QString title = v.join(QLatin1Char(' '));
            const auto tickets = rowsWith(state, "supportTickets", "title", title);
            if (tickets.size() != 1)
                found << QStringLiteral("shown %1, %2 tickets with that subject at the service").arg(line, QString::number(tickets.size()));
        } else if (told.what == QLatin1String("migration") && v.size() == 4) {
            const JsonValue::Array& jobs = rows(state, "migrations");
            if (jobs.size() != 1 || text(jobs[0], "receipt") != v[0] || text(jobs[0], "state") != QLatin1String("completed")
                || QString::number(jobs[0].find("chunks")->exactInteger().value_or(-1)) != v[3])
                found << QStringLiteral("shown %1, %2 migrations at the service").arg(line, QString::number(jobs.size()));
            // A part the program sent again, even byte for byte, was uploaded twice.
            for (const JsonValue& job : jobs)
                if (const std::optional<int64_t> again = scaledAt(job, "chunkResends", 0); again.value_or(0) != 0)
                    found << QStringLiteral("migration %1: %2 parts uploaded again").arg(text(job, "id"), QString::number(*again));
        }
    }
    for (const auto& [sku, after] : stockAfter) {
        const auto articles = rowsWith(state, "articles", "sku", sku);
        const JsonValue* stock = articles.size() == 1 ? articles[0]->find("stock") : nullptr;
        if (!stock || QString::number(stock->exactInteger().value_or(-1)) != after)
            found << QStringLiteral("%1: shown a stock of %2, at the service %3").arg(sku, after, stock ? QString::fromStdString(stock->numberText()) : QStringLiteral("-"));
        const QString id = articles.size() == 1 ? text(*articles[0], "documentId") : QString();
        int movements = 0;
        for (const JsonValue& movement : rows(state, "stockMovements"))
            if (movement.isString() && movement.toQString().startsWith(id + QLatin1Char(' ')))
                ++movements;
        if (movements != movementsShown[sku])
            found << QStringLiteral("%1: %2 movements shown, %3 at the service").arg(sku, QString::number(movementsShown[sku]), QString::number(movements));
    }
    return found;
}

}  // namespace BackOfficeDayCheck
