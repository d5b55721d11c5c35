/*
 * Runs the cash model against a fake service through whole shifts, refused input, faulty replies
 * and reviews. An action goes through run(), which returns the failure text or an empty string,
 * and the tests then compare three records: the model's state and notice, the fake's count of
 * applied writes, and the pending entry in the journal. The model judges an action by the figures
 * it last loaded, so tests that change the fake directly call refresh() first, unless the stale
 * figures are the point. Loops that need a clean journal for each case switch journalFile to a new
 * name.
 */
#include "connected/cash/CashModelFixture.h"

#include "connected/session/ZeltoConnectedError.h"

namespace {

using Case = ZeltoConnectedCashError::Case;
using Fault = FakeServiceCash::Fault;

// 1 x 50,000 + 2 x 20,000 + 0 x 1,000 = 90,000 cents, the cash expected after the opening and the
// deposit below. The row with quantity zero is there to show that it is saved but does not matter
// when counts are compared.
const std::vector<ZeltoCashDenomination> kCount{{50'000, 1}, {20'000, 2}, {1'000, 0}};  // 900 pesos

TEST_F(CashModelTest, AShiftFromOpeningToClose)
{
    EXPECT_EQ(state().kind, Kind::loading);
    refresh();
    EXPECT_EQ(state().kind, Kind::noShift);
    EXPECT_TRUE(state().canOpen);

    // The spaces and the line break around the note are trimmed before it is sent; the fake's
    // session is checked for the bare text.
    EXPECT_EQ(run(model->open(50'000, "  Fondo inicial \n")), "");
    EXPECT_EQ(model->notice(), "Turno abierto.");
    ASSERT_EQ(state().kind, Kind::open);
    EXPECT_TRUE(state().canClose);
    EXPECT_EQ(state().summary->expectedCents, 50'000);
    EXPECT_EQ(cash->applied["open"], 1);
    EXPECT_EQ(cash->current()->note, "Fondo inicial");
    const QString id = shift();

    EXPECT_EQ(run(model->recordMovement(id, {Movement::Kind::deposit, 40'000, "", ""})), "");
    EXPECT_EQ(model->notice(), "Movimiento registrado.");
    // A deposit adds to the expected cash: 50,000 + 40,000 = 90,000.
    EXPECT_EQ(state().summary->expectedCents, 90'000);

    EXPECT_EQ(run(model->saveDenominations(id, kCount)), "");
    EXPECT_EQ(model->notice(), "Conteo guardado.");
    std::vector<ZeltoCashDenomination> saved;
    // The closure is a temporary that lives until the end of this full expression, so outcome()
    // has to finish the coroutine before it returns; after that the captured references are gone.
    EXPECT_EQ(outcome([&]() -> QCoro::Task<> {
        auto reading = model->savedDenominations(id);
        saved = co_await reading;
    }()), "");
    EXPECT_EQ(saved, (std::vector<ZeltoCashDenomination>{{50'000, 1}, {20'000, 2}, {1'000, 0}}));

    // The same count in another order, and without its empty row, is not sent again.
    EXPECT_EQ(run(model->close(id, 90'000, "", std::vector<ZeltoCashDenomination>{{20'000, 2}, {50'000, 1}}, std::nullopt)),
              "");
    // Still the one count sent by saveDenominations; a second would mean that the close compared
    // the rows by order or by their empty entries.
    EXPECT_EQ(cash->applied["denominations"], 1);
    EXPECT_EQ(cash->applied["close"], 1);
    EXPECT_EQ(model->notice(), "Turno cerrado.");
    ASSERT_EQ(state().kind, Kind::closed);
    EXPECT_EQ(state().closure->countedCents, 90'000);
    EXPECT_EQ(state().closure->sessionID, id);
    EXPECT_TRUE(state().canOpen);
    EXPECT_EQ(cash->session(id)->status, "closed");
    EXPECT_FALSE(pending());
}

// A difference of exactly the branch's note threshold needs the note, one
// cent less does not; a shortage and an excess count alike. Expected cash
// is 100 pesos and the note threshold 10 pesos, below the approval one.
TEST_F(CashModelTest, TheNoteThresholdItselfRequiresTheNote)
{
    const QString kNoteMissing = "Agrega una nota de al menos tres caracteres por la diferencia de caja.";
    struct Case {
        const char* name;
        int64_t counted;
        QString note;
        // Every close needs a note when the threshold is 0.
        bool zeroThreshold;
        // The refusal; none when the shift closes.
        std::optional<QString> refusal;
    };
    // With 10,000 expected and a threshold of 1,000, a count of 9,001 differs by 999 and closes,
    // while 9,000 differs by 1,000 and needs the note. The note " ab " is four characters long but
    // two once trimmed, so it is refused.
    const Case cases[] = {
        {"a cent short of the threshold, short", 9'001, "", false, std::nullopt},
        {"a cent short of the threshold, over", 10'999, "", false, std::nullopt},
        {"the threshold, short", 9'000, "", false, kNoteMissing},
        {"the threshold, over", 11'000, "", false, kNoteMissing},
        {"a cent past the threshold", 11'001, "", false, kNoteMissing},
        {"the threshold with a note of two characters", 9'000, " ab ", false, kNoteMissing},
        {"the threshold with a note of three characters", 9'000, "abc", false, std::nullopt},
        {"no difference under a threshold of 0", 10'000, "", true, kNoteMissing},
        {"no difference under a threshold of 0, with its note", 10'000, "Cuadra", true, std::nullopt},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journalFile = QStringLiteral("nota-%1.sqlite3").arg(++file);
        cash->sessions.clear();
        cash->applied.clear();
        // The thresholds are set before the refresh below. Changed after it, they would make the
        // close fail as previewChanged, which the next test relies on.
        cash->warningCents = c.zeroThreshold ? 0 : 500;
        cash->noteRequiredCents = c.zeroThreshold ? 0 : 1'000;
        const QString id = cash->openShift(10'000);
        refresh();
        ASSERT_EQ(state().summary->expectedCents, 10'000);
        EXPECT_EQ(run(model->close(id, c.counted, c.note, std::nullopt, std::nullopt)), c.refusal.value_or(QString()));
        EXPECT_EQ(cash->applied["close"], c.refusal ? 0 : 1);
        // A refused close has to leave the shift open at the service as well as in the model, with
        // no journal entry behind it.
        EXPECT_EQ(cash->session(id)->status, c.refusal ? "open" : "closed");
        EXPECT_EQ(state().kind, c.refusal ? Kind::open : Kind::closed);
        EXPECT_FALSE(pending());
    }
}

TEST_F(CashModelTest, TheFiguresMovedBeforeTheClose)
{
    cash->openShift(10'000);
    refresh();
    const QString id = shift();
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    // Each change is made straight in the fake, so the model still shows the old figures when the
    // close is pressed. After the sale, for example, the model shows 10,000 while the service
    // expects 11,500.
    const std::vector<Row> rows = {
        {"a sale", [&] { cash->cashSalesCents += 1'500; }},
        {"a movement elsewhere", [&] { cash->current()->movements.push_back({"deposit", 100, "", ""}); }},
        {"a threshold", [&] { cash->noteRequiredCents += 1; }},
        {"the branch's zone", [&] { cash->timezone = "America/Cancun"; }},
    };
    for (const Row& row : rows) {
        // The changes pile up on the same shift, as no close goes through. This refresh takes in
        // the previous row's change, so that the row under test is the one difference left.
        refresh();
        row.change();
        // The count equals the expected cash on screen, so no note is needed and the refusal can
        // be put down to the moved figures.
        EXPECT_EQ(run(model->close(id, state().summary->expectedCents, "", std::nullopt, std::nullopt)),
                  cashMessage(Case::previewChanged))
            << row.name;
        EXPECT_EQ(cash->applied["close"], 0) << row.name;
        EXPECT_FALSE(pending()) << row.name;
    }
}

TEST_F(CashModelTest, ACloseHeldForApprovalAndItsDecisions)
{
    cash->openShift(10'000);
    refresh();
    const QString id = shift();
    // A shortage at the approval threshold: the service holds it for review.
    EXPECT_EQ(run(model->close(id, 0, "Faltante", std::nullopt, std::nullopt)), "");
    // A close held for review counts as a success of the request: run() returns no failure, and
    // the notice and the state tell that the shift is not closed yet.
    EXPECT_EQ(model->notice(), "Solicitud de cierre enviada para autorización.");
    ASSERT_EQ(state().kind, Kind::pendingReview);
    EXPECT_FALSE(state().canDecide);
    EXPECT_EQ(state().pending->requestedBy, "user-1");

    // Its own request, even to a supervisor: no decision.
    signInAs("user-1", "supervisor");
    refresh();
    EXPECT_FALSE(state().canDecide);
    EXPECT_EQ(run(model->decide(id, true, "Revisado", std::nullopt)), cashMessage(Case::deniedDecision));

    // Another user with the supervisor role may decide. The rejection puts the shift back to open,
    // which the second request below depends on.
    signInAs("user-2", "supervisor");
    refresh();
    EXPECT_TRUE(state().canDecide);
    EXPECT_EQ(run(model->decide(id, false, "No cuadra", std::nullopt)), "");
    EXPECT_EQ(model->notice(), "Solicitud rechazada. El turno sigue abierto.");
    EXPECT_EQ(state().kind, Kind::open);

    // Asked again, without the session in the answer, then approved.
    signInAs("user-1", "cajero");
    // The model has to reach pendingReview even when the reply that asks for approval does not
    // carry the session.
    cash->approvalWithoutSession = true;
    refresh();
    EXPECT_EQ(run(model->close(id, 0, "Faltante", std::nullopt, std::nullopt)), "");
    EXPECT_EQ(state().kind, Kind::pendingReview);
    signInAs("user-2", "admin");
    refresh();
    EXPECT_EQ(run(model->decide(id, true, "Revisado",
                                ZeltoConnectedCashBankDeposit{5'000, "2026-03-02", "DEP-1", ""})),
              "");
    EXPECT_EQ(model->notice(),
              "Cierre autorizado y turno cerrado. Verifica el registro del depósito bancario en Quembino.");
    EXPECT_EQ(state().kind, Kind::closed);
    // One rejection and one approval. The attempt by the requester was refused and must not be
    // counted here.
    EXPECT_EQ(cash->applied["decision"], 2);
    EXPECT_FALSE(pending());
}

TEST_F(CashModelTest, RevisionsOfAClosedShift)
{
    const QString id = cash->openShift(10'000);
    refresh();
    EXPECT_EQ(run(model->close(id, 10'000, "", std::nullopt, std::nullopt)), "");
    signInAs("user-2", "supervisor");
    std::optional<ZeltoConnectedCashHistory> history;
    // Reads the day's history again into the shared variable. A revision is made against the
    // history passed to it, so the test calls this after each change that makes the earlier
    // reading stale.
    const auto read = [&] {
        return outcome([&]() -> QCoro::Task<> {
            auto reading = model->closedHistory("2026-03-02");
            history = co_await reading;
        }());
    };
    ASSERT_EQ(read(), "");
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->canRevise);
    EXPECT_TRUE(history->canReopen);
    EXPECT_EQ(history->events.size(), 2u);

    // The first amount, 9,000, becomes the shift's counted cash. The history object in hand still
    // describes the close of 10,000, so the next revision made with it is refused until it is read
    // again.
    EXPECT_EQ(run(model->reviseClose(*history, ZeltoConnectedCashRevision::adjust(9'000, 10'000), "Error de captura")), "");
    EXPECT_EQ(model->notice(), "Cierre ajustado.");
    EXPECT_EQ(*cash->session(id)->counted, 9'000);
    // The history shown is no longer the close.
    EXPECT_EQ(run(model->reviseClose(*history, ZeltoConnectedCashRevision::reopen(), "Reapertura")),
              cashMessage(Case::shiftChanged));
    ASSERT_EQ(read(), "");
    EXPECT_EQ(run(model->reviseClose(*history, ZeltoConnectedCashRevision::reopen(), "Reapertura")), "");
    EXPECT_EQ(state().kind, Kind::open);
    EXPECT_EQ(cash->applied["reopen"], 1);

    // The closer, a supervisor, may not revise their own close.
    signInAs("user-1", "supervisor");
    refresh();
    EXPECT_EQ(run(model->close(id, 10'000, "", std::nullopt, std::nullopt)), "");
    ASSERT_EQ(read(), "");
    // The flag in the history and the action have to agree: reviseClose refuses by itself and does
    // not rely on the caller having looked at canRevise.
    EXPECT_FALSE(history->canRevise);
    EXPECT_EQ(run(model->reviseClose(*history, ZeltoConnectedCashRevision::invalidate(), "Duplicado")),
              cashMessage(Case::shiftChanged));
}

TEST_F(CashModelTest, InputRefusalsSendNothing)
{
    const QString id = cash->openShift(10'000);
    refresh();
    // Leaves a notice on the model, so the loop can tell that a refusal keeps the earlier one. It
    // also raises the expected cash to 10,100, the count used by the row with an empty bank
    // deposit, which leaves that deposit as the fault.
    EXPECT_EQ(run(model->recordMovement(id, {Movement::Kind::deposit, 100, "", ""})), "");
    const QString kNote = "La nota admite hasta 500 caracteres.";
    // One unit over the limit of 500.
    const QString longNote(501, u'a');
    struct Row {
        const char* name;
        std::function<QCoro::Task<>()> action;
        QString message;
    };
    // Each row breaks one rule. A face value listed twice is refused even if one of its quantities
    // is zero, and one piece of 500 does not match a counted 100. Reasons are measured after
    // trimming, so " ok " and " ab " have two letters. The revision rows pass an empty history and
    // still expect the message about amounts and reason.
    const std::vector<Row> rows = {
        {"negative opening", [&] { return model->open(-1, ""); }, "Revisa el importe de efectivo."},
        {"opening over 10^12", [&] { return model->open(1'000'000'000'001, ""); }, "Revisa el importe de efectivo."},
        {"note of 501 units", [&] { return model->open(0, longNote); }, kNote},
        {"withdrawal reason of two letters", [&] { return model->recordMovement(id, {Movement::Kind::withdraw, 100, "ab", ""}); },
         "Revisa el importe, el motivo y la referencia."},
        {"untrimmed reference", [&] { return model->recordMovement(id, {Movement::Kind::deposit, 100, "", " R"}); },
         "Revisa el importe, el motivo y la referencia."},
        {"count of no rows", [&] { return model->saveDenominations(id, {}); }, "Revisa las denominaciones del conteo."},
        {"a coin of 25 cents", [&] { return model->saveDenominations(id, {{25, 1}}); }, "Revisa la denominación y su cantidad."},
        {"a face value twice", [&] { return model->saveDenominations(id, {{500, 1}, {500, 0}}); },
         "La denominación está duplicada."},
        {"close of a negative amount", [&] { return model->close(id, -1, "", std::nullopt, std::nullopt); },
         "Revisa el importe de efectivo."},
        {"count not the counted amount",
         [&] { return model->close(id, 100, "", std::vector<ZeltoCashDenomination>{{500, 1}}, std::nullopt); },
         "El conteo por denominaciones no coincide con el total."},
        {"deposit of no amount",
         [&] { return model->close(id, 10'100, "", std::nullopt, ZeltoConnectedCashBankDeposit{0, "2026-03-02", "", ""}); },
         "Revisa los datos del depósito bancario."},
        {"rejection with a deposit",
         [&] { return model->decide(id, false, "No cuadra", ZeltoConnectedCashBankDeposit{100, "2026-03-02", "", ""}); },
         cashMessage(Case::deniedDecision)},
        {"decision reason of two letters", [&] { return model->decide(id, true, " ok ", std::nullopt); },
         "Escribe el motivo de la decisión."},
        {"revision reason of two letters",
         [&] { return model->reviseClose({}, ZeltoConnectedCashRevision::reopen(), " ab "); }, "Revisa los importes y el motivo."},
        {"adjustment over 10^12",
         [&] { return model->reviseClose({}, ZeltoConnectedCashRevision::adjust(1'000'000'000'001, 0), "Motivo"); },
         "Revisa los importes y el motivo."},
    };
    for (const Row& row : rows) {
        // Equal traffic before and after shows that the input was refused without asking the
        // service anything.
        const int before = traffic();
        const auto notice = model->notice();
        EXPECT_EQ(run(row.action()), row.message) << row.name;
        EXPECT_EQ(traffic(), before) << row.name;
        EXPECT_FALSE(model->busy()) << row.name;
        EXPECT_EQ(model->notice(), notice) << row.name;
        EXPECT_FALSE(pending()) << row.name;
    }
}

TEST_F(CashModelTest, HowEachReplyLeavesTheWrite)
{
    const QString id = cash->openShift(10'000);
    const QString uncertain = cashMessage(Case::uncertain);
    struct Row {
        const char* name;
        FakeServiceCash::Script script;
        // Journal state afterwards: pending, or rejected.
        bool leftPending;
        QString message;
    };
    // Replies fall into two groups. A clear refusal such as 422, 403 or 409 with an error code
    // ends the entry as rejected and shows its reason. Anything that leaves open whether the write
    // was applied keeps it pending: server errors, 429, a redirect, an unreadable or mismatched
    // 200, a lost connection. A 409 counts as a refusal only with a code that fits: without a
    // body, or asking approval for a movement, it stays uncertain.
    const std::vector<Row> rows = {
        {"422 with a code", {Fault::statusWithBody, 422, "SOME_CODE"}, false,
         ZeltoConnectedError::status(422).description()},
        {"422 without body", {Fault::statusWithoutBody, 422, {}}, false, ZeltoConnectedError::status(422).description()},
        {"403", {Fault::statusWithoutBody, 403, {}}, false, ZeltoConnectedError::status(403).description()},
        {"404", {Fault::statusWithoutBody, 404, {}}, false, ZeltoConnectedError::status(404).description()},
        {"400", {Fault::statusWithoutBody, 400, {}}, false, ZeltoConnectedError::status(400).description()},
        {"409 with an error", {Fault::statusWithBody, 409, "CLOSE_REQUEST_PENDING"}, false,
         "Ya existe una solicitud de autorización para este cierre."},
        {"409 without body", {Fault::statusWithoutBody, 409, {}}, true, uncertain},
        {"409 asking approval", {Fault::statusWithBody, 409, "CLOSE_REQUIRES_APPROVAL"}, true, uncertain},
        {"500", {Fault::statusWithoutBody, 500, {}}, true, uncertain},
        {"502", {Fault::statusWithBody, 502, "BAD_GATEWAY"}, true, uncertain},
        {"429", {Fault::statusWithoutBody, 429, {}}, true, uncertain},
        {"302", {Fault::statusWithoutBody, 302, {}}, true, uncertain},
        {"200 not JSON", {Fault::malformed, 200, {}}, true, uncertain},
        {"200 of another record", {Fault::mismatching, 200, {}}, true, uncertain},
        {"dropped before it was applied", {Fault::dropBeforeApplying, 0, {}}, true, uncertain},
        {"applied, then dropped", {Fault::applyThenDrop, 0, {}}, true, uncertain},
    };
    int file = 0;
    for (const Row& row : rows) {
        // A pending entry left by one row would block the movement of the next, so each row gets
        // its own journal while the shift stays the same.
        journalFile = QStringLiteral("turnos-%1.sqlite3").arg(++file);
        refresh();
        cash->faults["movements"] = row.script;
        EXPECT_EQ(run(model->recordMovement(id, {Movement::Kind::deposit, 100, "", ""})), row.message) << row.name;
        // Read from the journal and not from the model, so that the entry on disk and the recovery
        // message are checked separately.
        const auto entry = journal().registerPending(owner());
        EXPECT_EQ(entry.has_value(), row.leftPending) << row.name;
        EXPECT_FALSE(model->busy()) << row.name;
        EXPECT_EQ(model->recoveryMessage().has_value(), row.leftPending) << row.name;
        // A write of unknown outcome also blocks the close, because the expected cash cannot be
        // relied on until it is settled.
        EXPECT_EQ(state().canClose, !row.leftPending) << row.name;
    }
}

TEST_F(CashModelTest, ASecondActionWhileOneRuns)
{
    const QString id = cash->openShift(10'000);
    refresh();
    // The fake keeps the reply back, so the first movement stays in flight for as long as the test
    // needs.
    cash->faults["movements"] = {Fault::held, 0, {}};
    // Starts the action without waiting for its end; calling first() later waits and returns its
    // failure text.
    auto first = begin(model->recordMovement(id, {Movement::Kind::deposit, 100, "", ""}));
    // The request must have reached the service before traffic is counted below, or its late
    // arrival would look like one sent by the second action.
    ASSERT_TRUE(service.waitForRequests("/api/mobile/pos/sessions/" + id + "/movements", 1));
    EXPECT_TRUE(model->busy());
    const int before = traffic();
    EXPECT_EQ(run(model->recordMovement(id, {Movement::Kind::deposit, 200, "", ""})), "Hay otra consulta de caja en curso.");
    // A refresh meanwhile changes nothing.
    EXPECT_EQ(run(model->refresh()), "");
    // Neither the refused movement nor the refresh sent a request while the first was running.
    EXPECT_EQ(traffic(), before);
    // Ends the held request without an answer. The movement had already been sent, so it is
    // reported as uncertain and its entry stays pending.
    service.dropConnections();
    EXPECT_EQ(first(), cashMessage(Case::uncertain));
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(pending());
}

TEST_F(CashModelTest, AnExtraordinaryWithdrawalNeedsASupervisor)
{
    const QString id = cash->openShift(500'000);
    // Set before the refresh so that the model knows the limit. The limit itself counts as
    // extraordinary: 100,000 is refused to this user, while 99,999 goes through.
    cash->extraordinaryCents = 100'000;
    refresh();
    EXPECT_EQ(run(model->recordMovement(id, {Movement::Kind::withdraw, 100'000, "Pago", ""})),
              "Un supervisor o administrador debe registrar este retiro extraordinario.");
    EXPECT_EQ(cash->applied["movements"], 0);
    EXPECT_FALSE(pending());
    EXPECT_EQ(run(model->recordMovement(id, {Movement::Kind::withdraw, 99'999, "Pago", ""})), "");
    signInAs("user-2", "supervisor");
    EXPECT_EQ(run(model->recordMovement(id, {Movement::Kind::withdraw, 100'000, "Pago", ""})), "");
    // The withdrawal of 99,999 and the supervisor's of 100,000; the refused one never reached the
    // service's count.
    EXPECT_EQ(cash->applied["movements"], 2);
}

}  // namespace

namespace {

TEST_F(CashModelTest, WhatAReloadShows)
{
    using Command = ZeltoConnectedCashJournalCommand;
    // Writes straight to the journal, as if an earlier action had been cut off. The claim is
    // dropped at once, which frees the lock and leaves the pending row, under the user given but
    // on the same register.
    const auto leavePending = [this](const QString& user) {
        ZeltoConnectedOwner writer = owner();
        writer.destination.userId = user;
        journal().claim(Command::open(100, ""), writer, QUuid::createUuid());
    };
    // Replaces the fake's own answer with a fixed body. The handler copies the body because it
    // runs after this lambda has returned.
    const auto answerCurrent = [this](QByteArray body) {
        operations.answer("GET", QStringLiteral("/api/mobile/pos/sessions/current"),
                          [body](const FakeService::Request&) { return FakeService::Reply::text(200, body); });
    };
    const QString own = "Hay una operación pendiente de comprobar en la auditoría de Quembino.";
    const QString others = "Hay una operación de caja de otro operador pendiente de comprobar en la auditoría de Quembino.";
    struct Row {
        const char* name;
        std::function<void()> setup;
        Kind kind;
        bool can;
        std::optional<QString> recovery;
        QString message = {};
    };
    // A pending write blocks opening and closing whoever made it; only the wording depends on
    // whether it is the user's own. A shift that names another register, or no branch, is treated
    // as an invalid response and not shown as open.
    const std::vector<Row> rows = {
        {"no shift", [] {}, Kind::noShift, true, std::nullopt},
        {"no shift, an own write pending", [&] { leavePending("user-1"); }, Kind::noShift, false, own},
        {"an open shift", [&] { cash->openShift(10'000); }, Kind::open, true, std::nullopt},
        {"an open shift, another's write pending",
         [&] {
             cash->openShift(10'000);
             leavePending("user-2");
         },
         Kind::open, false, others},
        {"a shift of another register",
         [&] {
             answerCurrent(R"({"data":{"documentId":"s-9","session_status":"open","opening_cash_cents":0,)"
                           R"("branch":{"documentId":"branch-1"},"register":{"documentId":"reg-2"}}})");
         },
         Kind::unavailable, false, std::nullopt, ZeltoConnectedCashError::invalidResponse().description()},
        {"a shift without its branch",
         [&] {
             answerCurrent(R"({"data":{"documentId":"s-9","session_status":"open","opening_cash_cents":0,)"
                           R"("register":{"documentId":"reg-1"}}})");
         },
         Kind::unavailable, false, std::nullopt, ZeltoConnectedCashError::invalidResponse().description()},
        {"expected cash beyond 10^12",
         [&] {
             // The opening alone sits exactly at 10^12; the sale of one cent brings the expected
             // cash to 1,000,000,000,001 and over the limit.
             cash->openShift(1'000'000'000'000);
             cash->cashSalesCents = 1;
         },
         Kind::unavailable, false, std::nullopt, ZeltoConnectedCashError::invalidResponse().description()},
    };
    int file = 0;
    for (const Row& row : rows) {
        journalFile = QStringLiteral("turnos-%1.sqlite3").arg(++file);
        cash->sessions.clear();
        cash->cashSalesCents = 0;
        // Earlier rows may have replaced this answer, so the fake's own reply is put back before
        // each setup runs.
        operations.answer("GET", QStringLiteral("/api/mobile/pos/sessions/current"),
                          [this](const FakeService::Request& request) { return cash->currentReply(request); });
        row.setup();
        refresh();
        EXPECT_EQ(state().kind, row.kind) << row.name;
        // In this table the flag stands for whichever action fits the state: opening without a
        // shift, closing with one.
        EXPECT_EQ(state().canOpen || state().canClose, row.can) << row.name;
        EXPECT_EQ(model->recoveryMessage(), row.recovery) << row.name;
        EXPECT_EQ(state().message, row.message) << row.name;
        if (row.kind == Kind::open) {
            ASSERT_TRUE(state().summary) << row.name;
            QStringList labels;
            for (const auto& shown : state().summary->rows)
                labels << shown.label;
            // The close ticket's rows: a card is never read as the customers' credit.
            EXPECT_EQ(labels, (QStringList{"Fondo inicial", "Ventas del turno", "Efectivo", "Tarjeta débito",
                                           "Tarjeta crédito", "Transferencia", "Crédito emitido",
                                           "Por cobrar (sin crédito)", "Descuentos", "Impuestos",
                                           "Abonos en efectivo", "Movimientos netos"}))
                << row.name;
        }
    }
}

TEST_F(CashModelTest, AReviewAtTheServiceAndWhoDecidesIt)
{
    const QString id = cash->openShift(10'000);
    // The review is written into the fake's session directly, so the state under test does not
    // depend on a close made through the model.
    FakeServiceCash::Session& shift = *cash->session(id);
    shift.approvalStatus = QStringLiteral("pending");
    shift.pendingClose = JsonValue(JsonValue::Object{{"counted_cash_cents", 0},
                                                     {"expected_cash_cents", 10'000},
                                                     {"requested_by_user_id", "user-1"}});
    struct Row {
        const char* user;
        const char* role;
        bool canDecide;
    };
    // The request came from user-1. A supervisor may not decide their own request but an admin
    // may, and another user still needs a role that allows it, so the last row is refused.
    const Row rows[] = {
        {"user-1", "cajero", false},
        {"user-1", "supervisor", false},
        {"user-1", "admin", true},
        {"user-2", "gerente", true},
        {"user-2", "cajera", false},
    };
    for (const Row& row : rows) {
        signInAs(row.user, row.role);
        refresh();
        ASSERT_EQ(state().kind, Kind::pendingReview) << row.user << row.role;
        EXPECT_EQ(state().canDecide, row.canDecide) << row.user << row.role;
        // Counted minus expected, 0 - 10,000, so a shortage is negative.
        EXPECT_EQ(state().pending->differenceCents, -10'000);
    }
}

TEST_F(CashModelTest, ChangedIsToldOnlyForAChange)
{
    cash->openShift(10'000);
    refresh();
    // Attached after the first refresh, so that the signals of loading the shift are not counted.
    QSignalSpy changes(model.get(), &Model::changed);
    refresh();
    // busy on and off, and the state assigned once more.
    EXPECT_EQ(changes.count(), 3);
    changes.clear();
    // Moves the expected cash from 10,000 to 10,100, so the next refresh brings figures that
    // differ from those shown.
    cash->cashSalesCents = 100;
    refresh();
    // …and the preview that moved.
    EXPECT_EQ(changes.count(), 4);
}

}  // namespace
