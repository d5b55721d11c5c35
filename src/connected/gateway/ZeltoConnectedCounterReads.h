#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedAccount.h"

// Reads that post a JSON body naming the register that asks: the table
// service counter and its tax quote, and through registerCounterRead the
// kiosk reads. Each returns the bytes of a 2xx reply for its caller to
// decode.
namespace ZeltoConnectedCounterReads {

constexpr qsizetype kLargestBody = 2'000'000;
constexpr qsizetype kLargestQuoteBody = 1'048'576;

// Posts `body` to `path` for the operator of `scope`. Throws the operator
// lookup's failure; invalidScope (nothing sent) unless the body is 1 byte to
// 2,000,000 bytes of a JSON object whose "registerDocumentId" is the
// operator's register; status(code) outside 2xx; scopeChanged when the
// revision or the operator changed meanwhile.
QCoro::Task<QByteArray> registerCounterRead(ZeltoConnectedAccount& account, QString path, QByteArray body,
                                            ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

// The table accounts, pre-check preparation and amount preview:
// registerCounterRead on exactly one of those three paths, invalidScope on
// any other.
QCoro::Task<QByteArray> serveCounterRead(ZeltoConnectedAccount& account, QString path, QByteArray body,
                                         ZeltoConnectedScope scope, ZeltoCancelToken cancel = {});

// The tax quote of a table-service portion, its body checked against the
// quote request's shape ("lines", "serveHandoff", optional "customer") and
// posted unchanged as a read; the selling owner must hold before and after.
QCoro::Task<QByteArray> serveCounterQuote(ZeltoConnectedAccount& account, QByteArray body, ZeltoConnectedScope scope,
                                          ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedCounterReads
