/*
 * Holds the business document against two other accounts of the same day, and returns one sentence
 * per difference, so an empty list means agreement. The first check indexes the document's sales
 * by folio, then goes through the program's printed lines in order, looking up what each one
 * claims, and last looks for sales that no line mentioned. Amounts are compared as formatted text,
 * because that is how the lines carry them. The second check compares the document with a
 * service's dump, by record ids and then by how articles share pictures. Neither changes its
 * inputs.
 */
#include "e2e/FreeLocalDayCheck.h"

#include <map>

#include <QSet>

#include "domain/ZeltoMoney.h"
#include "e2e/DayDump.h"

using namespace DayDump;

namespace {

// The folio a screen shows for an order number: "#01000".
QString folioOf(int64_t number)
{
    // Five is the least width, not a limit: 1000 gives "#01000" and 123456 gives "#123456". The
    // result is the key that sales are looked up by, so it must match the screens' text exactly.
    return QStringLiteral("#%1").arg(number, 5, 10, QLatin1Char('0'));
}

// A sale's total as the screens print it, from its lines' figures.
QString totalOf(const JsonValue& sale)
{
    // Summed in whole cents and formatted once at the end: lines of 5000 + 800 and 3100 + 500 make
    // 9400, shown as "$94.00".
    int64_t total = 0;
    for (const JsonValue& each : rows(*sale.find("totals"), "lines"))
        total += whole(each, "netCents") + whole(each, "taxCents");
    return ZeltoMoney::formatted(total);
}

bool cancelled(const JsonValue& sale)
{
    // A missing member and an explicit null both mean that the sale stands.
    const JsonValue* cancellation = sale.find("cancellation");
    return cancellation && !cancellation->isNull();
}

// Every shift of the business, the open one too.
std::vector<const JsonValue*> shifts(const JsonValue& document)
{
    // The pointers lead into `document`, which must outlive the list.
    std::vector<const JsonValue*> all;
    for (const JsonValue& shift : rows(document, "closedShifts"))
        all.push_back(&shift);
    if (const JsonValue* open = document.find("activeShift"); open && open->isObject())
        all.push_back(open);
    return all;
}

// The cash a shift's records say its drawer holds: the fund, the cash its
// sales took (change given back), cancelled ones too, and its movements.
int64_t expectedOf(const JsonValue& document, const JsonValue& shift)
{
    // In cents, for example: a fund of 50000, a cash part of 9400 and an expense of 20000 leave
    // 39400. Of a mixed payment only the cash parts count, and a movement of any kind but
    // "expense" adds to the drawer.
    int64_t cash = whole(shift, "openingCents");
    for (const JsonValue& sale : rows(document, "sales")) {
        if (text(sale, "shiftID") != text(shift, "id"))
            continue;
        for (const JsonValue& part : rows(*sale.find("payment"), "parts"))
            if (text(part, "tender") == QLatin1String("cash"))
                cash += whole(part, "amountCents");
    }
    for (const JsonValue& movement : rows(shift, "movements"))
        cash += text(movement, "kind") == QLatin1String("expense") ? -whole(movement, "amountCents")
                                                                    : whole(movement, "amountCents");
    return cash;
}

}  // namespace

namespace FreeLocalDayCheck {

QStringList faults(const JsonValue& document, const QStringList& shown)
{
    QStringList found;
    // Counted apart from `byFolio`, which keeps only the last sale of a repeated folio and so
    // could not show the repetition.
    std::map<QString, int> inFile;
    std::map<QString, const JsonValue*> byFolio;
    for (const JsonValue& sale : rows(document, "sales")) {
        const QString folio = folioOf(whole(*sale.find("order"), "number"));
        ++inFile[folio];
        byFolio[folio] = &sale;
    }
    for (const auto& [folio, times] : inFile)
        if (times > 1)
            found << QStringLiteral("%1: %2 sales of that folio in the file").arg(folio, QString::number(times));

    // Counts every sale line, those after a backup too. A folio given again once a restore took
    // its first sale back therefore still reaches two.
    std::map<QString, int> folios;
    bool afterBackup = false;
    for (const QString& line : shown) {
        const QStringList word = line.split(QLatin1Char(' '));
        if (word.size() < 2 || word[0] != QLatin1String("shown"))
            continue;
        const QString& what = word[1];
        // Order matters here: the flag covers the sale lines between a backup and its restore.
        // Only sales consult it; cancellations, withdrawals and closes are looked up whatever its
        // value.
        if (what == QLatin1String("free-backup")) {
            afterBackup = true;
        } else if (what == QLatin1String("free-restored")) {
            afterBackup = false;
        } else if (what == QLatin1String("free-sale") && word.size() == 5) {
            const QString& folio = word[2];
            // Equal to 2 rather than above 1, so that a third sale of the folio does not repeat
            // the message.
            if (++folios[folio] == 2)
                found << QStringLiteral("%1: given on the screens to two sales").arg(folio);
            const auto sale = byFolio.find(folio);
            // A sale made after the backup went back with its restore; one
            // of that folio and total still in the file did not.
            if (afterBackup) {
                // The total must match as well, since the folio alone does not show that the
                // file's sale is this one. A repeated folio has already been told above.
                if (sale != byFolio.end() && folios[folio] == 1 && totalOf(*sale->second) == word[4])
                    found << QStringLiteral("%1: sold after the backup, still in the file after its restore").arg(folio);
                continue;
            }
            if (sale == byFolio.end()) {
                found << QStringLiteral("%1: confirmed on the screen, not in the file").arg(folio);
                continue;
            }
            const QString total = totalOf(*sale->second);
            // The first part's tender stands for the whole sale. The empty object keeps front()
            // from being called on a sale without parts.
            const QString tender = text(rows(*sale->second->find("payment"), "parts").empty()
                                            ? JsonValue::emptyObject()
                                            : rows(*sale->second->find("payment"), "parts").front(),
                                        "tender");
            if (total != word[4] || tender != word[3])
                found << QStringLiteral("%1: %2 in %3 on the screen, %4 in %5 in the file")
                             .arg(folio, word[4], word[3], total, tender);
        } else if (what == QLatin1String("free-cancelled") && word.size() == 3) {
            const auto sale = byFolio.find(word[2]);
            if (sale == byFolio.end() || !cancelled(*sale->second))
                found << QStringLiteral("%1: cancelled on the screen, not in the file").arg(word[2]);
        } else if (what == QLatin1String("free-withdrawal") && word.size() == 3) {
            // The line names no shift, so an expense of that amount in any of them will do, the
            // open one included.
            bool held = false;
            for (const JsonValue* shift : shifts(document))
                for (const JsonValue& movement : rows(*shift, "movements"))
                    held = held || (text(movement, "kind") == QLatin1String("expense")
                                    && ZeltoMoney::formatted(whole(movement, "amountCents")) == word[2]);
            if (!held)
                found << QStringLiteral("a withdrawal of %1 on the screen, not in the file").arg(word[2]);
        } else if (what == QLatin1String("free-close") && word.size() == 4) {
            // The counted cash identifies the close. "free-close $394.00 $390.00" looks for closed
            // shifts with 39000 counted, and each one found must have 39400 both as its stored
            // expected cash and as the sum of its records. Checking the sum too catches a wrong
            // figure that screen and file share.
            bool held = false;
            for (const JsonValue& shift : rows(document, "closedShifts")) {
                const JsonValue* closure = shift.find("closure");
                if (!closure || ZeltoMoney::formatted(whole(*closure, "countedCents")) != word[3])
                    continue;
                held = true;
                const QString inFileExpected = ZeltoMoney::formatted(whole(*closure, "expectedCents"));
                const QString added = ZeltoMoney::formatted(expectedOf(document, shift));
                if (inFileExpected != word[2] || added != word[2])
                    found << QStringLiteral("a close expecting %1 on the screen; %2 in the file, %3 by its shift's records")
                                 .arg(word[2], inFileExpected, added);
            }
            if (!held)
                found << QStringLiteral("a close counting %1 on the screen, not in the file").arg(word[3]);
        }
    }
    // A sale of the file that no screen confirmed.
    for (const auto& [folio, sale] : byFolio)
        if (!folios.contains(folio))
            found << QStringLiteral("%1: in the file, confirmed on no screen").arg(folio);
    return found;
}

}  // namespace FreeLocalDayCheck

namespace FreeLocalDayCheck {

QStringList migrationFaults(const JsonValue& document, const JsonValue& dump, int photos)
{
    const JsonValue* state = dump.find("state");
    // Everything below reads from the state, so without it there is nothing to compare.
    if (!state)
        return {QStringLiteral("the dump holds no state")};
    QStringList found;
    const JsonValue::Array& jobs = rows(*state, "migrations");
    // The size is tested first, so front() is reached only when there is exactly one job.
    if (jobs.size() != 1 || text(jobs.front(), "state") != QLatin1String("completed") || whole(jobs.front(), "chunkResends") != 0)
        found << QStringLiteral("%1 migrations at the service, not one completed without a part uploaded twice").arg(jobs.size());

    // The ids of the file, by the kind the service imports them as.
    std::map<QString, QStringList> local;
    for (const JsonValue& product : rows(document, "catalog"))
        local[QStringLiteral("product")] << text(product, "id");
    for (const JsonValue& customer : rows(document, "customers"))
        if (text(customer, "id") != QLatin1String("public"))
            local[QStringLiteral("customer")] << text(customer, "id");
    for (const JsonValue& sale : rows(document, "sales"))
        local[QStringLiteral("sale")] << text(sale, "id").toLower();
    for (const JsonValue& shift : rows(document, "closedShifts"))
        local[QStringLiteral("closure")] << text(shift, "id").toLower();
    std::map<QString, QStringList> imported;
    std::map<QString, QString> photoOf;
    std::map<QString, int> picturesKept;
    for (const JsonValue& record : rows(*state, "migrated")) {
        const QString kind = text(record, "kind");
        imported[kind] << text(record, "sourceId").toLower();
        // Only articles with a photo get an entry; an absent or null photo leaves none, which the
        // last loop reads as empty text.
        if (kind == QLatin1String("product"))
            if (const JsonValue* detail = record.find("detail"); detail && detail->find("photo") && !detail->find("photo")->isNull())
                photoOf[text(record, "sourceId")] = QString::number(whole(*detail, "photo"));
        if (kind == QLatin1String("photo"))
            ++picturesKept[text(*record.find("detail"), "sha256")];
    }
    // Both sides are lowercased and sorted, so neither letter case nor order counts. They stay
    // lists, not sets, so that a repeated import shows: a, b in the file against a, a, b at the
    // service is told as 2 against 3 (2 distinct).
    for (auto& [kind, ids] : local) {
        QStringList got = imported[kind];
        QStringList wanted;
        for (const QString& id : ids)
            wanted << id.toLower();
        got.sort();
        wanted.sort();
        if (got != wanted)
            found << QStringLiteral("%1 %2 records in the file, %3 imported at the service (%4 distinct)")
                         .arg(QString::number(wanted.size()), kind, QString::number(got.size()),
                              QString::number(QSet<QString>(got.begin(), got.end()).size()));
    }
    // The number of distinct digests alone would hide a repeat: digests kept 1, 2 and 1 times
    // still count as three photos, but `twice` becomes 1.
    int twice = 0;
    for (const auto& [digest, times] : picturesKept)
        twice += times > 1 ? 1 : 0;
    if (int(picturesKept.size()) != photos || twice > 0)
        found << QStringLiteral("%1 photos in the file, %2 kept at the service (%3 more than once)")
                     .arg(photos)
                     .arg(picturesKept.size())
                     .arg(twice);
    // Articles of one picture share its photo; of two, two photos.
    std::map<QString, QString> pictureOf;
    // Only images embedded as "data:" text are compared; other articles are passed over.
    for (const JsonValue& product : rows(document, "catalog"))
        if (const QString image = text(product, "image"); image.startsWith(QLatin1String("data:")))
            pictureOf[text(product, "id")] = image;
    // Each article also meets itself, where only the empty test can fail, so even a lone article
    // without its photo is told. Two articles of one picture pass with photos 7 and 7 and fail
    // with 7 and 8; of different pictures, the reverse. A mismatched pair is told twice, once in
    // each order.
    for (const auto& [a, first] : pictureOf)
        for (const auto& [b, second] : pictureOf)
            if ((first == second) != (photoOf[a] == photoOf[b]) || photoOf[a].isEmpty())
                found << QStringLiteral("articles %1 and %2: %3 pictures in the file, photos %4 and %5 at the service")
                             .arg(a, b, first == second ? QStringLiteral("the same") : QStringLiteral("different"),
                                  photoOf[a], photoOf[b]);
    return found;
}

}  // namespace FreeLocalDayCheck
