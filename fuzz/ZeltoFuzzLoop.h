#pragma once

#include <optional>

#include <QByteArray>

#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheck.h"

class ZeltoConnectedQuoteJournal;
struct ZeltoConnectedOwner;
struct ZeltoConnectedQuoteCreation;

// What the targets run of the program's coroutines, each to its end on a
// nested event loop: the coroutines live in ZeltoFuzzLoop.cpp, which Clang 14
// builds only without the fuzzer's instrumentation. Each rethrows what the
// program's call threw.

// The program's admission of a PDF from the service
// (ZeltoConnectedDocument::received).
ZeltoConnectedDocument receivedDocument(QByteArray pdf, ZeltoConnectedDocumentCheck& check);

// The document a service reply carries
// (ZeltoConnectedOrderRequests::documentFromReply), read by a check that
// opens every PDF: what is fuzzed is the reply around the document and the
// names it gives.
ZeltoConnectedDocument documentInReply(const QByteArray& reply);

// The quote journal's pending entry of `owner`, read from its file.
std::optional<ZeltoConnectedQuoteCreation> pendingQuote(const ZeltoConnectedQuoteJournal& journal,
                                                        const ZeltoConnectedOwner& owner);
