/*
 * Puts a sale model through the edits a cashier can make and compares what comes back: the refusal
 * text, the orders held in memory and the orders loaded again from the store. Refusals are tables
 * of edit sequences whose last step must fail, while the accepted edits are followed by their
 * revision count. Stock readings, tax quotes and draft quote lookups are scripted, so a test sets
 * the reply first and then makes the call. Where a reply is held back or a lookup sleeps, the test
 * changes the model in between and checks that the late answer has no effect on it.
 */
#include "SaleModelFixture.h"

// The working order of one register: what the cashier may put on it, what
// is refused with which sentence, what is written to the file and what the
// screens are told.

namespace {

// Adds nothing to the base fixture; the subclass gives these tests a suite name of their own.
class ZeltoConnectedSaleModelEditingTest : public SaleModelTest {};

TEST_F(ZeltoConnectedSaleModelEditingTest, AFreshModelEditsAnEmptyOrder)
{
    auto model = makeModel();
    EXPECT_EQ(model->state(), State::editing());
    EXPECT_TRUE(model->canEdit());
    EXPECT_TRUE(model->hasEditableState());
    // Editing is open but there is nothing to quote yet: an order without lines is refused a
    // quote, and has no draft id to offer as a quotation either.
    EXPECT_FALSE(model->canQuote());
    EXPECT_TRUE(model->canChangeWorkspace());
    EXPECT_EQ(model->quoteDraftID(), std::nullopt);
    EXPECT_TRUE(model->quoteItems().empty());
    EXPECT_TRUE(model->draftsLoaded());
    EXPECT_EQ(model->draftStorageError(), std::nullopt);
}

// The limit is the highest quantity a line may reach. It comes from the service's reading when
// that has an available figure, otherwise from the catalog stock, and is kept between 0 and 9,999.
TEST_F(ZeltoConnectedSaleModelEditingTest, StockLimit)
{
    auto model = makeModel();
    struct Case {
        const char* name;
        ZeltoConnectedProduct product;
        // Without a reading no refresh is made for the row, so the catalog product alone decides
        // the limit.
        std::optional<ZeltoConnectedStockAvailability> reading;
        // Selling without stock lifts the limit only when the reading shows nothing reserved: 0
        // reserved gives 9,999, while 2 reserved out of 7 keeps the limit at the 5 available.
        bool exception;
        int64_t limit;
    };
    // The figures of a reading are physical, reserved and available, in that order. In the last
    // row available is missing, and the limit is the catalog's 12, not 5 - 1 = 4. Catalog stock of
    // 25,000 is cut to 9,999, and an untracked product gets 9,999 even with a stock of 0.
    const Case cases[] = {
        {"nothing available", product("a", 1, 100), ZeltoConnectedStockAvailability{"a", 3, 3, 0}, false, 0},
        {"exception, nothing reserved", product("a", 1, 100), ZeltoConnectedStockAvailability{"a", 0, 0, 0}, true, 9999},
        {"exception, some reserved", product("a", 1, 100), ZeltoConnectedStockAvailability{"a", 7, 2, 5}, true, 5},
        {"catalog stock above the cap", product("a", 1, 100, 25'000), std::nullopt, false, 9999},
        {"negative available", product("a", 1, 100), ZeltoConnectedStockAvailability{"a", 0, 2, -2}, false, 0},
        {"a service", serviceProduct("s", 2, 100), std::nullopt, false, 9999},
        {"untracked", product("u", 3, 100, 0, false), std::nullopt, false, 9999},
        {"reading without available", product("a", 1, 100, 12), ZeltoConnectedStockAvailability{"a", 5, 1, {}}, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = makeModel();
        if (c.exception) {
            ASSERT_EQ(attempt([&] { model->toggleStockException(); }), "");
        }
        // Set again on each pass so that the reply carries the figures of the current row. The
        // handler holds a reference to the row, which outlives the awaited call.
        operations.answer("POST", QStringLiteral("/api/mobile/pos/stock/availability"), [&](const FakeService::Request&) {
            JsonValue::Array products;
            if (c.reading) {
                JsonValue::Object entry{{"productDocumentId", JsonValue(c.reading->productDocumentId)}};
                // A figure the row lacks is left out of the JSON altogether, so the model has to
                // cope with a missing key and not with a zero.
                if (c.reading->physicalQuantity)
                    entry.emplace_back("physicalQuantity", JsonValue(*c.reading->physicalQuantity));
                if (c.reading->reservedQuantity)
                    entry.emplace_back("reservedQuantity", JsonValue(*c.reading->reservedQuantity));
                if (c.reading->availableQuantity && *c.reading->availableQuantity >= 0)
                    entry.emplace_back("availableQuantity", JsonValue(*c.reading->availableQuantity));
                products.push_back(JsonValue(std::move(entry)));
            }
            return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"products", JsonValue(std::move(products))}}));
        });
        // value_or(0) lets the reading without an available figure through to the refresh; just
        // the negative row is kept from it.
        if (c.reading && c.reading->availableQuantity.value_or(0) >= 0)
            ConnectedTest::await(model->refreshStock({c.product.documentID}));
        if (c.reading && c.reading->availableQuantity.value_or(0) < 0) {
            // The service never reports a negative figure; the catalog may.
            ZeltoConnectedProduct negative = c.product;
            // The row's -2 is moved into the catalog stock, and the limit must come out as 0, not
            // as a negative quantity.
            negative.stock = -2;
            EXPECT_EQ(model->stockLimit(negative, false), c.limit);
            continue;
        }
        EXPECT_EQ(model->stockLimit(c.product, false), c.limit);
    }
}

// Each row is a short sequence of edits ending in a refusal. Besides the sentence, the test checks
// that the refused step did not move the revision, either in the model or in the file.
TEST_F(ZeltoConnectedSaleModelEditingTest, LineLimits)
{
    ZeltoConnectedProduct otherBranch = product("otro", 9, 100);
    otherBranch.branchID = QStringLiteral("branch-2");
    ZeltoConnectedProduct noCategory = product("sin", 8, 100);
    // Two spaces instead of an empty string: a blank category has to count as missing, or the
    // product would pass as taxable.
    noCategory.taxCategoryCode = QStringLiteral("  ");
    ZeltoConnectedProduct noID = product("sinid", 7, 100);
    // The document id stays in place; the numeric id alone is missing, and that is enough to
    // refuse the product.
    noID.numericID.reset();
    const QString unavailable = ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::unavailableProduct).description();
    const QString pending = ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending).description();
    // A price or a percentage out of range is reported with the wire format's sentence for invalid
    // items, not with one of the sale's own errors.
    const QString items = ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidItems).description();

    struct Case {
        const char* name;
        // Refusals arrive as exceptions, so a step that throws ends the sequence and its text is
        // what the row compares.
        std::function<void(Model&)> edit;
        QString message;
    };
    // The cap applies to the line's total and not to the amount added: 9,997 + 3 = 10,000 is
    // refused although 20,000 are in stock. A quotation may exceed the stock, so 5 units of a
    // product with 2 are accepted there, and the refusal comes on turning it back into a sale.
    // 10,001 basis points is 100.01 percent, just over the whole price.
    const Case cases[] = {
        {"three more on 9,997", [](Model& m) { m.add(product("cafe", 1, 1160, 20'000), 9'997); m.add(product("cafe", 1, 1160, 20'000), 3); },
         "La cantidad debe ser de 1 a 9,999."},
        {"zero units", [](Model& m) { m.add(product("cafe", 1, 1160), 0); }, "La cantidad debe ser de 1 a 9,999."},
        {"negative quantity", [](Model& m) { m.add(product("cafe", 1, 1160)); m.setQuantity("cafe", -1); },
         "La cantidad debe ser de 1 a 9,999."},
        {"above the stock", [](Model& m) { m.add(product("cafe", 1, 1160, 2), 3); },
         ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::stockExceeded).description()},
        {"another branch", [&](Model& m) { m.add(otherBranch); }, unavailable},
        {"no tax category", [&](Model& m) { m.add(noCategory); }, unavailable},
        {"no sale id", [&](Model& m) { m.add(noID); }, unavailable},
        {"quantity of a line not on the order", [](Model& m) { m.setQuantity("nada", 2); }, pending},
        {"price out of range", [](Model& m) { m.add(product("cafe", 1, 1160)); m.editLine("cafe", 1, -1, {}, {}); }, items},
        {"staff on an article", [](Model& m) { m.add(product("cafe", 1, 1160)); m.editLine("cafe", 1, 1160, QString("u-1"), {}); },
         "Revisa el responsable y la cita del servicio."},
        {"quick product name of 161", [](Model& m) { m.addQuickProduct(QString(161, 'x'), "", 100, 1, 0); },
         "Revisa el nombre, precio, costo y cantidad del producto rápido."},
        {"quick product at price 0", [](Model& m) { m.addQuickProduct("Bolsa", "", 0, 1, 0); },
         "Revisa el nombre, precio, costo y cantidad del producto rápido."},
        {"quick product cost -1", [](Model& m) { m.addQuickProduct("Bolsa", "", 100, 1, -1); },
         "Revisa el nombre, precio, costo y cantidad del producto rápido."},
        {"quick product on a quotation", [](Model& m) { m.toggleQuoteOnly(); m.addQuickProduct("Bolsa", "", 100, 1, 0); },
         "Agrega un producto del catálogo para crear la cotización."},
        {"quotation with a quick product", [](Model& m) { m.addQuickProduct("Bolsa", "", 100, 1, 0); m.toggleQuoteOnly(); },
         "Quita los productos rápidos antes de convertir esta orden en cotización."},
        {"selling without stock turned off with lines",
         [](Model& m) { m.toggleStockException(); m.add(product("cafe", 1, 1160)); m.toggleStockException(); },
         "Pausa o vacía la orden antes de desactivar la venta sin existencias."},
        {"selling without stock on a quotation", [](Model& m) { m.toggleQuoteOnly(); m.toggleStockException(); }, pending},
        {"quotation turned off above the stock",
         [](Model& m) { m.toggleQuoteOnly(); m.add(product("cafe", 1, 1160, 2), 5); m.toggleQuoteOnly(); },
         "Ajusta las cantidades a la existencia disponible antes de cobrar."},
        {"discount of 10,001 basis points",
         [](Model& m) { m.add(product("cafe", 1, 1160)); m.applyDiscount(ZeltoConnectedOrderDiscount::percent(10'001), "x"); }, items},
        {"discount without lines", [](Model& m) { m.applyDiscount(ZeltoConnectedOrderDiscount::fixed(100), "x"); }, pending},
        {"discount reason of 501", [](Model& m) { m.add(product("cafe", 1, 1160)); m.applyDiscount(ZeltoConnectedOrderDiscount::fixed(100), QString(501, 'r')); },
         "Escribe un motivo de 3 a 500 caracteres para solicitar la autorización."},
        {"holding an empty order", [](Model& m) { m.pause(); }, pending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        auto model = makeModel();
        QString failure;
        // Every step but the last must be taken; the last is refused and
        // leaves the model and the file as they were.
        try {
            c.edit(*model);
        } catch (const std::exception& error) {
            // The sentences contain accents, so the bytes of what() are read as UTF-8 before they
            // are compared.
            failure = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(failure, c.message);
        // Loaded afresh after the refusal, so the comparison is with the stored orders and not
        // with something the model remembers.
        const ZeltoConnectedOrderDrafts stored = store().load();
        EXPECT_EQ(model->drafts().revision, stored.revision);
        // Rows refused at their first step have saved nothing and stay at revision 0. The full
        // comparison waits until an earlier step has written orders to compare with.
        if (stored.revision > 0) {
            EXPECT_EQ(model->drafts(), stored) << "the screen shows what the file holds";
        }
    }
}

TEST_F(ZeltoConnectedSaleModelEditingTest, AcceptedEditsReachTheFileAndDropTheApproval)
{
    auto model = makeModel();
    const ZeltoConnectedProduct cafe = product("cafe", 1, 1160);
    ASSERT_EQ(attempt([&] { model->add(cafe, 2); }), "");
    ASSERT_EQ(attempt([&] { model->add(cafe); }), "");
    // Adding a product that is already on the order raises its line instead of starting a second
    // one: 2 + 1 = 3.
    EXPECT_EQ(model->drafts().active.lines.size(), 1u);
    EXPECT_EQ(model->drafts().active.lines[0].quantity, 3);

    // A price one cent below the catalog is sent as the catalog price with
    // a discount of one cent a unit; the catalog price clears the override.
    ASSERT_EQ(attempt([&] { model->editLine("cafe", 3, 1159, {}, {}); }), "");
    EXPECT_EQ(model->drafts().active.lines[0].unitPriceOverride, 1159);
    ASSERT_EQ(model->quoteItems().size(), 1u);
    EXPECT_EQ(model->quoteItems()[0].unitPriceCents, 1160);
    // (1160 - 1159) * 3 units = 3. The line still comes to 3 * 1160 - 3 = 3477, the same as 3 *
    // 1159.
    EXPECT_EQ(model->quoteItems()[0].discountCents, 3);
    ASSERT_EQ(attempt([&] { model->editLine("cafe", 3, 1160, {}, {}); }), "");
    EXPECT_EQ(model->drafts().active.lines[0].unitPriceOverride, std::nullopt);

    // Two quick products of the same name are two lines with their own ids.
    ASSERT_EQ(attempt([&] { model->addQuickProduct(" Bolsa ", "", 250, 1, 100); }), "");
    ASSERT_EQ(attempt([&] { model->addQuickProduct("Bolsa", "", 250, 1, 100); }), "");
    // Taken after both quick products are on the order and not used past the next edit, which may
    // replace the lines this reference points to.
    const auto& lines = model->drafts().active.lines;
    ASSERT_EQ(lines.size(), 3u);
    // The first name was typed with spaces around it. Once trimmed, both lines have the same name,
    // price and cost, and the id is what tells them apart.
    EXPECT_EQ(lines[1].product.name, "Bolsa");
    // Quick ids are negative, which keeps them clear of the positive numeric ids of the catalog
    // products used here.
    EXPECT_LT(*lines[1].quickID, 0);
    EXPECT_NE(lines[1].quickID, lines[2].quickID);
    EXPECT_EQ(model->quoteDraftID(), std::nullopt) << "a quick product keeps the order from becoming a quotation";

    // A service line names its staff and appointment.
    ASSERT_EQ(attempt([&] { model->add(serviceProduct("corte", 5, 20000)); }), "");
    ASSERT_EQ(attempt([&] { model->editLine("corte", 1, 20000, QString("u-1"), ZeltoDate::now(clock)); }), "");
    // Passing neither staff nor appointment is accepted too, so a service line can be edited
    // without naming either.
    ASSERT_EQ(attempt([&] { model->editLine("corte", 1, 20000, {}, {}); }), "");

    EXPECT_EQ(model->drafts(), store().load());
    // Nine accepted edits, nine revisions: two adds and two price edits of the coffee, two quick
    // products, then the service added and edited twice. An edit that saved twice or not at all
    // would show here.
    EXPECT_EQ(model->drafts().revision, 9);
}

// Blank space around a note is removed before its length is judged, while line feeds and tabs
// inside it are kept as typed.
TEST_F(ZeltoConnectedSaleModelEditingTest, NoteRules)
{
    struct Case {
        const char* name;
        QString note;
        QString message;
        QString stored;
    };
    const QString longest(2'000, 'n');
    // The first note is 2,005 characters as typed, 3 before and 2 after the text, and passes
    // because 2,000 remain after trimming. A carriage return inside is refused with the same
    // sentence as a note that is too long.
    const Case cases[] = {
        {"2,000 with blank lines around", "\n  " + longest + "\n\n", "", longest},
        {"a carriage return inside", "uno\rdos", "La nota admite hasta 2,000 caracteres.", ""},
        {"2,001", QString(2'001, 'n'), "La nota admite hasta 2,000 caracteres.", ""},
        {"line feeds and tabs inside", "uno\n\tdos", "", "uno\n\tdos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel(false);
        EXPECT_EQ(attempt([&] { model->saveNote(c.note); }), c.message);
        // A refused note is not shortened to fit: after 2,001 characters the stored note is still
        // empty, not the first 2,000.
        EXPECT_EQ(model->draftNote(), c.stored);
    }
}

TEST_F(ZeltoConnectedSaleModelEditingTest, ObserversHearOnlyOfChanges)
{
    auto model = makeModel();
    // propertyOffset() is where the model's own properties begin; what it inherits from QObject
    // lies before that and is not counted.
    const QMetaObject& meta = Model::staticMetaObject;
    // The twelve of the sale, the register's pending sale and the quote of
    // the working order.
    EXPECT_EQ(meta.propertyCount() - meta.propertyOffset(), 14);
    // A property without a notify signal would leave bindings showing its old value, so a newly
    // added one must declare its signal as well as change the count above.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        EXPECT_TRUE(meta.property(i).hasNotifySignal()) << meta.property(i).name();
    // The spies are attached after the model is built, so signals sent while it loads are not
    // counted, and before the first edit, so that none of its signals is missed.
    QSignalSpy state(model.get(), &Model::stateChanged);
    QSignalSpy review(model.get(), &Model::reviewChanged);
    QSignalSpy drafts(model.get(), &Model::draftsChanged);
    QSignalSpy busy(model.get(), &Model::busyChanged);
    QSignalSpy terminal(model.get(), &Model::terminalStatusChanged);
    QSignalSpy availability(model.get(), &Model::availabilityChanged);

    // An edit in editing rewrites the drafts and the review (always), not
    // the state, the terminal panel or the busy flag.
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
    EXPECT_EQ(drafts.count(), 1);
    EXPECT_EQ(review.count(), 1);
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(terminal.count(), 0);
    EXPECT_EQ(busy.count(), 0);

    // Choosing the customer it already has changes nothing at all.
    ASSERT_EQ(attempt([&] { model->setCustomer(std::nullopt); }), "");
    EXPECT_EQ(drafts.count(), 1);
    EXPECT_EQ(review.count(), 1);

    // The same readings twice are published once.
    ConnectedTest::await(model->refreshStock({"cafe"}));
    ConnectedTest::await(model->refreshStock({"cafe"}));
    EXPECT_EQ(availability.count(), 1);

    // A quote moves the state through quoting to quoted and back to busy off.
    quoted(*model);
    EXPECT_EQ(state.count(), 2);
    EXPECT_EQ(busy.count(), 2);
}

TEST_F(ZeltoConnectedSaleModelEditingTest, ClosingTheRegisterWhileAQuoteWaitsEndsTheQuote)
{
    auto model = makeModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
    // Holding the reply leaves the quote suspended in the middle of its request, which is the
    // moment at which the register is closed.
    operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), FakeService::Reply::hold());
    // begin() starts the quote without waiting for it; calling the returned object later gives its
    // outcome as text.
    const auto quote = begin(model->quote());
    // Runs the event loop until the service has the request. Closing the model earlier would test
    // a quote that had not yet been sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 30000));
    model.reset();
    // The answer is released after the model is gone. The waiting quote must end as cancelled and
    // must not use the destroyed model to handle the reply.
    service.answerHeld(service.heldIndex(QStringLiteral("/api/mobile/tax/quote")),
                       FakeService::Reply::json(200, JsonValue::emptyObject()));
    EXPECT_EQ(quote(), "cancelled");
}

TEST_F(ZeltoConnectedSaleModelEditingTest, StockReadings)
{
    auto model = makeModel();
    // Three readings to begin with, so that later calls can show which of them are replaced,
    // removed or left alone.
    ConnectedTest::await(model->refreshStock({"a", "b", "c"}));
    EXPECT_EQ(model->availability().size(), 3u);

    // A reply that leaves out a product removes its reading, and only the
    // requested ids are touched.
    operations.answer("POST", QStringLiteral("/api/mobile/pos/stock/availability"), [](const FakeService::Request&) {
        return FakeService::Reply::text(200, R"({"products":[{"productDocumentId":"a","availableQuantity":9}]})");
    });
    // The reply names just a, so b loses its reading because it was asked for and not answered. c
    // was not part of the request and keeps its own.
    ConnectedTest::await(model->refreshStock({"a", "b"}));
    EXPECT_EQ(model->availability().at("a").availableQuantity, 9);
    EXPECT_FALSE(model->availability().contains("b"));
    EXPECT_TRUE(model->availability().contains("c"));

    // A failed read drops the readings asked for; a cancelled one keeps them.
    operations.answer("POST", QStringLiteral("/api/mobile/pos/stock/availability"), FakeService::Reply::empty(500));
    ZeltoCancelToken cancelled;
    // Cancelled before the call begins. This case has to come before the failed read, since that
    // one removes c's reading.
    cancelled.cancel();
    ConnectedTest::await(model->refreshStock({"c"}, cancelled));
    EXPECT_TRUE(model->availability().contains("c"));
    // The same request without the token meets the 500 reply. The reading goes away, so an old
    // figure does not pass for a current one.
    ConnectedTest::await(model->refreshStock({"c"}));
    EXPECT_FALSE(model->availability().contains("c"));
}

TEST_F(ZeltoConnectedSaleModelEditingTest, HeldOrdersSurviveANewModelOnTheSameFiles)
{
    // Declared outside the block because the first model is destroyed at the end of it. Whatever
    // the second model knows of this id it has read from the files.
    QUuid heldID;
    {
        auto model = makeModel();
        ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160), 2); }), "");
        ASSERT_EQ(attempt([&] { model->saveNote("Para llevar"); }), "");
        // Noted before pausing, since pausing puts a new order with another id on the counter.
        heldID = model->draftID();
        ASSERT_EQ(attempt([&] { model->pause(); }), "");
        EXPECT_TRUE(model->drafts().active.lines.empty());
        EXPECT_NE(model->draftID(), heldID);
        // Gives the new order a line, so that resuming the held one has something to put in its
        // place.
        ASSERT_EQ(attempt([&] { model->add(product("te", 2, 900)); }), "");
    }
    auto model = makeModel();
    ASSERT_EQ(model->heldDrafts().size(), 1u);
    EXPECT_EQ(model->heldDrafts()[0].id, heldID);
    ASSERT_EQ(attempt([&] { model->resume(heldID); }), "");
    // The two orders swap places.
    EXPECT_EQ(model->draftID(), heldID);
    EXPECT_EQ(model->draftNote(), "Para llevar");
    EXPECT_EQ(model->drafts().active.lines[0].quantity, 2);
    ASSERT_EQ(model->heldDrafts().size(), 1u);
    EXPECT_EQ(model->heldDrafts()[0].lines[0].product.documentID, "te");

    // Another window that saved since makes this one's next edit fail
    // without overwriting, until the orders are read again.
    auto other = makeModel();
    ASSERT_EQ(attempt([&] { other->add(product("pan", 3, 500)); }), "");
    EXPECT_EQ(attempt([&] { model->add(product("pan", 3, 500)); }),
              "Las órdenes cambiaron en otra ventana. Vuelve a consultar las órdenes de esta caja.");
    EXPECT_EQ(model->draftStorageError(),
              "Las órdenes cambiaron en otra ventana. Vuelve a consultar las órdenes de esta caja.");
    // The storage error closes editing as a whole, beyond the one edit that was refused, until
    // restore() has read the orders again.
    EXPECT_FALSE(model->canEdit());
    model->restore();
    EXPECT_TRUE(model->canEdit());
    // The refused bread was not kept for later: after the restore the first model has the other
    // window's orders and nothing of its own.
    EXPECT_EQ(model->drafts(), other->drafts());
}

TEST_F(ZeltoConnectedSaleModelEditingTest, HoldLimit)
{
    auto model = makeModel(false);
    for (int i = 0; i < 100; ++i) {
        // A line is needed on every pass, because an empty order cannot be held.
        ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
        ASSERT_EQ(attempt([&] { model->pause(); }), "");
    }
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
    EXPECT_EQ(attempt([&] { model->pause(); }), "Recupera una de las 100 órdenes en espera.");
    EXPECT_EQ(model->heldDrafts().size(), 100u);
    // Resuming with lines swaps; the count stays at 100.
    ASSERT_EQ(attempt([&] { model->resume(model->heldDrafts().back().id); }), "");
    EXPECT_EQ(model->heldDrafts().size(), 100u);
}

}  // namespace

namespace {

// The order on the counter says which quote holds its articles: read when
// another working order comes to the counter and when asked again, never
// for an empty order, and dropped with the order it was read for. A read
// that fails, or answers for an order no longer on the counter, changes
// nothing.
TEST_F(ZeltoConnectedSaleModelEditingTest, TheCounterOrderKnowsTheQuoteItsArticlesAreIn)
{
    // The scripted answers by order id. It is declared before the model, as are the two below,
    // because the reader refers to them and the model must be destroyed first. Within this test
    // the name hides the quoted() helper.
    std::map<QUuid, ZeltoConnectedDraftQuote> quoted;
    QList<QUuid> asked;
    bool failing = false;
    auto model = makeModel(true, [&](Model::Dependencies& dependencies) {
        // A coroutine lambda reaches its captures through the closure object, so the closure has
        // to stay alive for as long as a read can be suspended. The id is a parameter by value and
        // is copied into the coroutine.
        dependencies.readDraftQuote = [&](QUuid id) -> QCoro::Task<std::optional<ZeltoConnectedDraftQuote>> {
            // Recorded before the wait, so the test can see that a read was started without moving
            // the clock.
            asked << id;
            // As slow as a request: answered once the clock moves.
            co_await clock.sleep(std::chrono::seconds(1));
            // The flag and the answers are looked up after the wait, so what counts is their value
            // when the clock moves, not when the read began.
            if (failing)
                throw ZeltoConnectedError::unavailable();
            const auto found = quoted.find(id);
            co_return found == quoted.end() ? std::nullopt : std::optional(found->second);
        };
    });
    const auto settled = [&] { clock.advance(std::chrono::seconds(1)); };
    EXPECT_TRUE(asked.isEmpty()) << "an empty order is never asked about";
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000)); }), "");
    EXPECT_TRUE(asked.isEmpty()) << "nor is an edit";

    const QUuid first = model->draftID();
    const ZeltoConnectedDraftQuote cot{"q-1", QString("COT-1"), std::nullopt, std::nullopt};
    quoted[first] = cot;
    QSignalSpy told(model.get(), &Model::draftQuoteChanged);
    model->readDraftQuote();
    settled();
    EXPECT_EQ(model->draftQuote(), cot);
    EXPECT_EQ(told.count(), 1);

    // Converted meanwhile; read again on the way back to the counter.
    quoted[first].orderID = "ord-25";
    quoted[first].orderFolio = "F-25";
    model->readDraftQuote();
    settled();
    EXPECT_EQ(model->draftQuote(), quoted[first]);

    failing = true;
    model->readDraftQuote();
    settled();
    EXPECT_EQ(model->draftQuote(), quoted[first]) << "a failed read changes nothing";
    failing = false;

    // Paused: the new order on the counter is empty, and holds no quote.
    ASSERT_EQ(attempt([&] { model->pause(); }), "");
    EXPECT_EQ(model->draftQuote(), std::nullopt);
    ASSERT_EQ(attempt([&] { model->add(product("pan", 2, 500)); }), "");
    // Resumed: the quoted order is back, read again; the answer for it
    // comes after it was paused once more, and is dropped.
    asked.clear();
    ASSERT_EQ(attempt([&] { model->resume(first); }), "");
    EXPECT_EQ(asked, QList<QUuid>{first});
    EXPECT_EQ(model->draftQuote(), std::nullopt) << "until the read answers";
    // Paused while the read is still asleep, so its answer will arrive with a different order on
    // the counter.
    ASSERT_EQ(attempt([&] { model->pause(); }), "");
    settled();
    EXPECT_EQ(model->draftQuote(), std::nullopt);
    // Resuming again starts a new read. The dropped answer was not kept, and this one is accepted
    // because the order stays on the counter.
    ASSERT_EQ(attempt([&] { model->resume(first); }), "");
    settled();
    EXPECT_EQ(model->draftQuote(), quoted[first]);

    ASSERT_EQ(attempt([&] { model->clearOrder(); }), "");
    EXPECT_EQ(model->draftQuote(), std::nullopt);
}

}  // namespace
