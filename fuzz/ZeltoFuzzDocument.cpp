/*
 * Bridges a coroutine to a plain call: drive awaits the admission, leaves its document or
 * exception in an Outcome on the caller's stack and quits the loop that receivedDocument waits in.
 */
#include "ZeltoFuzzDocument.h"

#include <exception>
#include <optional>

#include <QEventLoop>

namespace {

struct Outcome {
    std::optional<ZeltoConnectedDocument> document;
    std::exception_ptr failure;
    bool done = false;
};

QCoro::Task<> drive(QCoro::Task<ZeltoConnectedDocument> admission, Outcome* outcome, QEventLoop* loop)
{
    try {
        outcome->document.emplace(co_await admission);
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

}  // namespace

ZeltoConnectedDocument receivedDocument(QByteArray pdf, ZeltoConnectedDocumentCheck& check)
{
    QEventLoop loop;
    Outcome outcome;
    drive(ZeltoConnectedDocument::received(std::move(pdf), QStringLiteral("remision.pdf"), QStringLiteral("Remisión"),
                                           check),
          &outcome, &loop);
    // An admission that never suspends has finished by now; its quit came before exec, which would
    // then wait forever.
    if (!outcome.done)
        loop.exec();
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return std::move(*outcome.document);
}
