#pragma once

#include <QByteArray>

#include "connected/sale/wire/ZeltoConnectedDocument.h"

class ZeltoConnectedDocumentCheck;

// The program's admission of a PDF from the service
// (ZeltoConnectedDocument::received) run to its end on a nested event loop,
// for the document target: the coroutines live in this file, which Clang 14
// builds only without the fuzzer's instrumentation. Rethrows what the
// admission threw.
ZeltoConnectedDocument receivedDocument(QByteArray pdf, ZeltoConnectedDocumentCheck& check);
