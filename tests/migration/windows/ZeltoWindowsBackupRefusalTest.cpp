/*
 * Feeds deliberately broken backup and migration files to the Windows import and checks the exact
 * text of each refusal. The fixture holds one valid file as a JSON tree; helpers copy it, apply a
 * small edit and serialise the copy, so a row of the table differs from a good file only by its
 * own change. The test runs each row through inspection and then through a restore over a stored
 * business, and compares the stored state after each. At the end the unedited file is restored and
 * a plain migration file converted, which shows that the edits caused the refusals.
 */
#include <gtest/gtest.h>

#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/windows/WindowsTestSupport.h"
#include "platform/ZeltoCrypto.h"
#include "support/TestPictures.h"

using namespace WindowsTest;

namespace {

using Edit = std::function<void(JsonValue& document)>;

// Returns a reference into the array, so an assignment through it edits the document in place. The
// index is not checked here: the source document must have that many entries. Don't hold the
// reference across a push to the same array, which may move the entries.
JsonValue& itemRefusal(JsonValue& array, size_t index)
{
    return array.array()[index];
}

// A picture asset of a migration file, as the Windows edition writes one.
JsonValue asset(const QString& path, const QByteArray& png)
{
    JsonValue entry = JsonValue::emptyObject();
    entry.set("path", JsonValue(path));
    entry.set("mime", JsonValue("image/png"));
    // The digest covers the raw PNG bytes and is written in URL-safe base64 without padding, 43
    // characters for the 32 bytes of SHA-256. The picture itself, below, uses ordinary padded
    // base64. The two spellings are not interchangeable, as the hexadecimal digest row of the
    // table checks.
    entry.set("sha256", JsonValue(ZeltoCrypto::sha256(png)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                                      .toStdString()));
    entry.set("base64", JsonValue(png.toBase64().toStdString()));
    return entry;
}

// Holds the valid source file and builds variants of it. The edits work on a parsed tree, so a row
// can change one field without knowing how the file is laid out as text.
class ZeltoWindowsBackupRefusalTest : public Fixture {
protected:
    void SetUp() override
    {
        // Writes the file with the Windows writer and parses it back, so the rows start from real
        // output and not from JSON typed by hand.
        wrapper = parseJson(WindowsBackupWriter::file(source()));
        png = TestPictures::encoded(TestPictures::picture(2, 2), "png");
    }

    // The complete valid file, with the business document under "data". Whoever needs a variant
    // copies it first; an edit made directly here would leak into the rows built later.
    JsonValue wrapper;
    // Serves as both the content of an asset and the input of its digest, so an asset is
    // consistent until a row alters one of them.
    QByteArray png;

    // The backup file with its document edited.
    QByteArray backup(const Edit& edit) const
    {
        // A deep copy, because the edit writes through references into the tree and the method
        // must leave the fixture as it found it.
        JsonValue file = wrapper;
        // The edit receives the inner document, not the wrapper. A row that has to change the
        // wrapper's own version or remove "data" therefore copies the wrapper itself.
        edit(at(file, "data"));
        return writeJsonBytes(file);
    }
    // A migration file of the same document, edited, with `assets`; the
    // wrapper edited after.
    QByteArray migration(const Edit& edit, JsonValue::Array assets = {}, const Edit& wrap = {}) const
    {
        JsonValue document = *wrapper.find("data");
        edit(document);
        // The migration wrapper is built from nothing instead of copied, since its fields differ
        // from those of a backup file: it carries the document, an origin platform and a list of
        // pictures.
        JsonValue file = JsonValue::emptyObject();
        file.set("format", JsonValue("quembino-zelto-migration"));
        file.set("version", JsonValue(1));
        file.set("originPlatform", JsonValue("windows"));
        // The document goes in as a string holding JSON text, not as a nested object, so it is
        // serialised here once and escaped again with the wrapper.
        file.set("originalSnapshot", JsonValue(writeJsonBytes(document).toStdString()));
        file.set("assets", JsonValue(std::move(assets)));
        // Runs after every field is set, so it can overwrite or remove any of them. The default is
        // an empty function, which tests as false; calling it would throw.
        if (wrap)
            wrap(file);
        return writeJsonBytes(file);
    }
    // Reads the id of the first closed shift from the document itself, so the rows don't depend on
    // a fixed value. The id is the key of that shift's entry in the cash controls.
    static QString closedShift(JsonValue& document)
    {
        return QString::fromStdString(itemRefusal(at(document, "closedShifts"), 0).find("id")->string());
    }
    static QString openShift(JsonValue& document)
    {
        return QString::fromStdString(at(document, "currentShift").find("id")->string());
    }
    // The cash controls are an object keyed by shift id, unlike the shifts, which are reached by
    // position or as the current one. The reference returned points into the document being
    // edited.
    static JsonValue& control(JsonValue& document, const QString& shift)
    {
        return at(at(document, "cashControls"), shift.toStdString());
    }
};

// Every refusal of the import, each with the least file that reaches it: what
// it shows, through the real restore over a stored business, which stays as
// it was.
TEST_F(ZeltoWindowsBackupRefusalTest, EveryRefusalLeavesTheStoredBusinessAsItWas)
{
    // The file is a function and not bytes, so it is built when its turn comes in the loop; the
    // oversized file, for one, is not kept in memory while the other rows run. The message is the
    // whole text expected, not a fragment.
    struct Case {
        const char* name;
        std::function<QByteArray()> file;
        QString message;
    };
    // The returned function keeps its own copy of the edit, because the parameter is gone by the
    // time the loop calls it. What the edit itself captures by reference, such as the accessors
    // below, must outlive the loop, so those stay locals of the test.
    const auto edited = [&](Edit edit) { return [this, edit] { return backup(edit); }; };
    // The history lists the newest sale first: the cash sale of the closed
    // shift is the last, the cancelled one the third.
    const auto sale = [](JsonValue& d) -> JsonValue& { return itemRefusal(at(d, "sales"), 3); };
    // The default is the first article. The rows about services pass 3, so the order of the source
    // catalog matters: moving its entries would aim those edits at the wrong article.
    const auto product = [](JsonValue& d, size_t i = 0) -> JsonValue& { return itemRefusal(at(d, "catalogOverrides"), i); };
    const auto current = [](JsonValue& d) -> JsonValue& { return at(d, "currentOrder"); };
    // Needs an open order with at least one line in the source document.
    const auto line = [&](JsonValue& d) -> JsonValue& { return itemRefusal(at(current(d), "lines"), 0); };
    // Several rows share this text: a value of the wrong type and a document without its settings
    // are both reported as unreadable, with no mention of the field.
    const QString unreadable = windows(ZeltoWindowsBackup::Failure::kUnreadable);
    const QString portable = windows("El archivo portable no conserva el respaldo de Windows y sus imágenes.");
    const QString damaged = windows("Una imagen del archivo portable está dañada o no se puede validar.");
    // The order number of the edited sale as the messages show it, padded with zeros to five
    // digits: 12 gives #00012, while 123456 keeps its six. It is read from a copy of the document
    // because the accessor needs something it may modify.
    const std::string folio = [&] {
        JsonValue document = *wrapper.find("data");
        return QStringLiteral("#%1").arg(*sale(document).find("order")->find("number")->exactInteger(), 5, 10, QLatin1Char('0')).toStdString();
    }();
    const auto withFolio = [&](const char* before, const char* after) {
        return windows((before + folio + after).c_str());
    };
    // The amounts in the rows lean on the chosen sale: 4,900 cents paid with 5,000, so 100 in
    // change. A total of 4,901 or a change of 99 is then exactly one cent off. Where a row keeps
    // the rest of its object intact, the refusal can be put down to that one field. Messages not
    // passed through windows() are compared exactly as written.
    const std::vector<Case> cases = {
        // The file and its wrapper.
        {"a number written as text", edited([](JsonValue& d) { d.set("version", JsonValue("1")); }), unreadable},
        {"file version 2", [&] {
             // Changes the version of the wrapper, while the row before it changes the one inside
             // the document. Here the value is a proper number, so the answer is about
             // compatibility and not about an unreadable file.
             JsonValue file = wrapper;
             file.set("version", JsonValue(2));
             return writeJsonBytes(file);
         },
         windows("La versión del archivo no es compatible.")},
        {"one byte over 80 MiB",
         [&] {
             QByteArray bytes = backup([](JsonValue&) {});
             // Pads with spaces up to one byte past the limit. JSON allows trailing blanks, so the
             // content stays valid and the size alone is wrong. With a limit of 83,886,080 bytes,
             // a file of 10,000 gets 83,876,081 spaces and ends at 83,886,081.
             bytes.append(QByteArray(ZeltoWindowsBackup::kMaxFileBytes + 1 - bytes.size(), ' '));
             return bytes;
         },
         QStringLiteral("El respaldo supera la capacidad de almacenamiento de Zelto.")},
        {"backup file without its document", [&] {
             JsonValue file = wrapper;
             // Removes the key altogether, which is not the same as leaving it with a null value.
             erase(file, "data");
             return writeJsonBytes(file);
         },
         QStringLiteral("El archivo no es un respaldo válido de Zelto Ondravel.")},
        {"migration file of another platform",
         [&] { return migration([](JsonValue&) {}, {}, [](JsonValue& f) { f.set("originPlatform", JsonValue("linux")); }); },
         portable},
        {"migration file without assets",
         [&] { return migration([](JsonValue&) {}, {}, [](JsonValue& f) { erase(f, "assets"); }); }, portable},
        {"two assets of one path",
         [&] { return migration([](JsonValue&) {}, {asset("/a.png", png), asset("/a.png", png)}); },
         windows("Hay imágenes portables duplicadas.")},
        {"an asset whose digest is hexadecimal",
         [&] {
             JsonValue hex = asset("/a.png", png);
             // The digest is the right one for these bytes, but spelled with 64 hexadecimal digits
             // instead of 43 characters of base64. The picture is intact, so the row is about the
             // encoding of the digest.
             hex.set("sha256", JsonValue(ZeltoCrypto::sha256Hex(png)));
             return migration([](JsonValue&) {}, {hex});
         },
         damaged},
        {"a document of another mode", edited([](JsonValue& d) { d.set("mode", JsonValue("connected")); }),
         windows("El archivo corresponde a una sesión conectada, demostración o negocio incompatible.")},
        // Settings, categories and customers.
        {"currency in lower case",
         edited([](JsonValue& d) { at(at(d, "settings"), "currency") = JsonValue("mxn"); }),
         windows("La configuración incluye funciones de una cuenta conectada.")},
        {"receipt name on two lines",
         edited([](JsonValue& d) { at(at(at(d, "settings"), "receipt"), "businessName") = JsonValue("Papelería\nRobles"); }),
         QStringLiteral("Revisa el nombre del negocio y el pie del ticket. Usa una línea en cada campo.")},
        {"a category twice",
         edited([](JsonValue& d) {
             JsonValue& categories = at(at(d, "catalogClassifications"), "categories");
             // The added entry equals the first in every field, so the list has a repeated
             // category and no other change.
             categories.push(itemRefusal(categories, 0));
         }),
         windows("El catálogo tiene categorías duplicadas o subcategorías sin categoría.")},
        {"a category without id",
         edited([](JsonValue& d) { at(itemRefusal(at(at(d, "catalogClassifications"), "categories"), 0), "id") = JsonValue(""); }),
         windows("Una categoría o subcategoría no conserva su identificación original.")},
        {"a customer with a credit limit",
         edited([](JsonValue& d) { at(itemRefusal(at(d, "customers"), 1), "creditLimitCents") = JsonValue(100); }),
         windows("Un cliente tiene datos de crédito o fiscales incompatibles con el negocio local.")},
        {"the general public with a phone",
         edited([](JsonValue& d) { at(itemRefusal(at(d, "customers"), 0), "phone") = JsonValue("5555555555"); }),
         windows("La ficha del público general contiene información diferente a la esperada.")},
        // Products.
        {"a price over the local range",
         edited([&](JsonValue& d) { at(product(d), "priceCents") = JsonValue(100'000'001); }),
         windows("Un producto contiene cantidades, importes o campos fuera del rango local.")},
        {"an empty remote id", edited([&](JsonValue& d) { at(product(d), "remoteId") = JsonValue(""); }),
         windows("El catálogo conserva relaciones con una cuenta conectada.")},
        {"an integration flag", edited([&](JsonValue& d) { at(product(d), "rurov") = JsonValue(true); }),
         windows("Hay integraciones o categorías fiscales que requieren una cuenta conectada.")},
        {"a quick-line id on a catalog article",
         edited([&](JsonValue& d) { at(product(d), "quickLineId") = JsonValue(-1); }),
         windows("Un artículo rápido perdió su identidad o aparece en el catálogo.")},
        {"an exempt tax with a rate",
         edited([&](JsonValue& d) { at(at(product(d), "tax"), "kind") = JsonValue("exempt"); }),
         windows("Un artículo usa una configuración de impuestos incompatible.")},
        {"a service with a minimum stock",
         edited([&](JsonValue& d) { at(product(d, 3), "minStock") = JsonValue(0); }),
         windows("La existencia y los ajustes del catálogo no concilian.")},
        {"a zero length", edited([&](JsonValue& d) { at(product(d), "unitLengthCm") = JsonValue::number("0"); }),
         QStringLiteral("Largo unitario (cm) debe ser mayor a cero o quedar vacío.")},
        {"a service of no minutes",
         edited([&](JsonValue& d) { at(product(d, 3), "serviceMeta") = parseJson(R"({"durationMinutes":0})"); }),
         QStringLiteral("La duración del servicio debe ser mayor a cero o quedar vacía.")},
        {"a photo by a bare sample name", edited([&](JsonValue& d) { at(product(d), "image") = JsonValue("americano"); }),
         windows("Una foto no está incluida o no tiene un formato JPG, PNG o WebP válido.")},
        {"an article twice",
         edited([&](JsonValue& d) { at(d, "catalogOverrides").push(JsonValue(product(d))); }),
         windows("Hay productos duplicados o ajustes asociados a productos ausentes.")},
        // Orders and dates.
        {"the current order sells an article outside the catalog",
         edited([&](JsonValue& d) { at(at(line(d), "product"), "id") = JsonValue("ajeno"); }),
         windows("La orden actual contiene productos ajenos al catálogo del negocio.")},
        {"a creation time without zone",
         edited([&](JsonValue& d) { at(current(d), "createdAt") = JsonValue("2025-03-04T15:06:07"); }),
         windows("Una fecha original no tiene el formato esperado.")},
        {"a sale date with a one-digit month",
         edited([&](JsonValue& d) { at(current(d), "saleDate") = JsonValue("2025-3-04T15:06"); }),
         windows("La fecha de venta original no tiene el formato esperado.")},
        {"a line with an appointment",
         edited([&](JsonValue& d) { at(line(d), "scheduledAt") = JsonValue("2025-03-04T15:06"); }),
         windows("Una partida contiene una cita o un precio base fuera del alcance del negocio local.")},
        {"an order being quoted", edited([&](JsonValue& d) { at(current(d), "quoteMode") = JsonValue(true); }),
         windows("Una orden tiene condiciones particulares de venta que el formato local de este equipo no puede "
                 "conservar.")},
        {"a fixed discount without amount",
         edited([&](JsonValue& d) { at(at(current(d), "discount"), "kind") = JsonValue("fixed"); }),
         windows("Falta el importe de un descuento.")},
        {"a percentage without rate",
         edited([&](JsonValue& d) { at(at(current(d), "discount"), "kind") = JsonValue("percent"); }),
         windows("Falta el porcentaje de un descuento.")},
        {"a discount of another kind",
         edited([&](JsonValue& d) { at(at(current(d), "discount"), "kind") = JsonValue("bogo"); }),
         windows("Una orden contiene un tipo de descuento desconocido.")},
        {"a line of no units", edited([&](JsonValue& d) { at(line(d), "quantity") = JsonValue(0); }),
         QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto.")},
        // Sales.
        {"a sale with an empty remote number", edited([&](JsonValue& d) { at(sale(d), "remoteNumber") = JsonValue(""); }),
         windows("El historial contiene un pago remoto, simulado o sin confirmación manual.")},
        {"a total one cent off",
         edited([&](JsonValue& d) { at(at(sale(d), "totals"), "totalCents") = JsonValue(4'901); }),
         withFolio("Los importes originales de la venta ", " difieren del cálculo local. Se conserva el respaldo íntegro.")},
        {"change one cent short", edited([&](JsonValue& d) { at(sale(d), "changeCents") = JsonValue(99); }),
         withFolio("El cambio o el historial de pagos no coincide con la venta ", ".")},
        {"a history entry without its shift",
         edited([&](JsonValue& d) {
             // Builds a payment entry that agrees with the sale in method, amounts and time, and
             // leaves out the shift. If the amounts differed as well, the row could not tell which
             // mismatch was refused.
             JsonValue entry = JsonValue::emptyObject();
             entry.set("method", JsonValue("cash"));
             entry.set("amountCents", JsonValue(4'900));
             // 5,000 received less 4,900 charged leaves the 100 of change that the sale records.
             entry.set("receivedCents", JsonValue(5'000));
             entry.set("reference", JsonValue(""));
             entry.set("createdAt", *sale(d).find("createdAt"));
             // Replaces the whole payment list, so the entry above is the only one compared with
             // the sale.
             at(sale(d), "payments") = JsonValue(JsonValue::Array{entry});
         }),
         withFolio("Un pago de la venta ", " no coincide con su registro original.")},
        {"a paid sale with a cancellation date",
         edited([&](JsonValue& d) {
             // Copied into a value first: the next line may add a key to the same sale, and that
             // could invalidate what find() points to. The status is left alone, so a paid sale
             // ends up with a cancellation date.
             const JsonValue when = *sale(d).find("createdAt");
             at(sale(d), "cancelledAt") = when;
         }),
         windows("El historial contiene una cancelación contradictoria.")},
        {"a cancelled sale without reason",
         edited([&](JsonValue& d) { erase(itemRefusal(at(d, "sales"), 1), "cancellationReason"); }),
         windows("La cancelación original no conserva su fecha o motivo.")},
        {"a status spelled with one l", edited([&](JsonValue& d) { at(sale(d), "status") = JsonValue("canceled"); }),
         windows("El historial contiene ventas fuera del alcance de Zelto Ondravel.")},
        {"cash without the amount received", edited([&](JsonValue& d) { erase(at(sale(d), "payment"), "receivedCents"); }),
         QStringLiteral("Revisa el importe de cada parte del cobro.")},
        // Shifts, cash controls and stock.
        {"a control of no shift",
         edited([&](JsonValue& d) { at(d, "cashControls").set("turno", JsonValue(control(d, closedShift(d)))); }),
         windows("La auditoría de caja incluye turnos duplicados o ausentes.")},
        {"a closed shift without its count", edited([](JsonValue& d) { erase(itemRefusal(at(d, "closedShifts"), 0), "countedCents"); }),
         windows("El turno no coincide con la caja local o está incompleto.")},
        {"a close waiting for approval",
         edited([&](JsonValue& d) { at(control(d, closedShift(d)), "approvalStatus") = JsonValue("pending"); }),
         windows("El turno contiene una conciliación avanzada que requiere una cuenta conectada.")},
        {"a movement kind in capitals",
         edited([](JsonValue& d) { at(itemRefusal(at(itemRefusal(at(d, "closedShifts"), 0), "movements"), 0), "kind") = JsonValue("IN"); }),
         windows("Un movimiento de caja no conserva su tipo o motivo.")},
        {"an open shift counted by denominations",
         edited([&](JsonValue& d) {
             // One coin of 100 cents, a well-formed row. What is refused is its place: a count by
             // denominations on the shift that is still open.
             JsonValue row = JsonValue::emptyObject();
             row.set("denominationCents", JsonValue(100));
             row.set("quantity", JsonValue(1));
             at(control(d, openShift(d)), "denominations") = JsonValue(JsonValue::Array{row});
         }),
         windows("Cierra el turno en Windows para conservar su conteo por denominaciones.")},
        {"a close before its opening",
         edited([](JsonValue& d) { at(itemRefusal(at(d, "closedShifts"), 0), "closedAt") = JsonValue("2001-01-01T00:00:00.000Z"); }),
         windows("La fecha del cierre precede a la apertura del turno.")},
        {"an income past the local limit",
         edited([](JsonValue& d) {
             // The cast gives the number one definite type on all platforms; the bare literal
             // would be long on some and long long on others.
             at(itemRefusal(at(itemRefusal(at(d, "closedShifts"), 0), "movements"), 0), "amountCents") = JsonValue(int64_t(1'000'000'000'000));
         }),
         windows("Los importes del turno exceden el límite local.")},
        {"a close whose difference is off",
         edited([&](JsonValue& d) { at(at(control(d, closedShift(d)), "closed"), "differenceCents") = JsonValue(1); }),
         windows("El historial de caja no concilia con su cierre original.")},
        {"a stock movement not made by hand",
         edited([](JsonValue& d) { at(itemRefusal(at(d, "inventoryMovements"), 0), "source") = JsonValue("sync"); }),
         windows("Un movimiento de inventario no concilia con sus cantidades originales.")},
        {"a stock movement of a two-letter reason",
         edited([](JsonValue& d) { at(itemRefusal(at(d, "inventoryMovements"), 0), "reason") = JsonValue("ab"); }),
         QStringLiteral("Revisa la cantidad entera y el motivo de 3 a 500 caracteres.")},
        // The whole document.
        {"no order number left",
         edited([](JsonValue& d) { at(d, "nextOrderNumber") = JsonValue(std::numeric_limits<int64_t>::max()); }),
         QStringLiteral("Revisa la versión y los folios del negocio local.")},
        // Which refusal comes first.
        {"an unreadable document before a damaged picture",
         [&] {
             // Two faults in one file: the picture's text has spaces and is not base64, and the
             // document lacks its settings. The expected message is the one for the document,
             // which fixes the order of the two checks.
             JsonValue broken = asset("/a.png", png);
             broken.set("base64", JsonValue("no es base64"));
             return migration([](JsonValue& d) { erase(d, "settings"); }, {broken});
         },
         unreadable},
        {"513 assets before any is looked at",
         [&] {
             JsonValue broken = asset("/a.png", png);
             broken.set("base64", JsonValue("no es base64"));
             // The parentheses ask for 513 copies of one asset. They also share a path and carry
             // undecodable content, so a message about duplicates or damage would mean that the
             // pictures were examined before they were counted.
             return migration([](JsonValue&) {}, JsonValue::Array(513, broken));
         },
         portable},
    };

    // Must stay alive to the end of the test, as the repository used below comes from it.
    std::unique_ptr<ZeltoDemoRegister> store = openFree(business(true));
    const ZeltoDemoRepository repository = store->repository();
    // The baseline for the whole table, loaded once before the first row. Its revision goes to
    // each restore, including the good one at the end, and stays current only as long as no
    // refused file writes anything.
    const ZeltoDemoState stored = *repository.load();
    for (const Case& c : cases) {
        // Adds the row's name to any failure below. The checks are EXPECT and not ASSERT, so one
        // failing row doesn't hide the rest.
        SCOPED_TRACE(c.name);
        // Built once, so the inspection and the restore judge the same bytes.
        const QByteArray bytes = c.file();
        EXPECT_EQ(shown([&] { ZeltoFreeBackup::inspect(bytes, ZeltoWindowsBackup::convert); }), c.message);
        // The same message is expected from the restore as from the inspection: both receive the
        // same converter, and a user should not get a different reason at the second step.
        EXPECT_EQ(shown([&] {
                      ZeltoFreeBackup::restore(bytes, repository, stored.revision, [] { return LocalTest::kInstallation; },
                                               clock, ZeltoWindowsBackup::convert);
                  }),
                  c.message);
        // Loads again from the repository instead of trusting a value in memory. An empty result
        // does not equal the baseline either, so a business that vanished fails here too. Checking
        // inside the loop ties a change to the row that made it.
        EXPECT_EQ(repository.load(), stored);
    }
    // No refused restore may leave a safety copy behind. This has to come before the successful
    // restore further down, which does report a backup path.
    EXPECT_FALSE(QDir(ZeltoFreeBackup::backupsFolder(repository)).exists());

    // A format the backup reader never routes to the import: given one
    // directly, its version is what it refuses first.
    JsonValue unknown = wrapper;
    // Both the version and the format are wrong at this point, so the message shows which of them
    // is looked at first.
    unknown.set("version", JsonValue(2));
    unknown.set("format", JsonValue("quembino-zelto-migration-v2"));
    EXPECT_EQ(shown([&] { ZeltoWindowsBackup::convert(writeJsonBytes(unknown)); }),
              windows("La versión del archivo no es compatible."));
    // With the version valid again, the unknown format is the one fault left, and the message
    // changes to the one for a file that is not a backup.
    unknown.set("version", JsonValue(1));
    EXPECT_EQ(shown([&] { ZeltoWindowsBackup::convert(writeJsonBytes(unknown)); }),
              QStringLiteral("El archivo no es un respaldo válido de Zelto Ondravel."));

    // The file before any edit restores, so each row's edit is what refuses it.
    const ZeltoFreeBackup::RestoreResult result = ZeltoFreeBackup::restore(
        backup([](JsonValue&) {}), repository, stored.revision, [] { return LocalTest::kInstallation; }, clock,
        ZeltoWindowsBackup::convert);
    // Four sales also confirm the position used by the edits: index 3 is the last one, the cash
    // sale.
    EXPECT_EQ(result.state.sales.size(), 4u);
    // A restore that goes through reports where it kept the previous business, the counterpart of
    // the missing folder checked above.
    EXPECT_TRUE(result.sourceBackupPath);
    // The migration rows need a good case of their own, because their wrapper is built separately
    // from the backup file's. This one has a single asset with a matching digest, and calls the
    // converter directly, without the repository.
    EXPECT_EQ(ZeltoWindowsBackup::convert(migration([](JsonValue&) {}, {asset("/a.png", png)})).sales.size(), 4u);
}

}  // namespace
