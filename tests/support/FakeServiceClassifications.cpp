/*
 * Plays the category and subcategory endpoints over two in-memory lists of JSON rows. One set of
 * handlers serves both, with a bool `level` that is true for subcategories. A write first takes
 * the pending fault, then changes the rows and counts the change by content, and only then lets
 * the fault spoil the reply, except for the two faults that stop it before anything changes. Reads
 * work on the same rows, so they show what a write did even when its reply was lost.
 */
#include "support/FakeServiceClassifications.h"

#include <algorithm>

namespace {

const QString kCategories = QStringLiteral("/api/mobile/pos/categories");
const QString kSubcategories = QStringLiteral("/api/mobile/pos/subcategories");
// Fixed here: a page size asked for in the request is not read.
constexpr int kClassificationsPageSize = 200;

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them from empty text.
QString textClassifications(const JsonValue& object, const char* key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

// Reads the id one level down: {"branch":{"documentId":"branch-1"}} gives "branch-1" for the key
// "branch". A row without the reference gives an empty string, which the list filter takes as
// belonging to no branch.
QString referenced(const JsonValue& row, const char* key)
{
    const JsonValue* reference = row.find(key);
    return reference && reference->isObject() ? textClassifications(*reference, "documentId") : QString();
}

JsonValue reference(const QString& id)
{
    JsonValue value = JsonValue::emptyObject();
    value.append("documentId", JsonValue(id));
    return value;
}

}  // namespace

// The handlers capture `this`, so the object must stay at its address for as long as the service
// may call them.
FakeServiceClassifications::FakeServiceClassifications(FakeService& service)
{
    for (const bool level : {false, true}) {
        const QString base = level ? kSubcategories : kCategories;
        service.on("GET", base, [this, level](const FakeService::Request& request) { return list(request, level); });
        service.on("POST", base, [this, level](const FakeService::Request& request) { return write(request, level); });
        // The trailing slash separates a path with an id, such as ".../categories/cat-1", from the
        // bare list path registered above.
        service.onPrefix("GET", base + QLatin1Char('/'),
                         [this, level](const FakeService::Request& request) { return lookup(request, level); });
        for (const QByteArray& method : {QByteArray("PUT"), QByteArray("DELETE")})
            service.onPrefix(method, base + QLatin1Char('/'),
                             [this, level](const FakeService::Request& request) { return write(request, level); });
    }
}

// Replaces a fault still waiting. `status`, `code` and `error` matter only for a refusal.
void FakeServiceClassifications::failNextWrite(Fault fault, int status, QString code, QString error)
{
    m_fault = fault;
    m_status = status;
    m_code = std::move(code);
    m_error = std::move(error);
}

// The sequence is shared by both levels and by POST writes, so numbers never repeat: "cat-1" may
// be followed by "sub-2". Rows added this way count neither as writes nor as applied changes.
QString FakeServiceClassifications::addCategory(const QString& name, const QString& branch, bool global)
{
    const QString id = QStringLiteral("cat-") + QString::number(++m_sequence);
    JsonValue row = JsonValue::emptyObject();
    row.append("documentId", JsonValue(id));
    row.append("name", JsonValue(name));
    row.append("is_global", JsonValue(global));
    if (!branch.isEmpty())
        row.append("branch", reference(branch));
    categories.push_back(std::move(row));
    return id;
}

// The category id is stored as given, without checking that such a category exists.
QString FakeServiceClassifications::addSubcategory(const QString& name, const QString& category, const QString& branch)
{
    const QString id = QStringLiteral("sub-") + QString::number(++m_sequence);
    JsonValue row = JsonValue::emptyObject();
    row.append("documentId", JsonValue(id));
    row.append("name", JsonValue(name));
    row.append("is_global", JsonValue(false));
    if (!branch.isEmpty())
        row.append("branch", reference(branch));
    row.append("category", reference(category));
    subcategories.push_back(std::move(row));
    return id;
}

// Subcategories removed along with their category count as well: deleting a category that has two
// of them adds 3.
int FakeServiceClassifications::applied() const
{
    int total = 0;
    for (const auto& [content, count] : m_applied)
        total += count;
    return total;
}

// Leaves the hold counter alone, so a test can build the answer to a held read from the rows as
// they are by then. The level comes from the request path.
FakeService::Reply FakeServiceClassifications::listReply(const FakeService::Request& request) const
{
    const bool level = request.path == kSubcategories;
    const QString branch = request.queryValue(QStringLiteral("branch")).value_or(QString());
    const std::optional<QString> parent = request.queryValue(QStringLiteral("categoryDocumentId"));
    // A missing, non-numeric or negative page becomes page 1, which keeps the index arithmetic
    // below from going under zero.
    const int page = std::max(1, request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt());
    std::vector<const JsonValue*> shown;
    for (const JsonValue& row : level ? subcategories : categories) {
        const JsonValue* global = row.find("is_global");
        const QString owner = referenced(row, "branch");
        // Without a "branch" in the query, only global rows and rows with no branch are shown.
        const bool visible = (global && global->isBool() && global->toBool()) || owner.isEmpty() || owner == branch;
        if (visible && (!parent || referenced(row, "category") == *parent))
            shown.push_back(&row);
    }
    JsonValue data = JsonValue::emptyArray();
    // Page 2 covers indexes 200 to 399; a page past the end answers an empty array.
    for (size_t at = size_t(page - 1) * kClassificationsPageSize; at < shown.size() && at < size_t(page) * kClassificationsPageSize; ++at)
        data.push(*shown[at]);
    JsonValue body = JsonValue::emptyObject();
    body.append("data", std::move(data));
    if (withPageCount) {
        // Rounds up: 200 rows give 399 / 200 = 1 page, 201 give 400 / 200 = 2, and none give 0.
        const int64_t count = pageCount.value_or(int64_t((shown.size() + kClassificationsPageSize - 1) / kClassificationsPageSize));
        body.append("meta", parseJson(QByteArray(R"({"pagination":{"page":)") + QByteArray::number(page) +
                                      R"(,"pageCount":)" + QByteArray::number(count) + "}}"));
    }
    return FakeService::Reply::json(200, body);
}

FakeService::Reply FakeServiceClassifications::list(const FakeService::Request& request, bool)
{
    if (holdReads > 0) {
        --holdReads;
        return FakeService::Reply::hold();
    }
    return listReply(request);
}

// The pointer goes into the vector, so it is good only until rows are added or erased.
JsonValue* FakeServiceClassifications::find(bool level, const QString& id)
{
    std::vector<JsonValue>& all = rows(level);
    const auto at = std::find_if(all.begin(), all.end(), [&](const JsonValue& row) { return textClassifications(row, "documentId") == id; });
    return at == all.end() ? nullptr : &*at;
}

// A preset `nextLookup` is the whole body, not just the record, and is cleared as it is used. An
// unknown id still answers 200, with "missing" true and no "data".
FakeService::Reply FakeServiceClassifications::lookup(const FakeService::Request& request, bool level)
{
    if (nextLookup)
        return FakeService::Reply::json(200, *std::exchange(nextLookup, std::nullopt));
    const QString id = request.path.section(QLatin1Char('/'), -1);
    JsonValue body = JsonValue::emptyObject();
    if (const JsonValue* row = find(level, id)) {
        body.append("data", *row);
        body.append("missing", JsonValue(false));
    } else {
        body.append("missing", JsonValue(true));
    }
    return FakeService::Reply::json(200, body);
}

// Turns the flat ids of a write body into the nested references that rows carry. The body must
// hold "name", "description" and "is_global", since their values are copied directly. "category"
// is set only when the body names one.
JsonValue FakeServiceClassifications::record(const QString& id, const JsonValue& body) const
{
    JsonValue row = JsonValue::emptyObject();
    row.append("documentId", JsonValue(id));
    row.append("name", *body.find("name"));
    row.append("description", *body.find("description"));
    row.append("is_global", *body.find("is_global"));
    row.append("branch", reference(textClassifications(body, "branchDocumentId")));
    if (body.find("categoryDocumentId"))
        row.append("category", reference(textClassifications(body, "categoryDocumentId")));
    return row;
}

// Each call counts in writes(), including those dropped, refused or answered 404; only changes to
// the rows count in applied().
FakeService::Reply FakeServiceClassifications::write(const FakeService::Request& request, bool level)
{
    ++m_writes;
    // Cleared before anything else, so a retry of the same write goes through normally.
    const Fault fault = std::exchange(m_fault, Fault::none);
    if (fault == Fault::dropBefore)
        return FakeService::Reply::drop();
    if (fault == Fault::refusal) {
        JsonValue body = JsonValue::emptyObject();
        if (!m_error.isEmpty())
            body.append("error", JsonValue(m_error));
        if (!m_code.isEmpty())
            body.append("code", JsonValue(m_code));
        return FakeService::Reply::json(m_status, body);
    }
    const QString levelName = level ? QStringLiteral("subcategories") : QStringLiteral("categories");
    JsonValue reply = JsonValue::emptyObject();
    if (request.method == "POST") {
        const JsonValue body = request.json();
        const QString id = (level ? QStringLiteral("sub-") : QStringLiteral("cat-")) + QString::number(++m_sequence);
        JsonValue row = record(id, body);
        rows(level).push_back(row);
        // A repeated POST gets a new id but the same key, so its count reaches 2. The key always
        // ends with a space and the category id, which is empty when the body has none.
        ++m_applied[levelName + QStringLiteral(" POST ") + textClassifications(body, "name") + QLatin1Char(' ') +
                    textClassifications(body, "categoryDocumentId")];
        // The row is kept under its real id; only the reply names another one.
        reply.append("data", fault == Fault::otherID ? record(QStringLiteral("other-1"), body) : row);
    } else {
        const QString id = request.path.section(QLatin1Char('/'), -1);
        // An unknown id ends in a 404 before the fault can shape the reply, yet the fault is used
        // up.
        JsonValue* row = find(level, id);
        if (!row)
            return FakeService::Reply::json(404, parseJson(R"({"error":"No existe la clasificación."})"));
        if (request.method == "DELETE") {
            auto& all = rows(level);
            // The pointer's distance from the start of the vector is the row's index. After the
            // erase `row` must not be used, so the code below relies on `id`.
            all.erase(all.begin() + (row - all.data()));
            ++m_applied[levelName + QStringLiteral(" DELETE ") + id];
            // A category goes with its subcategories: none is left filed
            // under a category that is no more.
            if (!level)
                std::erase_if(subcategories, [&](const JsonValue& sub) {
                    // erase_if runs this once per row, so counting inside it records each removed
                    // subcategory exactly once.
                    if (referenced(sub, "category") != id)
                        return false;
                    ++m_applied[QStringLiteral("subcategories DELETE ") + textClassifications(sub, "documentId")];
                    return true;
                });
            reply.append("deleted", JsonValue(fault != Fault::notDeleted));
            reply.append("data", reference(fault == Fault::otherID ? QStringLiteral("other-1") : id));
        } else {
            // A PUT replaces the whole row instead of merging: a subcategory sent without
            // "categoryDocumentId" loses its category.
            const JsonValue body = request.json();
            *row = record(id, body);
            ++m_applied[levelName + QStringLiteral(" PUT ") + id + QLatin1Char(' ') + textClassifications(body, "name")];
            reply.append("data", fault == Fault::otherID ? record(QStringLiteral("other-1"), body) : *row);
        }
    }
    // By now the change is in the rows, so these faults cost the caller only the answer.
    // notDeleted and otherID have already altered the reply and go out through the default case.
    switch (fault) {
    case Fault::dropAfter:
        return FakeService::Reply::drop();
    case Fault::malformed:
        return FakeService::Reply::text(200, "{\"data\":");
    case Fault::hold:
        return FakeService::Reply::hold();
    default:
        return FakeService::Reply::json(200, reply);
    }
}
