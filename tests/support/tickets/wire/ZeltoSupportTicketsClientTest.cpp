/*
 * Checks the support tickets client against scripted answers, without a network: which calls it
 * refuses before sending, how its requests are built, and which answers it turns into errors. Most
 * tests queue answers in a Script, take a client from it, run a call to its end and compare the
 * outcome and the requests kept. Answers are used up in the order they were queued, so that order
 * has to match the order of the calls. The form encoding is checked through static functions that
 * need no Script, and the last test sorts write errors into definite refusals and open results.
 */
#include <gtest/gtest.h>

#include <deque>

#include <QFile>
#include <QTemporaryDir>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"
#include "support/tickets/wire/ZeltoSupportTicketsClient.h"
#include "support/tickets/wire/ZeltoSupportWriteState.h"

namespace {

// The service as a list of answers given in turn; every request is kept.
struct Script {
    // Taken from the front, one for each request, whatever route the request names. A wrong route
    // is therefore noticed only by looking at `sent`.
    std::deque<ZeltoConnectedResponse> answers;
    std::vector<ZeltoSupportTicketsRequest> sent;

    // The client's handler keeps a pointer to this Script, so the Script must stay where it is and
    // outlive the client and the tasks started from it.
    ZeltoSupportTicketsClient client()
    {
        return ZeltoSupportTicketsClient([this](ZeltoSupportTicketsRequest request, ZeltoCancelToken) -> QCoro::Task<ZeltoConnectedResponse> {
            // Stored before an answer is looked up, so a request that finds the script empty still
            // counts as sent.
            sent.push_back(std::move(request));
            // With no answer left the request fails as if the service were out of reach; reading
            // the front of an empty deque would be undefined.
            if (answers.empty())
                throw ZeltoConnectedError::unavailable();
            // `auto` takes a copy here. A reference to the front would dangle after pop_front.
            auto answer = answers.front();
            answers.pop_front();
            co_return answer;
        });
    }
    // The braces fill the response in member order, body before status, the reverse of the
    // parameters.
    void answer(int status, const QByteArray& body) { answers.push_back({body, status}); }
};

// Runs the task to its end and reduces it to text, so success and failure fit one table column:
// "ok", or the description of the error thrown. The task's value is dropped. An exception of
// another type passes through and fails the test.
template <class T>
QString outcome(QCoro::Task<T> task)
{
    try {
        ConnectedTest::await(std::move(task));
    } catch (const ZeltoConnectedError& error) {
        return error.description();
    } catch (const ZeltoError& error) {
        return error.description();
    }
    return "ok";
}

// Builds the JSON of one ticket. The arguments go in unescaped, so they must not hold quotes or
// backslashes.
QByteArray ticket(const QString& id, const QString& title = "Caja", const QString& clientID = "")
{
    QByteArray json = R"({"documentId":")" + id.toUtf8() + R"(","code":"SOP-1","title":")" + title.toUtf8()
        + R"(","status":"open","userPriority":"medium","createdAt":"a","updatedAt":"b")";
    // Without a client id the whole metadata object is left out, which is how the tests get a
    // ticket that cannot be tied to a draft.
    if (!clientID.isEmpty())
        json += R"(,"metadata":{"zeltoClientRequestId":")" + clientID.toUtf8() + R"("})";
    return json + "}";
}

// The tests compare the full text of the error, so a change of wording in the client has to be
// repeated in these constants.
const QString kUnverified = "Quembino devolvió una respuesta que Zelto no pudo verificar.";
const QString kScope = "Quembino no confirmó la empresa y la sucursal seleccionadas.";
const QString kStatus = "Quembino no pudo completar la consulta.";

}  // namespace

// The script holds no answers, so a call that got past its check would leave a request in `sent`
// and fail the last expectation.
TEST(ZeltoSupportTicketsClientTest, RequestsAreRefusedBeforeSendingWhenTheirLimitsBreak)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(const ZeltoSupportTicketsClient&)> call;
        QString refused;
    };
    // Wraps a task of whatever result type in one without a result, so calls returning different
    // things fit the same `call` signature. An error inside the wrapped task still comes out of
    // the wrapper.
    auto drop = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    // Most limits are met one step too far: 121 where 120 is the most, 5,001 where 5,000 is, and
    // 2^53 where 2^53 - 1 is. The next test sends the 120s and 2^53 - 1 successfully, so the two
    // tests together pin both sides of those limits.
    const Case cases[] = {
        {"a search of 121 units", [&](const auto& c) { return drop(c.tickets(QString(121, 'a'), std::nullopt)); },
         "Reduce la búsqueda a 120 caracteres."},
        {"an id with a slash", [&](const auto& c) { return drop(c.ticket("t/1")); }, kScope},
        {"an empty id", [&](const auto& c) { return drop(c.ticket("")); }, kScope},
        {"an id of 121 bytes", [&](const auto& c) { return drop(c.ticket(QString(121, 'a'))); }, kScope},
        {"an id with a non-ASCII letter", [&](const auto& c) { return drop(c.ticket(QString::fromUtf8("t\u00e9"))); }, kScope},
        {"a status change to in progress",
         [&](const auto& c) { return c.setStatus(ZeltoSupportStatus::in_progress, "t-1"); }, kUnverified},
        {"a reply of blanks without files",
         [&](const auto& c) { return c.reply(" \n ", {}, "0b0c5d0e-1f2a-4b3c-8d4e-5f6a7b8c9d0e", "t-1"); },
         "Escribe un mensaje de hasta 5,000 caracteres o adjunta un archivo."},
        {"a reply of 5,001 units",
         [&](const auto& c) { return c.reply(QString(5001, 'a'), {}, "0b0c5d0e-1f2a-4b3c-8d4e-5f6a7b8c9d0e", "t-1"); },
         "Escribe un mensaje de hasta 5,000 caracteres o adjunta un archivo."},
        {"a reply whose id is no UUID", [&](const auto& c) { return c.reply("Hola", {}, "reply-1", "t-1"); },
         "Escribe un mensaje de hasta 5,000 caracteres o adjunta un archivo."},
        {"the removal of upload 0", [&](const auto& c) { return c.remove({0, "a.pdf"}); }, kUnverified},
        {"the removal of upload 2^53", [&](const auto& c) { return c.remove({9'007'199'254'740'992, "a.pdf"}); },
         kUnverified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        // The temporary client lives until the end of this full expression. The task is awaited
        // inside outcome(), so the client is still there while the task runs.
        EXPECT_EQ(outcome(c.call(script.client())), c.refused);
        EXPECT_TRUE(script.sent.empty());
    }
}

TEST(ZeltoSupportTicketsClientTest, RoutesCarryTheirMethodPathQueryAndBody)
{
    Script script;
    const auto client = script.client();
    // One answer for each of the six calls below, in the same order. Swapping two calls would hand
    // them each other's answer and fail their checks.
    script.answer(200, R"({"tickets":[]})");
    script.answer(200, R"({"tickets":[]})");
    script.answer(200, "{\"ticket\":" + ticket(QString(120, 'a')) + "}");
    script.answer(200, R"({"updated":true})");
    script.answer(200, R"({"messageCreated":true})");
    script.answer(200, R"({"deleted":true})");
    EXPECT_EQ(outcome(client.tickets("", std::nullopt)), "ok");
    EXPECT_EQ(outcome(client.tickets(QString(120, 'b'), ZeltoSupportStatus::waiting_customer)), "ok");
    EXPECT_EQ(outcome(client.ticket(QString(120, 'a'))), "ok");
    EXPECT_EQ(outcome(client.setStatus(ZeltoSupportStatus::resolved, "t-1")), "ok");
    // A blank text is accepted here because a file comes with it; the same kind of text without
    // files is refused in the test above. The upper-case UUID is valid too and must reach the
    // service unchanged.
    EXPECT_EQ(outcome(client.reply(" \n", {{4, "a.pdf"}}, "0B0C5D0E-1F2A-4B3C-8D4E-5F6A7B8C9D0E", "t-1")), "ok");
    // 2^53 - 1, the largest id accepted. Above it a JSON reader that keeps numbers as doubles can
    // no longer tell neighbouring integers apart.
    EXPECT_EQ(outcome(client.remove({9'007'199'254'740'991, "a.pdf"})), "ok");
    // An assertion rather than an expectation, because the lines below index up to sent[5].
    ASSERT_EQ(script.sent.size(), 6u);
    // Both parameters are sent even when the user set neither: an empty search stays as an empty
    // `q`, and no status becomes "all".
    const ZeltoConnectedQuery all{{"q", QString("")}, {"status", QString("all")}};
    EXPECT_EQ(script.sent[0].query, all);
    EXPECT_EQ(script.sent[0].method, "GET");
    EXPECT_EQ(script.sent[1].query.at(1).second, QString("waiting_customer"));
    EXPECT_EQ(script.sent[2].path, "/api/support/tickets/" + QString(120, 'a'));
    EXPECT_EQ(script.sent[3].method, "PATCH");
    EXPECT_EQ(script.sent[3].body, QByteArray(R"({"status":"resolved"})"));
    EXPECT_EQ(script.sent[4].path, "/api/support/tickets/t-1/message");
    // The blank text has been trimmed to an empty body, and the attachment travels as its id
    // alone, without the file name.
    EXPECT_EQ(script.sent[4].body,
              QByteArray(R"({"body":"","attachmentIds":[4],"clientId":"0B0C5D0E-1F2A-4B3C-8D4E-5F6A7B8C9D0E"})"));
    EXPECT_EQ(script.sent[5].method, "DELETE");
    EXPECT_EQ(script.sent[5].path, "/api/support/upload/9007199254740991");
}

TEST(ZeltoSupportTicketsClientTest, RepliesAreVerifiedBeforeTheyAreHandedOn)
{
    // One draft serves all the creation rows, so its client id is the one an answer has to echo.
    ZeltoSupportTicketDraft draft;
    draft.title = "Caja";
    draft.description = "No abre";
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::function<QCoro::Task<void>(const ZeltoSupportTicketsClient&)> call;
        QString outcome;
    };
    // Needed again because tickets, overview, ticket and create return values, while reply and
    // remove fit the table as they are.
    auto drop = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    auto list = [&](const auto& c) { return drop(c.tickets("", std::nullopt)); };
    auto overview = [&](const auto& c) { return drop(c.overview()); };
    auto one = [&](const auto& c) { return drop(c.ticket("t-1")); };
    auto create = [&](const auto& c) { return drop(c.create(draft, {})); };
    // Valid counters for the overview row; the negative row spells out its own set so that just
    // one number is wrong.
    const QByteArray counters = R"("counters":{"open":0,"waitingCustomer":1,"resolvedRecent":2})";
    // An HTTP success is not enough. The body must have the expected shape at its top level, ids
    // must be valid and distinct, a single ticket must be the one asked for, and a write must
    // confirm itself. For a creation the title "Caja" matching is no proof: without metadata, or
    // with another draft's client id, it is refused. The 302 row carries a body that would pass
    // with status 200, so there the status alone decides.
    const Case cases[] = {
        {"two tickets of one id", 200, "{\"tickets\":[" + ticket("t-1") + "," + ticket("t-1") + "]}", list, kUnverified},
        {"a ticket id with a space", 200, "{\"tickets\":[" + ticket("t 1") + "]}", list, kScope},
        {"a list of two", 200, "{\"tickets\":[" + ticket("t-1") + "," + ticket("t-2") + "]}", list, "ok"},
        {"a data envelope", 200, "{\"data\":{\"tickets\":[]}}", list, kUnverified},
        {"a 302", 302, "{\"tickets\":[]}", list, kStatus},
        {"a 500", 500, "{}", list, kStatus},
        {"a 429", 429, "{}", list, "Quembino pidió esperar antes de volver a intentar."},
        {"an overview", 200, "{" + counters + ",\"recentTickets\":[]}", overview, "ok"},
        {"a negative counter", 200,
         R"({"counters":{"open":-1,"waitingCustomer":0,"resolvedRecent":0},"recentTickets":[]})", overview, kUnverified},
        {"another ticket than asked", 200, "{\"ticket\":" + ticket("t-2") + "}", one, kUnverified},
        {"the ticket asked", 200, "{\"ticket\":" + ticket("t-1") + "}", one, "ok"},
        {"a creation without metadata", 201, "{\"ticket\":" + ticket("t-1") + "}", create, kUnverified},
        {"a creation of another draft", 201, "{\"ticket\":" + ticket("t-1", "Caja", ZeltoSupportTicketDraft().clientID) + "}",
         create, kUnverified},
        {"a creation echoing the draft", 201, "{\"ticket\":" + ticket("t-1", "Caja", draft.clientID) + "}", create, "ok"},
        {"a reply not created", 200, R"({"messageCreated":false})",
         [](const auto& c) { return c.reply("Hola", {}, "0b0c5d0e-1f2a-4b3c-8d4e-5f6a7b8c9d0e", "t-1"); }, kUnverified},
        {"a removal not done", 200, R"({"deleted":false})", [](const auto& c) { return c.remove({5, "a"}); }, kUnverified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.answer(c.status, c.body);
        EXPECT_EQ(outcome(c.call(script.client())), c.outcome);
    }
}

TEST(ZeltoSupportTicketsClientTest, ALostCreationIsFoundOnlyByItsClientIDAmongTicketsOfItsWholeTitle)
{
    ZeltoSupportTicketDraft draft;
    // The four escaped bytes are one character of two UTF-16 units, so the title has 118 + 2 + 1 =
    // 121 units, one more than a search may have. The service can thus be asked only for a
    // beginning of it.
    const QString title = QString(118, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b";
    // The blanks around the title must not count: the listed titles below lack them and still have
    // to match.
    draft.title = "  " + title + " ";
    // A new draft brings a client id of its own, which stands for somebody else's ticket with the
    // same title.
    const QString other = ZeltoSupportTicketDraft().clientID;
    struct Case {
        const char* name;
        QByteArray list;
        // Answers to the reads of single tickets that follow the list, as status and body.
        std::vector<std::pair<int, QByteArray>> reads;
        QString found;  // document id, "none" or the failure
    };
    // The listed tickets carry no metadata, so a match on the whole title only makes a ticket a
    // candidate, and the client id is learnt by reading it. In the third row t-1 is read first and
    // has the other id, so the search goes on to t-2. In the last row the first read fails, and
    // t-2 is not read.
    const Case cases[] = {
        {"nothing listed", R"({"tickets":[]})", {}, "none"},
        {"a title that only begins the same",
         "{\"tickets\":[" + ticket("t-1", QString(118, 'a')) + "]}", {}, "none"},
        {"two of the title, the second one ours",
         "{\"tickets\":[" + ticket("t-1", title) + "," + ticket("t-2", title) + "]}",
         {{200, "{\"ticket\":" + ticket("t-1", title, other) + "}"}, {200, "{\"ticket\":" + ticket("t-2", title, draft.clientID) + "}"}},
         "t-2"},
        {"a failed read ends the search",
         "{\"tickets\":[" + ticket("t-1", title) + "," + ticket("t-2", title) + "]}",
         {{500, "{}"}},
         kStatus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.answer(200, c.list);
        for (const auto& [status, body] : c.reads)
            script.answer(status, body);
        QString found;
        try {
            const auto result = ConnectedTest::await(script.client().findCreation(draft));
            // An empty result means the search ran to its end without a match. A failed read must
            // not look like that, so it is caught below and kept as its own text.
            found = result ? result->documentId : "none";
        } catch (const ZeltoConnectedError& error) {
            found = error.description();
        }
        EXPECT_EQ(found, c.found);
        ASSERT_FALSE(script.sent.empty());
        // 118 letters and the first half of the emoji: 119 units, the half made U+FFFD.
        EXPECT_EQ(script.sent[0].query.at(0).second, QString(118, 'a') + QChar(0xFFFD));
        EXPECT_EQ(script.sent[0].query.at(1).second, QString("all"));
        // One request for the list and one for each candidate read, which gives 1, 1, 3 and 2 for
        // the four rows. A read of the ticket with the shorter title would make the second row 2.
        EXPECT_EQ(script.sent.size(), 1 + c.reads.size());
    }
}

TEST(ZeltoSupportTicketsClientTest, TheUploadIsOneFormPartOfExactBytes)
{
    // The content ends in a line break on purpose. The body must hold that break and then another,
    // since in a multipart body the break before the closing boundary belongs to the boundary and
    // not to the file.
    const auto upload = ZeltoSupportTicketsClient::upload("%PDF-1\r\n", "recibo.pdf", "ZeltoSupport-B");
    EXPECT_EQ(upload.body, QByteArray("--ZeltoSupport-B\r\n"
                                      "Content-Disposition: form-data; name=\"files\"; filename=\"recibo.pdf\"\r\n"
                                      "Content-Type: application/pdf\r\n"
                                      "\r\n"
                                      "%PDF-1\r\n"
                                      "\r\n--ZeltoSupport-B--\r\n"));
    EXPECT_EQ(upload.contentType, "multipart/form-data; boundary=ZeltoSupport-B");
    struct Case {
        QString name;
        QString form;
    };
    // The name stands inside a quoted header value, where a quote would end the value and a line
    // break would start a new header line. Such characters are dropped, not replaced: the second
    // row loses its break, colon and slash but keeps its space. Accented letters stay, also when
    // written with a combining mark. If nothing is left the name becomes "adjunto", and 150 units
    // are cut to 140.
    const Case cases[] = {
        {"a\"b\".png", "ab.png"},
        {"nota\r\nContent-Type: text/html.txt", "notaContent-Type texthtml.txt"},
        {"a;b=c.pdf", "abc.pdf"},
        {QString::fromUtf8("Año_nuevo-1 é\u0301.jpg"), QString::fromUtf8("Año_nuevo-1 é\u0301.jpg")},
        {"\";;\"", "adjunto"},
        {QString(150, 'x'), QString(140, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ZeltoSupportTicketsClient::formFileName(c.name), c.form);
    }
    // A name without an extension still gets a content type, the general one for bytes.
    EXPECT_TRUE(ZeltoSupportTicketsClient::upload("x", "sin-extension", "B").body.contains("Content-Type: application/octet-stream\r\n"));
}

TEST(ZeltoSupportTicketsClientTest, UploadRepliesNeedExactlyOneAssetOfAValidID)
{
    QTemporaryDir folder;
    // The quote in the file name makes the local name and the name in the form differ, so the
    // checks below can tell which one is used where.
    const QString path = folder.path() + "/a\"b.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hola");
    // Closing writes out what QFile still buffers; attach() has to find the four bytes on disk.
    file.close();
    struct Case {
        const char* name;
        QByteArray reply;
        QString outcome;
    };
    // The reply must be an array holding a single asset whose id lies between 1 and 2^53 - 1. A
    // bare object is refused even though its fields are good.
    const Case cases[] = {
        {"an empty list", "[]", kUnverified},
        {"two assets", R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])", kUnverified},
        {"id 0", R"([{"id":0,"name":"a"}])", kUnverified},
        {"id 2^53", R"([{"id":9007199254740992,"name":"a"}])", kUnverified},
        {"an object", R"({"id":1,"name":"a"})", kUnverified},
        {"one asset", R"([{"id":9007199254740991,"name":"otro"}])", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.answer(200, c.reply);
        QString result;
        try {
            const auto attachment = ConnectedTest::await(script.client().attach(QUrl::fromLocalFile(path)));
            // The id comes from the service but the name from the local file, quote included: the
            // service's "otro" is ignored.
            EXPECT_EQ(attachment, (ZeltoSupportAttachment{9'007'199'254'740'991, "a\"b.txt"}));
            result = "ok";
        } catch (const ZeltoConnectedError& error) {
            result = error.description();
        }
        EXPECT_EQ(result, c.outcome);
        // Refused replies also count one request, since the file has been sent by the time the
        // reply is judged.
        ASSERT_EQ(script.sent.size(), 1u);
        EXPECT_TRUE(script.sent[0].body->contains("filename=\"ab.txt\"\r\nContent-Type: text/plain\r\n\r\nhola\r\n"));
        // The rest of the boundary is left open; only its fixed beginning is checked.
        EXPECT_TRUE(script.sent[0].contentType.startsWith("multipart/form-data; boundary=ZeltoSupport-"));
    }
}

TEST(ZeltoSupportWriteStateTest, OnlyARefusalThatProvesNothingTookEffectIsDefinite)
{
    // An exception_ptr lets connected errors, local errors and a cancellation stand in one table,
    // each with its own type.
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool definite;
    };
    // The status class does not settle it: 408 and 429 are 4xx like 422, yet leave the write open.
    // An unreadable answer is open as well, because the service may have applied the write before
    // answering. A lost connection becomes definite only once it is marked as having sent nothing.
    const Case cases[] = {
        {"400", std::make_exception_ptr(ZeltoConnectedError::status(400)), true},
        {"404", std::make_exception_ptr(ZeltoConnectedError::status(404)), true},
        {"409", std::make_exception_ptr(ZeltoConnectedError::status(409)), true},
        {"422", std::make_exception_ptr(ZeltoConnectedError::status(422)), true},
        {"a local refusal", std::make_exception_ptr(ZeltoError::invalid("x")), true},
        {"a storage failure", std::make_exception_ptr(ZeltoError::storage("x")), true},
        {"nothing sent", std::make_exception_ptr(ZeltoConnectedError::unavailable().markedNothingSent()), true},
        {"408", std::make_exception_ptr(ZeltoConnectedError::status(408)), false},
        {"429", std::make_exception_ptr(ZeltoConnectedError::status(429)), false},
        {"500", std::make_exception_ptr(ZeltoConnectedError::status(500)), false},
        {"302", std::make_exception_ptr(ZeltoConnectedError::status(302)), false},
        {"invalidResponse", std::make_exception_ptr(ZeltoConnectedError::invalidResponse()), false},
        {"invalidScope", std::make_exception_ptr(ZeltoConnectedError::invalidScope()), false},
        {"a lost connection", std::make_exception_ptr(ZeltoConnectedError::unavailable()), false},
        {"cancellation", std::make_exception_ptr(ZeltoCancelled()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoSupportWriteState::definiteRejection(c.error), c.definite);
    }
}
