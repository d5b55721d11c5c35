/*
 * Turns the service's invoice rows into summaries and derives the ids and display texts taken from
 * them. A list and a single row go through the same row decoder, so both accept and refuse the
 * same input. A parsed JSON value is first written out again and read as a stream to get there.
 * The remaining methods work on the decoded fields alone and tolerate those that are absent.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"

#include <algorithm>
#include <array>

#include <QUuid>

#include "connected/invoicing/ZeltoConnectedInvoiceRequest.h"
#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"
#include "platform/ZeltoRecentText.h"

using namespace ZeltoConnectedInvoiceWire;

namespace {

// The candidates statusFromRaw searches. A status left out of here would be decoded as other, even
// with a raw value of its own.
constexpr ZeltoConnectedInvoiceSummary::Status kStatuses[] = {
    ZeltoConnectedInvoiceSummary::Status::draft,     ZeltoConnectedInvoiceSummary::Status::issued,
    ZeltoConnectedInvoiceSummary::Status::stamped,   ZeltoConnectedInvoiceSummary::Status::pending,
    ZeltoConnectedInvoiceSummary::Status::scheduled, ZeltoConnectedInvoiceSummary::Status::cancelled,
    ZeltoConnectedInvoiceSummary::Status::error,     ZeltoConnectedInvoiceSummary::Status::other};

using Summary = ZeltoConnectedInvoiceSummary;

// A row's members.
constexpr std::string_view kKeys[] = {"Id",           "uuid",        "number",     "serie",    "folio",  "issuedAt",
                                      "customerName", "customerRfc", "totalCents", "currency", "status"};
// Places in kKeys. The optional texts come before kTotal, so an index below it is also an index
// into kTexts.
constexpr size_t kTotal = 8, kCurrency = 9, kStatus = 10;
// The optional texts, the first keys of kKeys.
constexpr std::optional<QString> Summary::*kTexts[] = {&Summary::providerID, &Summary::uuid,      &Summary::number,
                                                        &Summary::serie,      &Summary::folio,     &Summary::issuedAt,
                                                        &Summary::customerName, &Summary::customerRfc};
// This ties the counts and two of the names together, but not the order of kTexts, which has to
// follow kKeys by hand, as do the literal indices in keyIndex.
static_assert(std::size(kTexts) == kTotal && kKeys[kCurrency] == "currency" && kKeys[kStatus] == "status");

// One per key that holds a text, by its place in kKeys.
using RecentTexts = std::array<ZeltoRecentText, kCurrency + 1>;

// The place of `key` in kKeys, or past its end. Told apart by length
// first, each candidate is compared at a length known when compiling.
size_t keyIndex(std::string_view key)
{
    // The size test comes first, so the comparison cannot read past the end of a shorter key.
    const auto is = [&key](size_t index) {
        return key.size() == kKeys[index].size()
            && std::char_traits<char>::compare(key.data(), kKeys[index].data(), kKeys[index].size()) == 0;
    };
    size_t found = std::size(kKeys);
    switch (key.size()) {
    case 2:
        found = is(0) ? 0 : found;
        break;
    case 4:
        found = is(1) ? 1 : found;
        break;
    case 5:
        // Two keys share this length, so both are tried: "folio" fails against index 3 and gives
        // 4, while an unknown five-letter key keeps the past-the-end value.
        found = is(3) ? 3 : is(4) ? 4 : found;
        break;
    case 6:
        found = is(2) ? 2 : is(kStatus) ? kStatus : found;
        break;
    case 8:
        found = is(5) ? 5 : is(kCurrency) ? kCurrency : found;
        break;
    case 10:
        found = is(kTotal) ? kTotal : found;
        break;
    case 11:
        found = is(7) ? 7 : found;
        break;
    case 12:
        found = is(6) ? 6 : found;
        break;
    default:
        break;
    }
    return found;
}

// A row of a list sharing its texts through `recent`, or a row alone, read
// into `summary`, which is new.
void decodeRow(JsonStreamReader::Value& row, RecentTexts* recent, Summary& summary)
{
    using Type = JsonValue::Type;
    if (row.type() != Type::Object)
        refuse();
    // Records which of the mandatory members were seen, since a field left at its default would
    // not show that its key was missing.
    bool total = false, currency = false, status = false;
    const auto make = [recent](size_t field, std::string_view utf8) {
        return recent ? (*recent)[field].text(utf8) : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    };
    row.members([&](std::string_view key, JsonStreamReader::Value& value) {
        const size_t found = keyIndex(key);
        // Unknown members are skipped, so extra ones in a row do not make it fail.
        if (found == std::size(kKeys))
            return;
        if (found < kTotal) {
            // Absent and null are one; any other type than a string is refused.
            const Type type = value.type();
            if (type == Type::Null)
                return;
            if (type != Type::String)
                refuse();
            summary.*kTexts[found] = make(found, value.string());
        } else if (found == kTotal) {
            const Type type = value.type();
            // A number is handed over as its written text and a string as its content; any other
            // type goes with an empty text, leaving the verdict to fromToken.
            summary.totalCents = ZeltoInvoiceCents::fromToken(
                type, type == Type::Number ? value.numberText() : type == Type::String ? value.string() : std::string_view());
            total = true;
        } else {
            // Unlike the optional texts, currency and status may not be null.
            if (value.type() != Type::String)
                refuse();
            const std::string_view read = value.string();
            if (found == kCurrency) {
                summary.currency = make(kCurrency, read);
                currency = true;
            } else {
                // An unfamiliar status text becomes other instead of refusing the row.
                summary.status = Summary::statusFromRaw(read);
                status = true;
            }
        }
    });
    // Checked only after the whole object is read, because members may come in any order.
    if (!total || !currency || !status)
        refuse();
}

}  // namespace

ZeltoConnectedInvoiceSummary ZeltoConnectedInvoiceSummary::fromJson(const JsonValue& json)
{
    // One decoder for both: a single row costs nothing written out again.
    try {
        JsonStreamReader reader(writeJson(json));
        return fromStream(reader.root());
    } catch (const JsonError&) {
        // A JSON failure ends in the same refusal as a malformed row, so callers need not handle
        // JsonError separately.
        refuse();
    }
}

ZeltoConnectedInvoiceSummary ZeltoConnectedInvoiceSummary::fromStream(JsonStreamReader::Value& row)
{
    Summary summary;
    // Without recent texts, each string is built afresh: a lone row has no neighbours to share
    // with.
    decodeRow(row, nullptr, summary);
    return summary;
}

std::vector<ZeltoConnectedInvoiceSummary> ZeltoConnectedInvoiceSummary::listFromStream(JsonStreamReader::Value& rows, size_t replyBytes)
{
    if (rows.type() != JsonValue::Type::Array)
        refuse();
    std::vector<ZeltoConnectedInvoiceSummary> list;
    // A full row of the providers takes about 250 bytes: room for most
    // months at once without holding much more than the reply's size.
    list.reserve(replyBytes / 250);
    // Lives outside the row callback so that texts carry over from one row to the next.
    RecentTexts recent;
    // Each row is read in its place; a refused row ends the whole list.
    rows.elements([&](JsonStreamReader::Value& row) { decodeRow(row, &recent, list.emplace_back()); });
    return list;
}

std::optional<QString> ZeltoConnectedInvoiceSummary::documentID() const
{
    // The provider's own id is preferred, and only if it passes the request's check; otherwise the
    // UUID stands in. With neither usable there is no id to ask for the document by.
    if (providerID && ZeltoConnectedInvoiceRequest::isValidDocumentID(*providerID))
        return providerID;
    if (uuid && isUUID(*uuid))
        return uuid;
    return std::nullopt;
}

QString ZeltoConnectedInvoiceSummary::displayFolio() const
{
    QStringList parts;
    if (serie && !serie->isEmpty())
        parts.append(*serie);
    // The number stands in only when folio is absent; a folio that is present but empty adds
    // nothing. Serie "A" with folio "12" gives "A 12".
    const auto& second = folio ? folio : number;
    if (second && !second->isEmpty())
        parts.append(readableFolio(*second));
    return parts.isEmpty() ? QStringLiteral("Sin folio") : parts.join(u' ');
}

QString ZeltoConnectedInvoiceSummary::readableFolio(const QString& folio)
{
    // 39 is the three-character prefix plus the 36 characters of a hyphenated UUID. Anything else
    // is returned untouched.
    if (!folio.startsWith(QLatin1String("ZL-")) || folio.size() != 39 || QUuid::fromString(QStringView(folio).mid(3)).isNull())
        return folio;
    // Keeps the prefix and the UUID's first eight digits: "ZL-1a2b3c4d-..." becomes "ZL-1A2B3C4D".
    // The rest is lost, so the result is for display and cannot identify the invoice.
    return folio.left(11).toUpper();
}

std::optional<QString> ZeltoConnectedInvoiceSummary::dateLabel() const
{
    if (!issuedAt || issuedAt->size() < 10)
        return std::nullopt;
    // Cuts the text without parsing it or converting time zones: "yyyy-MM-ddTHH:mm" gives
    // "yyyy-MM-dd".
    return issuedAt->left(10);
}

// Accepts either id that documentID can return, so an id taken from one reading of an invoice can
// still find it in another.
bool ZeltoConnectedInvoiceSummary::matchesDocument(const QString& id) const
{
    if (providerID && *providerID == id)
        return true;
    // Parsed values are compared, so letter case does not matter. Both texts are checked first
    // because QUuid::fromString gives a null UUID for invalid text, and two invalid ids would then
    // be equal.
    return uuid && isUUID(*uuid) && isUUID(id) && QUuid::fromString(*uuid) == QUuid::fromString(id);
}

QString ZeltoConnectedInvoiceSummary::rawValue(Status status)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a status is added. The return after the switch serves only values outside the
    // enumeration.
    switch (status) {
    case Status::draft:
        return QStringLiteral("draft");
    case Status::issued:
        return QStringLiteral("issued");
    case Status::stamped:
        return QStringLiteral("stamped");
    case Status::pending:
        return QStringLiteral("pending");
    case Status::scheduled:
        return QStringLiteral("scheduled");
    case Status::cancelled:
        return QStringLiteral("cancelled");
    case Status::error:
        return QStringLiteral("error");
    case Status::other:
        return QStringLiteral("other");
    }
    return {};
}

ZeltoConnectedInvoiceSummary::Status ZeltoConnectedInvoiceSummary::statusFromRaw(std::string_view raw)
{
    for (const Status status : kStatuses) {
        // Matching goes through rawValue, so the names are spelled in one place for both
        // directions. It is exact and case-sensitive: "issued" is found, "Issued" falls through to
        // other.
        if (rawValue(status) == QLatin1StringView(raw.data(), qsizetype(raw.size())))
            return status;
    }
    return Status::other;
}

// The Spanish labels for people, kept apart from the raw values. Since unrecognised statuses
// decode to other, they appear as "Por confirmar" rather than as the service's own word.
QString ZeltoConnectedInvoiceSummary::title(Status status)
{
    switch (status) {
    case Status::draft:
        return QStringLiteral("Borrador");
    case Status::issued:
        return QStringLiteral("Emitida");
    case Status::stamped:
        return QStringLiteral("Timbrada");
    case Status::pending:
        return QStringLiteral("Pendiente");
    case Status::scheduled:
        return QStringLiteral("Programada");
    case Status::cancelled:
        return QStringLiteral("Cancelada");
    case Status::error:
        return QStringLiteral("Con error");
    case Status::other:
        return QStringLiteral("Por confirmar");
    }
    return {};
}
