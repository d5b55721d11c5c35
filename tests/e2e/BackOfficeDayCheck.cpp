/*
 * Compares what the back office screens showed during a run with a JSON dump of the service's
 * state, and returns one sentence per disagreement. The shown lines are split into a word and its
 * values; the word and, for nearly all of them, the number of values choose the check. Sales,
 * tickets and migrated businesses have their own helpers, and a sale or ticket also looks up other
 * shown lines. Stock is gathered while the lines are read and compared once they have all been
 * seen, since the dump holds just the final state.
 */
#include "e2e/BackOfficeDayCheck.h"

#include "domain/ZeltoMoney.h"
#include "e2e/DayDump.h"

using namespace DayDump;

namespace {

// A number of the dump scaled to `decimals` places; none when absent or finer.
std::optional<int64_t> scaledAt(const JsonValue& object, std::string_view key, int decimals)
{
    const JsonValue* found = object.find(key);
    // The type is tested first, so a missing key and a value that is not a number give the same
    // empty result.
    return found && found->isNumber() ? found->scaledInteger(decimals) : std::nullopt;
}

// The rows of `key` whose `field` reads `value`.
std::vector<const JsonValue*> rowsWith(const JsonValue& state, std::string_view key, std::string_view field,
                                       const QString& value)
{
    // The result points into the dump instead of copying rows, so it must not outlive the state it
    // was taken from.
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

// Splits "shown stock A1 entry 5 10 15" into the word "stock" and five values; lines with another
// beginning are dropped.
std::vector<Told> toldLines(const QStringList& shown)
{
    std::vector<Told> told;
    for (const QString& line : shown) {
        if (!line.startsWith(QLatin1String("shown ")))
            continue;
        // Six is the length of "shown " with its space. Empty pieces are kept by split, so the
        // list has at least one element and takeFirst() is valid even when nothing follows.
        QStringList words = line.mid(6).split(QLatin1Char(' '));
        const QString what = words.takeFirst();
        told.push_back({what, words});
    }
    return told;
}

// The words after "shown WHAT" of the first line of `what`.
QStringList first(const QStringList& shown, const QString& what)
{
    // Later lines of the same word are ignored, and no match gives an empty list, so callers check
    // the size before they index.
    for (const Told& told : toldLines(shown))
        if (told.what == what)
            return told.values;
    return {};
}

// The ticket opened on the screen: its description the first message of its
// conversation, with the file chosen for it, byte for byte.
QStringList ticketFaults(const JsonValue& ticket, const QStringList& shown)
{
    // Joining with the same single space undoes the split exactly, double spaces included, so the
    // text can be compared with the message body as it was shown.
    const QString description = first(shown, QStringLiteral("ticket-description")).join(QLatin1Char(' '));
    const QStringList file = first(shown, QStringLiteral("ticket-file"));
    const JsonValue::Array& messages = rows(ticket, "messages");
    const JsonValue::Array& files = messages.empty() ? rows(ticket, "none") : rows(messages.front(), "attachments");
    if (messages.empty() || text(messages.front(), "body") != description)
        return {QStringLiteral("ticket %1: it does not open with «%2» at the service").arg(text(ticket, "title"), description)};
    // The values are the file's name and its SHA-256. Without such a pair among the shown lines,
    // attachments are not compared.
    if (file.size() == 2 && (files.size() != 1 || text(files.front(), "name") != file[0] || text(files.front(), "sha256") != file[1]))
        return {QStringLiteral("ticket %1: the file %2 is not on its first message at the service").arg(text(ticket, "title"), file[0])};
    return {};
}

// A sale of the back office, "sale FOLIO METHOD TOTAL CHANGE OWED": the
// service's order of that total sells the article the inventory created
// under the treatment "Impuestos" created, taxed at its rate, the tax worked
// out here from the shown price and percentage (prices include it).
QStringList saleFaults(const JsonValue& state, const QStringList& shown, const QStringList& sale)
{
    // The article and the treatment come from their first shown lines, not from the sale's own
    // line, which names neither.
    const QStringList article = first(shown, QStringLiteral("article"));
    const QStringList tax = first(shown, QStringLiteral("tax"));
    const auto orders = rowsWith(state, "orders", "folio", sale[0]);
    const std::optional<int64_t> total = printedCents(sale[2]);
    // The order of the tests matters: the count guards orders[0], and total is known to hold a
    // value before the comparison, so a totalCents that is not an exact integer counts as
    // different.
    if (orders.size() != 1 || !total || orders[0]->find("totalCents")->exactInteger() != total)
        return {QStringLiteral("shown sale %1 of %2, %3 orders of it at the service").arg(sale[0], sale[2], QString::number(orders.size()))};
    if (article.size() != 2 || tax.size() != 2)
        return {QStringLiteral("shown sale %1 without the article and the treatment it sells").arg(sale[0])};
    const JsonValue::Array& lines = rows(*orders[0], "lines");
    // The service keeps the treatment's code in lower case, so the shown one is lowered before
    // comparing.
    if (lines.size() != 1 || text(lines[0], "sku") != article[0] || text(lines[0], "taxCategory") != tax[0].toLower())
        return {QStringLiteral("shown sale %1, at the service not one %2 under %3").arg(sale[0], article[0], tax[0].toLower())};
    const int64_t percent = tax[1].toLongLong();
    // Integer division rounded half up: doubling both sides and adding the divisor adds one half
    // before the cut. For a total of 10,000 at 16 %, (2,000,000 + 116) / 232 gives a net of 8,621,
    // and so a tax of 1,379; a plain division would give 8,620.
    const int64_t net = (*total * 100 * 2 + (100 + percent)) / ((100 + percent) * 2);
    // A missing tax becomes -1, which cannot equal the tax of a normal sale and so is reported.
    const int64_t taxCents = orders[0]->find("taxCents")->exactInteger().value_or(-1);
    if (taxCents != *total - net)
        return {QStringLiteral("shown sale %1: %2 % of %3 is %4 of tax, at the service %5")
                    .arg(sale[0], tax[1], sale[2], ZeltoMoney::formatted(*total - net), ZeltoMoney::formatted(taxCents))};
    return {};
}

// The local business the migration took, "local-business PRODUCTS CUSTOMERS
// SALES CLOSES PHOTOS" as its document held them: each record and each photo
// imported once.
QStringList migratedFaults(const JsonValue& state, const QStringList& counts)
{
    // Counts imports by kind and then by source id, so the size of an inner map is the number of
    // distinct records, however often each arrived.
    std::map<QString, std::map<QString, int64_t>> bySource;
    for (const JsonValue& each : rows(state, "migrated"))
        ++bySource[text(each, "kind")][text(each, "sourceId")];
    QStringList found;
    // The order follows the values of the shown line; the caller has already made sure there are
    // five.
    const std::pair<const char*, int64_t> wanted[] = {{"product", counts[0].toLongLong()},
                                                      {"customer", counts[1].toLongLong()},
                                                      {"sale", counts[2].toLongLong()},
                                                      {"closure", counts[3].toLongLong()},
                                                      {"photo", counts[4].toLongLong()}};
    for (const auto& [kind, count] : wanted) {
        // A kind with no imported row gets an empty map here, which agrees with a wanted count of
        // zero.
        const auto& sources = bySource[QString::fromLatin1(kind)];
        int64_t twice = 0;
        for (const auto& [source, times] : sources)
            twice += times > 1 ? 1 : 0;
        // Both tests are needed. Ids a, a, b give two distinct sources, which would satisfy a
        // wanted count of 2 although a was imported twice.
        if (int64_t(sources.size()) != count || twice > 0)
            found << QStringLiteral("%1 %2 records in the local business, %3 imported (%4 more than once) at the service")
                         .arg(QString::number(count), QString::fromLatin1(kind), QString::number(sources.size()),
                              QString::number(twice));
    }
    return found;
}

}  // namespace

namespace BackOfficeDayCheck {

QStringList faults(const JsonValue& dump, const QStringList& shown)
{
    // Starts from the faults found in the dump by itself, so the result holds them along with the
    // comparisons below.
    QStringList found = serviceFaults(dump);
    // Stands in for absent objects. It is static and const, so references and row pointers taken
    // from it stay valid for the whole function.
    static const JsonValue none = JsonValue::emptyObject();
    const JsonValue* stateFound = dump.find("state");
    const JsonValue& state = stateFound ? *stateFound : none;

    // What each article's movements left, in the order the screens showed them.
    std::map<QString, QString> stockAfter;
    std::map<QString, int> movementsShown;
    for (const Told& told : toldLines(shown)) {
        const QStringList& v = told.values;
        // Rebuilds the line without its "shown " for use in the messages.
        const QString line = told.what + QLatin1Char(' ') + v.join(QLatin1Char(' '));
        // The size tests in these branches keep the indexing of v in range; a line with a
        // different number of values matches no such branch.
        if (told.what == QLatin1String("category") && v.size() == 2) {
            const auto categories = rowsWith(state, "categories", "name", v[0]);
            if (categories.size() != 1) {
                found << QStringLiteral("%1 categories %2 at the service").arg(QString::number(categories.size()), v[0]);
                // The parent check below reads categories[0], so it needs exactly one category of
                // that name.
                continue;
            }
            // The same subcategory name may exist under another category, so just those whose
            // parent has this category's documentId are counted.
            int under = 0;
            for (const JsonValue* sub : rowsWith(state, "subcategories", "name", v[1]))
                if (const JsonValue* parent = sub->find("category"); parent && text(*parent, "documentId") == text(*categories[0], "documentId"))
                    ++under;
            if (under != 1)
                found << QStringLiteral("%1 subcategories %2 under %3 at the service").arg(QString::number(under), v[1], v[0]);
        } else if (told.what == QLatin1String("tax") && v.size() == 2) {
            const auto treatments = rowsWith(state.find("tax") ? *state.find("tax") : none, "categories", "code", v[0].toLower());
            // The rate has its own code, the treatment's with "-tax" added: "a" goes with "a-tax".
            const auto rates = rowsWith(state.find("tax") ? *state.find("tax") : none, "rates", "code", v[0].toLower() + QStringLiteral("-tax"));
            // The service holds the rate as a fraction and the screen shows a whole percentage:
            // 0.16 at two decimals is 16. A finer rate such as 0.165 gives no value and is
            // reported.
            const std::optional<int64_t> percent = rates.size() == 1 ? scaledAt(*rates[0], "percentage", 2) : std::nullopt;
            if (treatments.size() != 1 || !percent || QString::number(*percent) != v[1])
                found << QStringLiteral("shown %1, at the service %2 treatments and a rate of %3 %").arg(line, QString::number(treatments.size()), percent ? QString::number(*percent) : QStringLiteral("-"));
        } else if (told.what == QLatin1String("operator") && v.size() == 2) {
            const JsonValue* organization = state.find("organization");
            const auto invited = rowsWith(organization ? *organization : none, "invitations", "email", v[0]);
            if (invited.size() != 1 || text(*invited[0], "role") != v[1])
                found << QStringLiteral("shown %1, %2 invitations at the service").arg(line, QString::number(invited.size()));
        } else if (told.what == QLatin1String("logo") && v.size() == 2) {
            // The two colors must match the shown ones; for the logo it is enough that the service
            // holds some image text.
            const JsonValue* brand = state.find("branding");
            if (!brand || text(*brand, "primary_color") != v[0] || text(*brand, "secondary_color") != v[1]
                || text(*brand, "logo_base64").isEmpty())
                found << QStringLiteral("shown %1, the service's brand differs").arg(line);
        } else if (told.what == QLatin1String("stock") && v.size() == 5) {
            // The values are the article, the kind of movement, the quantity, and the stock before
            // and after. An entry of 5 on 10 must leave 15; another kind subtracts.
            const int sign = v[1] == QLatin1String("entry") ? 1 : -1;
            if (v[3].toLongLong() + sign * v[2].toLongLong() != v[4].toLongLong())
                found << QStringLiteral("shown %1: the stock after is not the stock before moved").arg(line);
            // Each movement overwrites the one before, so the last shown stock is what remains for
            // the comparison with the service.
            stockAfter[v[0]] = v[4];
            ++movementsShown[v[0]];
        } else if (told.what == QLatin1String("article") && v.size() == 2) {
            const auto articles = rowsWith(state, "articles", "sku", v[0]);
            const std::optional<int64_t> price = articles.size() == 1 ? scaledAt(*articles[0], "price", 2) : std::nullopt;
            // Both sides are optional cents. Since price is tested first, a shown price that
            // cannot be read compares as different instead of matching a missing one.
            if (!price || price != printedCents(v[1]))
                found << QStringLiteral("shown %1, at the service %2 articles at %3").arg(line, QString::number(articles.size()), price ? ZeltoMoney::formatted(*price) : QStringLiteral("-"));
        } else if (told.what == QLatin1String("customer") && v.size() == 3) {
            const auto customers = rowsWith(state, "customers", "email", v[2]);
            if (customers.size() != 1 || text(*customers[0], "firstName") != v[0] || text(*customers[0], "lastName") != v[1])
                found << QStringLiteral("shown %1, %2 customers with that email at the service").arg(line, QString::number(customers.size()));
        } else if (told.what == QLatin1String("ticket")) {
            // A subject may contain spaces, so this branch takes any number of values and joins
            // them again.
            const QString title = v.join(QLatin1Char(' '));
            const auto tickets = rowsWith(state, "supportTickets", "title", title);
            if (tickets.size() != 1)
                found << QStringLiteral("shown %1, %2 tickets with that subject at the service").arg(line, QString::number(tickets.size()));
            else
                found << ticketFaults(*tickets[0], shown);
        } else if (told.what == QLatin1String("sale") && v.size() == 5) {
            found << saleFaults(state, shown, v);
        } else if (told.what == QLatin1String("local-business") && v.size() == 5) {
            found << migratedFaults(state, v);
        } else if (told.what == QLatin1String("imported-records") && v.size() == 2) {
            int64_t records = 0;
            for (const JsonValue& each : rows(state, "migrated"))
                records += text(each, "kind") == QLatin1String("record") ? 1 : 0;
            const int64_t pageSize = 50;
            // The screen shows the rows of one page and the number of pages, rounded up: 120
            // records give 50 rows and 169 / 50 = 3 pages, and none give 0 and 0.
            if (v[0].toLongLong() != std::min(records, pageSize) || v[1].toLongLong() != (records + pageSize - 1) / pageSize)
                found << QStringLiteral("shown %1, %2 imported records at the service").arg(line, QString::number(records));
        } else if (told.what == QLatin1String("migration") && v.size() == 4) {
            const JsonValue::Array& jobs = rows(state, "migrations");
            // One completed migration must carry the shown receipt and number of chunks; the size
            // test comes first because jobs[0] needs a row. Resent chunks are checked apart, for
            // each job, and a job without that field counts as zero.
            if (jobs.size() != 1 || text(jobs[0], "receipt") != v[0] || text(jobs[0], "state") != QLatin1String("completed")
                || QString::number(jobs[0].find("chunks")->exactInteger().value_or(-1)) != v[3])
                found << QStringLiteral("shown %1, %2 migrations at the service").arg(line, QString::number(jobs.size()));
            // A part the program sent again, even byte for byte, was uploaded twice.
            for (const JsonValue& job : jobs)
                if (const std::optional<int64_t> again = scaledAt(job, "chunkResends", 0); again.value_or(0) != 0)
                    found << QStringLiteral("migration %1: %2 parts uploaded again").arg(text(job, "id"), QString::number(*again));
        }
    }
    // A classification is always named: an article that came without a
    // category made none.
    for (const char* level : {"categories", "subcategories"})
        for (const JsonValue& each : rows(state, level))
            if (text(each, "name").trimmed().isEmpty())
                found << QStringLiteral("%1 %2 without a name at the service").arg(QString::fromLatin1(level), text(each, "documentId"));
    // This has to wait until all lines are read: an article moved several times would differ from
    // the final stock after its earlier movements.
    for (const auto& [sku, after] : stockAfter) {
        const auto articles = rowsWith(state, "articles", "sku", sku);
        const JsonValue* stock = articles.size() == 1 ? articles[0]->find("stock") : nullptr;
        // A stock that is not an exact integer is compared as "-1", while the message prints the
        // number as the dump wrote it.
        if (!stock || QString::number(stock->exactInteger().value_or(-1)) != after)
            found << QStringLiteral("%1: shown a stock of %2, at the service %3").arg(sku, after, stock ? QString::fromStdString(stock->numberText()) : QStringLiteral("-"));
        const QString id = articles.size() == 1 ? text(*articles[0], "documentId") : QString();
        int movements = 0;
        // Each movement is a string that begins with its article's documentId. The space added to
        // the prefix keeps id 1 from also matching the movements of id 12.
        for (const JsonValue& movement : rows(state, "stockMovements"))
            if (movement.isString() && movement.toQString().startsWith(id + QLatin1Char(' ')))
                ++movements;
        // Each article in stockAfter has a count here, as the stock branch writes both maps
        // together.
        if (movements != movementsShown[sku])
            found << QStringLiteral("%1: %2 movements shown, %3 at the service").arg(sku, QString::number(movementsShown[sku]), QString::number(movements));
    }
    return found;
}

}  // namespace BackOfficeDayCheck
