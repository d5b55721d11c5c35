#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"

// The service operations of a Quembino account behind a FakeService: one
// route per operation of the connected account, each answering the reply
// form the service gives. Before a route answers, the request must have the
// common frame (device headers, a request id, the current bearer token
// (else 401), company and branch) and its route's exact form: "Content-Type"
// only with a body, "Idempotency-Key" only on reads, "X-POS-Branch" only on
// invoicing, and the body the route takes. A broken form gets 400 and its
// reason in `refusals`, so a wrong request fails the test that sent it.
class FakeServiceOperations {
public:
    using Handler = FakeService::Handler;

    FakeServiceOperations(FakeService& service, FakeServiceAccount& account);

    // What (method, path) answers once its request passed the checks, in
    // place of the route's own answer; also opens a path no route knows.
    void answer(const QByteArray& method, const QString& path, FakeService::Reply reply);
    void answer(const QByteArray& method, const QString& path, Handler handler);
    // The answer set for exactly (method, path), to be wrapped by a later
    // one; none when there is none.
    Handler answerOf(const QByteArray& method, const QString& path) const;
    // Every path under `prefix` that has no answer of its own, oldest
    // registration first.
    void answerUnder(const QByteArray& method, const QString& prefix, Handler handler);
    // Back to every route's own answer, no refusals.
    void reset();

    // Why requests were refused with 400, oldest first.
    QStringList refusals;
    // Requests that passed their route's checks but met no answer of their
    // own, only the route's stand-in ({"data":{}}, [] or null), as "GET
    // /path", oldest first.
    QStringList generics;

    // A one-page PDF that opens.
    static QByteArray samplePDF();
    // The document reply {"base64", "fileName", "title"} of samplePDF().
    static JsonValue documentReply(const QString& fileName = QStringLiteral("remision.pdf"));

private:
    struct Route;
    FakeService::Reply handle(const FakeService::Request& request);
    FakeService::Reply refuse(const FakeService::Request& request, const QString& reason);

    FakeService& m_service;
    FakeServiceAccount& m_account;
    std::map<std::pair<QByteArray, QString>, Handler> m_answers;
    std::vector<std::pair<std::pair<QByteArray, QString>, Handler>> m_answersUnder;
};
