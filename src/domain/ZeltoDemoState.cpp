/*
 * Builds the sample business, starts numbered orders and carries the whole document to and from
 * JSON. The writing overloads all end in writeJsonPlacingRecords(), which fixes the order of the
 * members, while the layers above it differ in who writes the records and what is added at the
 * end. The decode() overloads differ in how the text reaches the reader and then share
 * readDocument(). Pictures are collected while the records are written and listed after them, so
 * reading puts them back only once the whole object has been read.
 */
#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoDemoStateMembers.h"

#include <limits>

#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoError.h"

namespace {


// Plain literals that seed() turns into ZeltoProduct values. Only the name is UTF-16, since it may
// carry accents; the other texts are converted as Latin-1.
struct SampleProduct {
    const char* id;
    const char16_t* name;
    // In cents: 4'900 is $49.00.
    int64_t priceCents;
    const char* category;
    // Not unique: "americano" and "americano-g" share one image.
    const char* image;
    int64_t stock;
};

// The position of a row gives its SKU and barcode in seed(): "americano" becomes DEMO-001 and
// "latte-g" DEMO-012. A row put in the middle renumbers all those after it.
constexpr SampleProduct kSampleCatalog[] = {
    {"americano", u"Café americano", 4'900, "Bebidas", "americano", 40},
    {"capuchino", u"Capuchino", 6'900, "Bebidas", "capuchino", 35},
    {"croissant", u"Croissant", 5'500, "Alimentos", "croissant", 18},
    {"sandwich", u"Sándwich", 11'900, "Alimentos", "sandwich", 12},
    {"agua", u"Agua mineral", 3'500, "Bebidas", "agua", 30},
    {"latte", u"Latte", 7'500, "Bebidas", "latte", 35},
    {"americano-g", u"Americano grande", 5'900, "Bebidas", "americano", 40},
    {"capuchino-g", u"Capuchino grande", 7'900, "Bebidas", "capuchino", 35},
    {"croissant-m", u"Croissant mantequilla", 5'900, "Alimentos", "croissant", 16},
    {"sandwich-i", u"Sándwich integral", 12'900, "Alimentos", "sandwich", 10},
    {"agua-600", u"Agua 600 ml", 3'900, "Bebidas", "agua", 24},
    {"latte-g", u"Latte grande", 8'500, "Bebidas", "latte", 35},
};

// `productID` has to match an id of kSampleCatalog; a line whose id is not found there is left out
// of the order without an error.
struct SampleLine {
    const char* productID;
    int64_t quantity;
};

constexpr SampleLine kSampleOrder[] = {
    {"americano", 2}, {"croissant", 1}, {"latte", 1}, {"sandwich", 1}, {"capuchino", 1}, {"agua", 1},
};

// Basis points are hundredths of a percent, so 1'600 is 16 %.
constexpr int64_t kSampleTaxBasisPoints = 1'600;
constexpr int64_t kSampleOrderNumber = 428;
constexpr int64_t kSampleOpeningCents = 50'000;

// Made in one place so that every way of opening or reading a document reports malformed text with
// the same sentence. It returns the error and leaves the throw to the caller.
ZeltoError notJson()
{
    return ZeltoError::storage(QStringLiteral("No se pudo leer el documento de Zelto: el contenido no es JSON válido."));
}

ZeltoCustomer sampleCustomer(const char* id, const char16_t* name, std::optional<QString> email = std::nullopt)
{
    ZeltoCustomer customer;
    customer.id = QString::fromLatin1(id);
    customer.name = QString::fromUtf16(name);
    customer.email = std::move(email);
    return customer;
}

}  // namespace

ZeltoDemoState ZeltoDemoState::seed(const ZeltoClock& clock)
{
    ZeltoDemoState state;

    // Counts from 1 and is padded to three digits, so the first product gets barcode
    // 7501000000001.
    int n = 1;
    for (const SampleProduct& sample : kSampleCatalog) {
        ZeltoProduct product;
        product.id = QString::fromLatin1(sample.id);
        product.name = QString::fromUtf16(sample.name);
        product.priceCents = sample.priceCents;
        product.category = QString::fromLatin1(sample.category);
        product.sku = QString::asprintf("DEMO-%03d", n);
        product.barcode = QString::asprintf("7501000000%03d", n);
        product.image = QString::fromLatin1(sample.image);
        product.taxBasisPoints = kSampleTaxBasisPoints;
        product.stock = sample.stock;
        state.catalog.push_back(std::move(product));
        ++n;
    }

    state.customers = {
        ZeltoCustomer::general(),
        sampleCustomer("customer-rosa", u"Rosa Almaraz", QStringLiteral("rosa.almaraz@example.com")),
        sampleCustomer("customer-tomas", u"Tomás Ibarrola"),
        sampleCustomer("customer-elena", u"Elena Campillo"),
    };

    state.order = ZeltoOrder::started(kSampleOrderNumber, clock);
    // Needs the catalog filled above, since each line is built from the product found there. The
    // search stops at the first match, so a product id gives one line per sample row.
    for (const SampleLine& sample : kSampleOrder) {
        const QString id = QString::fromLatin1(sample.productID);
        for (const ZeltoProduct& product : state.catalog)
            if (product.id == id) {
                state.order.lines.push_back(ZeltoOrderLine{product, sample.quantity, std::nullopt});
                break;
            }
    }
    // The order in progress already holds 428, so the next one gets 429.
    state.nextOrderNumber = kSampleOrderNumber + 1;

    ZeltoShift shift;
    shift.id = QUuid::createUuid();
    shift.openedAt = ZeltoDate::now(clock);
    shift.openingCents = kSampleOpeningCents;
    state.activeShift = std::move(shift);
    return state;
}

void ZeltoDemoState::startOrder(const ZeltoClock& clock)
{
    // A number handed out must never repeat, so the last one is not wrapped.
    if (nextOrderNumber == std::numeric_limits<int64_t>::max())
        throw ZeltoError::storage(QStringLiteral("No quedan números de orden disponibles."));
    // The check above also keeps the increment from overflowing: the last number given out here is
    // the maximum minus one, after which the counter rests at the maximum and each further call
    // throws. The counter moves only after the order is made, so a failure in started() uses up no
    // number.
    order = ZeltoOrder::started(nextOrderNumber, clock);
    ++nextOrderNumber;
}

QByteArray ZeltoDemoState::encode() const
{
    // Only JsonError is turned into a storage error; any other exception reaches the caller as it
    // is.
    try {
        JsonStreamWriter json;
        writeJson(json, *this);
        return json.takeBytes();
    } catch (const JsonError&) {
        throw ZeltoError::storage(QStringLiteral("No se pudo preparar el documento de Zelto para guardarlo."));
    }
}

namespace {

// Declared ahead because readDocument() calls it, while its definition needs NotedList and
// readMembers() further down.
void readDocumentJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoState& value,
                      ZeltoDemoState::RecordPlaces* places, std::string_view text);

// The common end of every decode(). With `places` it also notes where the records were read;
// without it the records are read in the plain way.
ZeltoDemoState readDocument(JsonStreamReader& reader, ZeltoDemoState::RecordPlaces* places = nullptr)
{
    try {
        // Lives as long as the reading does, so that texts repeated across the records can be
        // shared as decode() promises.
        const ZeltoJsonSharedTexts shared;
        ZeltoDemoState state;
        readDocumentJson(reader.root(), ZeltoJsonPath(), state, places, reader.text());
        // Inside the try, so that a JsonError raised while finishing is also reported as text that
        // is not JSON.
        reader.finish();
        return state;
    } catch (const JsonError&) {
        throw notJson();
    } catch (const ZeltoError&) {
        // Text that is not JSON is reported as such, even when the reading
        // stopped at a wrong value before reaching the fault.
        if (!JsonStreamReader::isWellFormed(reader.text()))
            throw notJson();
        // The text is sound JSON with a wrong value in it, so the first error, which names the
        // place, is the one worth keeping.
        throw;
    }
}

// Fills the caller's optional so that the reader is constructed inside the try and still outlives
// it. The reader can then be handed on without being moved.
void open(std::optional<JsonStreamReader>& reader, const QByteArray& utf8)
{
    try {
        reader.emplace(std::string_view(utf8.constData(), size_t(utf8.size())));
    } catch (const JsonError&) {
        throw notJson();
    }
}

}  // namespace

ZeltoDemoState ZeltoDemoState::decode(const QByteArray& utf8)
{
    std::optional<JsonStreamReader> reader;
    open(reader, utf8);
    return readDocument(*reader);
}

ZeltoDemoState ZeltoDemoState::decode(QByteArray&& utf8)
{
    std::optional<JsonStreamReader> reader;
    open(reader, utf8);
    // The reader has its own copy: the bytes go before the document grows.
    utf8 = QByteArray();
    return readDocument(*reader);
}

ZeltoDemoState ZeltoDemoState::decode(size_t size, const std::function<void(char*)>& fill)
{
    std::optional<JsonStreamReader> reader;
    // Only a JsonError is translated here; another exception leaving the constructor, such as one
    // thrown by `fill`, is not caught.
    try {
        reader.emplace(size, fill);
    } catch (const JsonError&) {
        throw notJson();
    }
    return readDocument(*reader);
}

ZeltoDemoState ZeltoDemoState::decode(char* text, size_t size, size_t room, RecordPlaces& places)
{
    std::optional<JsonStreamReader> reader;
    try {
        reader.emplace(text, size, room);
    } catch (const JsonError&) {
        throw notJson();
    }
    // Emptied only after the reader has opened: when opening fails, the caller's earlier places
    // stay as they were. When the reading fails later, they may hold the records noted so far, so
    // they are of use only after a normal return.
    places = RecordPlaces{};
    return readDocument(*reader, &places);
}

namespace {

// The document with its records written by the given writers, the pictures
// they reference noted as they are written and listed once after them.
void writeDocument(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoRecordWriter& writeProduct,
                   const ZeltoRecordWriter& writeSale, const ZeltoDemoPictures::ImageText& pictureText)
{
    // Has to exist before the first record is written, and its pictures are asked for only in the
    // last callback, when the records have all been written. Asking earlier would miss pictures of
    // later records.
    ZeltoDemoPictures::Collector pictures;
    writeJsonMarkingMembers(json, value, writeProduct, writeSale, {},
                            [&] { ZeltoDemoPictures::writeMember(json, pictures.pictures(), pictureText); });
}

void writeRecords(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoDemoPictures::ImageText& pictureText)
{
    // The default writers encode each record afresh from `value`; the overload taking writers
    // replaces just these two.
    writeDocument(
        json, value, [&value](JsonStreamWriter& out, size_t index) { writeJson(out, value.catalog[index]); },
        [&value](JsonStreamWriter& out, size_t index) { writeJson(out, value.sales[index]); }, pictureText);
}

}  // namespace

void writeJson(JsonStreamWriter& json, const ZeltoDemoState& value)
{
    writeRecords(json, value, {});
}

void writeJson(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoDemoPictures::ImageText& pictureText)
{
    writeRecords(json, value, pictureText);
}

void writeJson(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoRecordWriter& writeProduct,
               const ZeltoRecordWriter& writeSale)
{
    writeDocument(json, value, writeProduct, writeSale, {});
}

void writeJsonMarkingMembers(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoRecordWriter& writeProduct,
                             const ZeltoRecordWriter& writeSale, const std::function<void()>& memberStarts,
                             const std::function<void()>& lastMembers)
{
    // Each writer is wrapped in a placer that answers true, so it is asked for every record in
    // turn. The empty closed shifts placer has that member written in the ordinary way.
    writeJsonPlacingRecords(
        json, value,
        [&](JsonStreamWriter& out, size_t index) {
            writeProduct(out, index);
            return true;
        },
        [&](JsonStreamWriter& out, size_t index) {
            writeSale(out, index);
            return true;
        },
        {}, memberStarts, lastMembers);
}

// Every writing path ends here. The eighteen members are written in a fixed order, each announced
// by `memberStarts` first, so a caller counting the calls can tell which member begins: the third
// call is always the catalog.
void writeJsonPlacingRecords(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoRecordPlacer& placeProduct,
                             const ZeltoRecordPlacer& placeSale, const ZeltoMemberPlacer& placeClosedShifts,
                             const std::function<void()>& memberStarts, const std::function<void()>& lastMembers)
{
    // The callback may be empty, and calling an empty std::function would throw.
    const auto member = [&memberStarts] {
        if (memberStarts)
            memberStarts();
    };
    ZeltoJsonObjectWriter out(json);
    member();
    out.add("version", value.version);
    member();
    out.add("revision", value.revision);
    member();
    // Key and array are written by hand because the elements come from the placer. An empty
    // catalog gives an empty array and the placer is not called.
    json.key("catalog");
    json.beginArray();
    // A false answer ends the loop: with five products, a placer answering false at index 2 has
    // placed 2, 3 and 4 itself. Stopping there keeps them from being written twice.
    for (size_t index = 0; index < value.catalog.size(); ++index)
        if (!placeProduct(json, index))
            break;
    json.endArray();
    member();
    out.add("customers", value.customers);
    member();
    out.add("order", value.order);
    member();
    out.add("nextOrderNumber", value.nextOrderNumber);
    member();
    out.add("heldOrders", value.heldOrders);
    member();
    json.key("sales");
    json.beginArray();
    // The same agreement as for the catalog, with `index` counting from the newest sale.
    for (size_t index = 0; index < value.sales.size(); ++index)
        if (!placeSale(json, index))
            break;
    json.endArray();
    member();
    out.add("activeShift", value.activeShift);
    member();
    json.key("closedShifts");
    // The key is already written at this point, so the placer supplies the value alone. If it
    // answers false it must have written nothing, as the array follows.
    if (!placeClosedShifts || !placeClosedShifts(json)) {
        json.beginArray();
        for (const ZeltoShift& shift : value.closedShifts)
            writeJson(json, shift);
        json.endArray();
    }
    member();
    out.add("inventoryMovements", value.inventoryMovements);
    member();
    out.add("freeInstallationID", value.freeInstallationID);
    member();
    out.add("localOperationPreferences", value.localOperationPreferences);
    member();
    out.add("demoOperatorRole", value.demoOperatorRole);
    member();
    out.add("demoDiscountApprovals", value.demoDiscountApprovals);
    member();
    out.add("localCategories", value.localCategories);
    member();
    out.add("demoQuotes", value.demoQuotes);
    member();
    out.add("nextDemoQuoteNumber", value.nextDemoQuoteNumber);
    // Runs while the object is still open, so it can add members after the last one. These are not
    // announced through `memberStarts`.
    if (lastMembers)
        lastMembers();
}

namespace {

// NotedList calls pictured() for products and sales alike, and the record's type selects the
// overload.
bool pictured(const ZeltoProduct& product)
{
    return product.image.has_value();
}

// One line with a picture is enough; a sale without lines has none.
bool pictured(const ZeltoSale& sale)
{
    for (const ZeltoOrderLine& line : sale.order.lines)
        if (pictured(line.product))
            return true;
    return false;
}

// A list of records read as any list is, noting where each was read in
// `text` while it is fresh in the processor's cache.
template <class List>
struct NotedList {
    // Filled in step with `places`, so entry i of one describes entry i of the other.
    List& list;
    std::vector<ZeltoDemoState::RecordPlace>& places;
    // Has to be the very text the reader works on, since the offsets of the items index into it.
    std::string_view text;

    // Static and taking a void pointer so that its address can serve as the reading function of a
    // ZeltoJsonField. `target` must point to a NotedList of this same List type.
    static void read(JsonStreamReader::Value* json, const ZeltoJsonPath& path, void* target)
    {
        NotedList& noted = *static_cast<NotedList*>(target);
        if (json->type() != JsonValue::Type::Array)
            ZeltoJsonRead::failType(path);
        // Both are emptied together, or the places would no longer line up with the records.
        noted.list.clear();
        noted.places.clear();
        const std::string_view text = noted.text;
        json->elements([&](JsonStreamReader::Value& item) {
            const ZeltoJsonPath at = path.element(noted.list.size());
            const size_t start = item.offset();
            // A record's end is known only when the next one starts, so each item first completes
            // the entry before it.
            if (!noted.places.empty()) {
                ZeltoDemoState::RecordPlace& before = noted.places.back();
                // In [{"a":1},{"b":2}] the records start at 1 and 9: bytes 7 and 8 are the brace
                // and the comma, and the length is 9 - 1 - 1 = 7. The shortest record with its
                // comma takes three bytes, which the check on `start` requires; it also keeps the
                // indexes in range. A space around the comma makes the record not whole, as the
                // two bytes no longer match.
                before.whole = before.whole && start >= before.start + 3 && start <= text.size()
                               && text[start - 2] == '}' && text[start - 1] == ',';
                before.length = before.whole ? start - 1 - before.start : 0;
            }
            // A null in the list fails the document instead of becoming an empty record.
            if (item.isNull())
                ZeltoJsonRead::failMissing(at);
            readJson(item, at, noted.list.emplace_back());
            const auto& record = noted.list.back();
            // Noted after the record is read, because the hash needs its id and `whole` needs its
            // pictures. Both the zero length and `whole` are provisional until the next item
            // arrives.
            noted.places.push_back(ZeltoDemoState::RecordPlace{
                start, 0, size_t(qHash(record.id, 0)),
                !pictured(record) && start < text.size() && text[start] == '{'});
        });
        // No comma follows the last record, so nothing confirmed its end; its length stays 0.
        if (!noted.places.empty())
            noted.places.back().whole = false;
    }
};

// The document's members, its catalog and its sales read by the fields given.
void readMembers(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoState& value,
                 const ZeltoJsonField& catalog, const ZeltoJsonField& sales)
{
    // Optional, so a document without the member can still be read; it then counts as having an
    // empty list.
    std::optional<ZeltoDemoPictures::Entries> pictures;
    ZeltoJsonRead::object(json, path,
                          {{"version", value.version},
                           {"revision", value.revision},
                           catalog,
                           {"customers", value.customers},
                           {"order", value.order},
                           {"nextOrderNumber", value.nextOrderNumber},
                           {"heldOrders", value.heldOrders},
                           sales,
                           {"activeShift", value.activeShift},
                           {"closedShifts", value.closedShifts},
                           {"inventoryMovements", value.inventoryMovements},
                           {"freeInstallationID", value.freeInstallationID},
                           {"localOperationPreferences", value.localOperationPreferences},
                           {"demoOperatorRole", value.demoOperatorRole},
                           {"demoDiscountApprovals", value.demoDiscountApprovals},
                           {"localCategories", value.localCategories},
                           {"demoQuotes", value.demoQuotes},
                           {"nextDemoQuoteNumber", value.nextDemoQuoteNumber},
                           {ZeltoDemoPictures::kMember, pictures}});
    // Comes after the whole object is read: the list stands behind the records when written here,
    // and both catalog and sales must be there to receive their pictures.
    const std::vector<ZeltoDemoPictures::Entry> none;
    ZeltoDemoPictures::resolve(value, pictures ? pictures->list : none);
}

void readDocumentJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoState& value,
                      ZeltoDemoState::RecordPlaces* places, std::string_view text)
{
    // Both branches end in readMembers(), so the member list exists once and cannot differ between
    // them.
    if (!places) {
        readJson(json, path, value);
        return;
    }
    // The fields below carry the addresses of these two locals, which therefore have to live until
    // readMembers() returns.
    NotedList<std::vector<ZeltoProduct>> catalog{value.catalog, places->catalog, text};
    NotedList<std::deque<ZeltoSale>> sales{value.sales, places->sales, text};
    readMembers(json, path, value, {"catalog", &catalog, &decltype(catalog)::read},
                {"sales", &sales, &decltype(sales)::read});
}

}  // namespace

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoState& value)
{
    readMembers(json, path, value, {"catalog", value.catalog}, {"sales", value.sales});
}
