/*
 * Puts the five writes on a stored quote through the model and compares the text the user would
 * get, the model's state and what the fake service recorded. A test stores a quote in the fake,
 * hands its id to `run`, then checks the fake's log of applied writes or the number of writes the
 * transport saw. The tables share one test body, so their loops call SetUp by hand for each row:
 * counts of exactly 0 or 1 and comparisons with an untouched state hold only on a fresh fixture.
 */
#include <gtest/gtest.h>

#include "connected/quotes/QuotesModelFixture.h"

namespace {

enum class Op { update, convert, reject, remove, send };

// These words are matched against the fake service's log, which is why `remove` gives "delete":
// for q-1, `appliedTo` counts entries equal to "delete q-1". A word changed here alone would turn
// that count into 0.
const char* name(Op op)
{
    switch (op) {
    case Op::update:
        return "update";
    case Op::convert:
        return "convert";
    case Op::reject:
        return "reject";
    case Op::remove:
        return "delete";
    case Op::send:
        return "send";
    }
    return "";
}

}  // namespace

class QuoteWritesTest : public QuotesModelTest {
public:
    // Gives back the text `describe` makes of the outcome: empty when the write succeeded,
    // otherwise the message of its refusal or failure. The update's title has blanks on both sides
    // so that a caller can see it stored trimmed.
    QString run(Op op, const QString& id)
    {
        return describe([&] {
            switch (op) {
            case Op::update:
                answered(model->update(id, " Nuevo título ", QStringLiteral("2026-04-01"), "Notas"));
                break;
            case Op::convert:
                answered(model->convert(id, QStringLiteral("America/Mexico_City")));
                break;
            case Op::reject:
                answered(model->reject(id));
                break;
            case Op::remove:
                answered(model->remove(id));
                break;
            case Op::send: {
                ZeltoConnectedDeliveryRequest request;
                request.channel = ZeltoConnectedDeliveryChannel::whatsapp;
                request.toWhatsapp = "5512345678";
                answered(model->send(id, request));
                break;
            }
            }
        });
    }
    // The writes the service applied to `id`, as "reject q-1".
    int appliedTo(Op op, const QString& id) const { return int(quotes->applied().count(QString::fromLatin1(name(op)) + ' ' + id)); }
};

TEST_F(QuoteWritesTest, EachWriteOnceAndVerified)
{
    struct Case {
        Op op;
        QString message;
        QString status;  // the quote's status after it, at the service
    };
    const Case cases[] = {
        {Op::update, "Cotización actualizada.", "draft"},
        {Op::convert, "Pedido F-COT-0001 vinculado.", "accepted"},
        {Op::reject, "Cotización rechazada.", "rejected"},
        {Op::remove, "Cotización eliminada.", ""},
        {Op::send, "", "sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.op));
        SetUp();
        const QString id = quotes->add("Cotización", 11600).id;
        EXPECT_EQ(run(c.op, id), "");
        EXPECT_EQ(appliedTo(c.op, id), 1);
        // A send leaves no message, and `value_or` turns that absence into the "" of its row.
        EXPECT_EQ(model->state().message.value_or(QString()), c.message);
        // A removed quote is no longer found at the service; the null pointer becomes the empty
        // status of the remove row.
        const FakeServiceQuotes::Quote* after = quotes->find(id);
        EXPECT_EQ(after ? after->status : QString(), c.status);
        // Nothing was selected before the write, so a selection here comes from the write itself;
        // after a remove there is no quote left to select.
        EXPECT_EQ(model->state().selected.has_value(), c.op != Op::remove);
        if (c.op == Op::update) {
            EXPECT_EQ(after->title, "Nuevo título");
            EXPECT_EQ(model->state().selected->validity, "2026-04-01");
        }
    }
}

TEST_F(QuoteWritesTest, FaultsApplyAtMostOnceAndLeaveTheStateAlone)
{
    struct Fault {
        const char* name;
        std::function<void(FakeServiceQuotes&)> arrange;
    };
    const Fault faults[] = {
        {"dropped before it applies", [](auto& q) { q.failNextWrite(FakeServiceWriteFault::dropBefore); }},
        {"dropped after it applied", [](auto& q) { q.failNextWrite(FakeServiceWriteFault::dropAfter); }},
        {"409", [](auto& q) { q.refuseNextWrite(FakeService::Reply::empty(409)); }},
        {"500", [](auto& q) { q.refuseNextWrite(FakeService::Reply::empty(500)); }},
        {"malformed", [](auto& q) { q.failNextWrite(FakeServiceWriteFault::malformed); }},
        {"no answer until the time-out", [](auto& q) { q.failNextWrite(FakeServiceWriteFault::hold); }},
    };
    for (const Op op : {Op::update, Op::convert, Op::reject, Op::remove, Op::send}) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(name(op)) + ", " + fault.name);
            SetUp();
            const QString id = quotes->add("Cotización", 11600).id;
            // Selecting the quote first gives the state something to lose. On an empty state, a
            // failed write that cleared the selection would pass the comparison below.
            model->setSelected(ConnectedTest::await(model->detail(id)));
            const ZeltoConnectedQuotesModel::State before = model->state();
            fault.arrange(*quotes);
            const QString outcome = run(op, id);
            // The bound is 1 and not 0 because an answer lost after the write applied leaves one
            // entry in the log. A second entry would mean that the write was sent again.
            EXPECT_LE(appliedTo(op, id), 1);
            // A reject's body is never read: the read that follows it proves
            // it applied. A send's malformed confirmation is not a success.
            const bool provenByRead = op == Op::reject && std::string_view(fault.name) == "malformed";
            // Five operations by six faults make 30 passes, and this one alone ends in success.
            // The other 29 must report something and leave the state equal to the copy taken
            // before the write.
            if (provenByRead) {
                EXPECT_EQ(outcome, "");
                EXPECT_EQ(model->state().message, "Cotización rechazada.");
            } else {
                EXPECT_FALSE(outcome.isEmpty());
                EXPECT_EQ(model->state(), before);
            }
        }
    }
}

TEST_F(QuoteWritesTest, StatusRules)
{
    struct Case {
        const char* status;
        bool linked;
        Op op;
        QString message;  // "" when the write goes out
    };
    const QString noEdit = "Solo se puede editar una cotización en borrador con importes confirmados.";
    const QString noConvert = "Esta cotización no se puede convertir.";
    const QString noReject = "Esta cotización no se puede rechazar.";
    const QString keep = "Esta cotización conserva su historial comercial.";
    const QString noSend = "Esta cotización no está disponible para envío.";
    // A link to an order outweighs the status: a plain draft can be rejected or deleted, a linked
    // one can't. The last two rows go out, as counterparts to the refusals: an expired quote may
    // be deleted and an accepted one sent.
    const Case cases[] = {
        {"sent", false, Op::update, noEdit},
        {"rejected", false, Op::convert, noConvert},
        {"expired", false, Op::convert, noConvert},
        {"accepted", false, Op::reject, noReject},
        {"draft", true, Op::reject, noReject},
        {"accepted", false, Op::remove, keep},
        {"draft", true, Op::remove, keep},
        {"rejected", false, Op::send, noSend},
        {"", false, Op::send, noSend},
        {"expired", false, Op::remove, ""},
        {"accepted", false, Op::send, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name(c.op)) + " of " + c.status + (c.linked ? ", linked" : ""));
        SetUp();
        FakeServiceQuotes::Quote& quote = quotes->add("Cotización", 11600, c.status);
        if (c.linked) {
            quote.orderID = "ord-1";
            quote.orderNumber = "F-1";
        }
        const QString id = quote.id;
        EXPECT_EQ(run(c.op, id), c.message);
        // A refused row must stop before the transport writes; an allowed one writes exactly once.
        EXPECT_EQ(transport->writes, c.message.isEmpty() ? 1 : 0);
        if (!c.message.isEmpty()) {
            // The refusal must also leave no selection and no message behind, although the quote
            // exists at the service.
            EXPECT_EQ(model->state(), ZeltoConnectedQuotesModel::State{});
        }
    }
}

// The link is looked at before the status: a rejected quote is refused when it has no order, yet
// here it returns the order it already has. No time zone is needed, and no message appears because
// nothing was converted.
TEST_F(QuoteWritesTest, ConvertingALinkedQuoteWritesNothing)
{
    FakeServiceQuotes::Quote& quote = quotes->add("Cotización", 11600, "rejected");
    quote.orderID = "ord-7";
    quote.orderNumber = "F-7";
    const QString id = quote.id;
    const auto order = ConnectedTest::await(model->convert(id, std::nullopt));
    EXPECT_EQ(order.documentId, "ord-7");
    EXPECT_EQ(transport->writes, 0);
    EXPECT_EQ(model->state().selected->id, id);
    EXPECT_FALSE(model->state().message);
}

TEST_F(QuoteWritesTest, UpdateRefusesItsFormAfterOneRead)
{
    const QString id = quotes->add("Cotización", 11600).id;
    const QString form = "Revisa el título, la vigencia y las notas.";
    // Each row breaks one field: a title of blanks alone, a title of 251 characters, and a day
    // written without its leading zeros.
    for (const auto& [title, validity] : std::vector<std::pair<QString, std::optional<QString>>>{
             {"   ", std::nullopt}, {QString(251, 'a'), std::nullopt}, {"T", QStringLiteral("2025-1-5")}}) {
        // Cleared for each row, so that the single request counted below belongs to this update
        // and not to the ones before it.
        service.clearLog();
        EXPECT_EQ(describe([&] { answered(model->update(id, title, validity, "")); }), form);
        EXPECT_EQ(service.requests().size(), 1) << "one read, no write";
    }
    // SetUp is not called between the rows, so this zero covers all three updates.
    EXPECT_EQ(transport->writes, 0);
}
