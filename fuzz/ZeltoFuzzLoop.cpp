/*
 * Lets plain functions call coroutines: each entry point hands its task to finished, which starts
 * drive and blocks until the Outcome is filled. Outcome and loop are locals of finished, reached
 * by pointer, so it must not return before drive is done.
 */
#include "ZeltoFuzzLoop.h"

#include <exception>
#include <optional>

#include <QEventLoop>

#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/quotes/ZeltoConnectedQuoteJournal.h"

namespace {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
};

template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, Outcome<T>* outcome, QEventLoop* loop)
{
    try {
        outcome->value.emplace(co_await task);
    } catch (...) {
        // Kept here because nobody awaits drive's own task, so an exception left in it would never
        // reach the caller.
        outcome->failure = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}

// `task` run to its end on a nested event loop; rethrows what it threw.
template <class T>
T finished(QCoro::Task<T> task)
{
    QEventLoop loop;
    Outcome<T> outcome;
    drive(std::move(task), &outcome, &loop);
    // Skipped when the task ended without suspending: a quit before exec is lost, and the loop
    // would never end.
    if (!outcome.done)
        loop.exec();
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    // Without a failure the value is set, even for pendingQuote, where a null result is an engaged
    // optional holding an empty one.
    return std::move(*outcome.value);
}

class OpensEverything final : public ZeltoConnectedDocumentCheck {
public:
    QCoro::Task<bool> opens(QByteArray, ZeltoCancelToken) override { co_return true; }
};

}  // namespace

ZeltoConnectedDocument receivedDocument(QByteArray pdf, ZeltoConnectedDocumentCheck& check)
{
    return finished(ZeltoConnectedDocument::received(std::move(pdf), QStringLiteral("remision.pdf"),
                                                     QStringLiteral("Remisión"), check));
}

ZeltoConnectedDocument documentInReply(const QByteArray& reply)
{
    OpensEverything check;
    return finished(ZeltoConnectedOrderRequests::documentFromReply(reply, check));
}

std::optional<ZeltoConnectedQuoteCreation> pendingQuote(const ZeltoConnectedQuoteJournal& journal,
                                                        const ZeltoConnectedOwner& owner)
{
    return finished(journal.pending(owner));
}
