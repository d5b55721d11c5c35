/*
 * Writes the kiosk order requests and checks the replies for a single order and for a page of
 * orders. Each request takes its register from registerIn, so none is written without a valid
 * register and branch. Replies are handled in two stages: inside a try block the text is read into
 * records and whatever fails becomes invalidResponse; after it the records are compared with the
 * scope and with what was asked, where scopeChanged can still be told apart. The folio, date and
 * UUID helpers hold the formats, and the review list uses some of them too.
 */
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include "connected/orders/wire/ZeltoConnectedKioskHandoff.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedServiceID.h"
#include "domain/ZeltoError.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"

namespace ZeltoConnectedKioskWire {

namespace {

// The scope's register, when it and the branch are valid document ids.
QString registerIn(const ZeltoConnectedScope& scope)
{
    // A bad branch is also reported as registerRequired. The first test must stay first, as the
    // second dereferences the register.
    if (!scope.registerID || !validDocumentID(*scope.registerID) || !validDocumentID(scope.branchID))
        throw ZeltoConnectedError::registerRequired();
    return *scope.registerID;
}

}  // namespace

bool validDocumentID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text, ZeltoConnectedServiceID::kShortMaximumBytes);
}

// A folio is "K-" and at least one more character, 32 bytes at most. "K-000001" passes and
// "k-000001" does not, since case is not changed here.
bool validFolio(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() < 3 || bytes.size() > 32 || !bytes.startsWith("K-"))
        return false;
    return std::all_of(bytes.begin() + 2, bytes.end(),
                       [](char b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || b == '-'; });
}

// Only white space around the text and letter case are forgiven: " k-00a1 " becomes "K-00A1".
std::optional<QString> normalizedFolio(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    const QByteArray bytes = trimmed.toUtf8();
    if (bytes.size() < 3 || bytes.size() > 32)
        return std::nullopt;
    // fromLatin1 below turns each byte into one character, which fits UTF-8 only while all bytes
    // are ASCII.
    if (std::any_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) > 0x7F; }))
        return std::nullopt;
    const QString upper = QString::fromLatin1(bytes.toUpper());
    if (!validFolio(upper))
        return std::nullopt;
    return upper;
}

std::optional<QDateTime> date(const QString& text)
{
    // Groups 1 to 3 are the day, 4 to 6 the time, 7 the fraction, 8 a "Z" and 9 to 11 the offset's
    // sign, hours and minutes. A zone is required, and an offset has no colon, as in "-0530".
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(?:(Z)|([+-])(\\d{2})(\\d{2}))\\z"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QString fraction = match.captured(7);
    // Cut to milliseconds, not rounded: "5" is padded to 500 and "123987" becomes 123.
    const int milliseconds = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // For "-0530" this is -(5 * 3600 + 30 * 60) = -19800, so 10:00:00-0530 comes back as
        // 15:30:00 UTC.
        offset = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime instant(day, time, QTimeZone(offset));
    if (!instant.isValid())
        return std::nullopt;
    return instant.toUTC();
}

// QUuid::fromString also takes text in braces, which is 38 characters long; the length test leaves
// only the 36 character form. Text it cannot read comes back null, so the null UUID itself is
// refused as well.
QUuid uuid(const QString& text, std::string_view key)
{
    const QUuid value = QUuid::fromString(text);
    if (text.size() != 36 || value.isNull())
        throw JsonError("\"" + std::string(key) + "\": expected a UUID");
    return value;
}

// The scope is checked before the selection. The caller has to normalise a folio first, as
// validFolio accepts no lower case.
QByteArray readInput(const Selection& selection, const ZeltoConnectedScope& scope)
{
    JsonValue body(JsonValue::Object{{"registerDocumentId", registerIn(scope)}});
    switch (selection.kind) {
    case Selection::Kind::documentID:
        if (!validDocumentID(selection.text))
            throw ZeltoConnectedError::invalidScope();
        body.append("documentId", selection.text);
        break;
    case Selection::Kind::folio:
        if (!validFolio(selection.text))
            throw ZeltoError::invalid(QStringLiteral("Escribe el folio completo de Zuzud, por ejemplo K-000001."));
        body.append("folio", selection.text);
        break;
    }
    return writeJsonBytes(body);
}

// An empty result means the reply's "data" was null and so held no order; a reply without that key
// throws instead.
std::optional<ZeltoConnectedKioskOrder> read(const QByteArray& reply, const Selection& selection,
                                             const ZeltoConnectedScope& scope)
{
    std::optional<ZeltoConnectedKioskOrder> order;
    try {
        JsonStreamReader reader(std::string_view(reply.constData(), size_t(reply.size())));
        JsonStreamReader::Value& root = reader.root();
        if (root.type() != JsonValue::Type::Object)
            throw ZeltoConnectedError::invalidResponse();
        bool data = false;
        root.members([&](std::string_view key, JsonStreamReader::Value& value) {
            // Of a repeated key the first counts.
            if (key != "data" || std::exchange(data, true))
                return;
            if (!value.isNull())
                order = ZeltoConnectedKioskOrder::decode(value);
        });
        reader.finish();
        if (!data)
            throw ZeltoConnectedError::invalidResponse();
    } catch (...) {
        // The decoder's own complaint says nothing an operator can act on.
        throw ZeltoConnectedError::invalidResponse();
    }
    if (!order)
        return std::nullopt;
    if (!order->hasValidState())
        throw ZeltoConnectedError::invalidResponse();
    // Stands after the try block because catch (...) would turn scopeChanged into invalidResponse.
    if (order->branchDocumentId != scope.branchID)
        throw ZeltoConnectedError::scopeChanged();
    // The reply must carry the very id or folio that was asked for, compared exactly.
    const QString& asked = selection.kind == Selection::Kind::folio ? order->folio : order->documentId;
    if (asked != selection.text)
        throw ZeltoConnectedError::invalidResponse();
    return order;
}

// The page bounds are the ones list applies again when it checks the reply.
QByteArray listInput(int64_t page, const ZeltoConnectedScope& scope)
{
    if (page < 1 || page > kLastPage)
        throw ZeltoConnectedError::invalidScope();
    return writeJsonBytes(JsonValue(JsonValue::Object{{"registerDocumentId", registerIn(scope)},
                                                      {"page", JsonValue(page)},
                                                      {"pageSize", JsonValue(kPageSize)}}));
}

ZeltoConnectedKioskPage list(const QByteArray& reply, int64_t page, const ZeltoConnectedScope& scope)
{
    ZeltoConnectedKioskPage result;
    try {
        // Thirty orders of up to 100 lines: read straight into the records.
        JsonStreamReader reader(std::string_view(reply.constData(), size_t(reply.size())));
        JsonStreamReader::Value& root = reader.root();
        if (root.type() != JsonValue::Type::Object)
            throw JsonError("reply: expected an object");
        bool data = false;
        bool pagination = false;
        root.members([&](std::string_view key, JsonStreamReader::Value& value) {
            // Of a repeated key the first counts.
            if (key == "data" && !std::exchange(data, true)) {
                if (value.isNull() || value.type() != JsonValue::Type::Array)
                    throw JsonError("\"data\": expected an array");
                value.elements([&](JsonStreamReader::Value& item) {
                    result.data.push_back(ZeltoConnectedKioskOrder::decode(item));
                });
            } else if (key == "pagination" && !std::exchange(pagination, true)) {
                if (value.isNull() || value.type() != JsonValue::Type::Object)
                    throw JsonError("\"pagination\": expected an object");
                // Only this small object goes through a tree. The braces below fill Pagination by
                // position, so they must follow its field order: page, pageSize, total.
                const JsonValue figures = value.tree();
                result.pagination = {ZeltoConnectedJson::requiredInteger(figures, "page"),
                                     ZeltoConnectedJson::requiredInteger(figures, "pageSize"),
                                     ZeltoConnectedJson::requiredInteger(figures, "total")};
            }
        });
        reader.finish();
        if (!data || !pagination)
            throw JsonError("reply: incomplete");
    } catch (...) {
        throw ZeltoConnectedError::invalidResponse();
    }
    const auto count = static_cast<int64_t>(result.data.size());
    const auto& figures = result.pagination;
    // The reply must echo the page and size that were asked for, and its total must cover the rows
    // at hand: 13 rows under a total of 12 are refused.
    if (page < 1 || page > kLastPage || figures.page != page || figures.pageSize != kPageSize || figures.total < count
        || count > kPageSize)
        throw ZeltoConnectedError::invalidResponse();
    QSet<QString> ids;
    QSet<QString> folios;
    // Ids and folios must each be unique on the page. Claimed orders may be listed, completed ones
    // may not.
    for (const auto& order : result.data) {
        if (ids.contains(order.documentId) || folios.contains(order.folio) || !order.hasValidState()
            || order.status == ZeltoConnectedKioskOrder::Status::completed)
            throw ZeltoConnectedError::invalidResponse();
        ids.insert(order.documentId);
        folios.insert(order.folio);
    }
    // A misplaced order is told apart only once the page is otherwise sound.
    for (const auto& order : result.data) {
        if (order.branchDocumentId != scope.branchID)
            throw ZeltoConnectedError::scopeChanged();
    }
    return result;
}

// The claim id comes from the caller and none is made here, so calling again with the same
// arguments asks for the same claim.
QByteArray claimInput(const QString& documentID, const QUuid& claimID, const ZeltoConnectedScope& scope)
{
    if (!validDocumentID(documentID))
        throw ZeltoConnectedError::invalidScope();
    return writeJsonBytes(toJson(ZeltoConnectedKioskHandoff{documentID, claimID, registerIn(scope)}));
}

}  // namespace ZeltoConnectedKioskWire
