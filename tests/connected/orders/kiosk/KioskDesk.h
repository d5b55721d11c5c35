/*
 * Plays the service for kiosk orders, from listing and reading them to claiming them, with the
 * orders held as JSON that the test can inspect. Lists and single reads go through request, claims
 * go through claim and then apply, and the catalog comes from products. Both request and claim may
 * stop at one shared gate until release is called, which lets a test act while a call is under
 * way. A claim changes the stored order, so later reads and lists show it as claimed. The counters
 * and recorded bodies tell a test what was asked and what took effect.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "connected/orders/wire/KioskOrderSamples.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/FakeServiceCatalog.h"

// The service's side of kiosk orders in memory, for the reservation and the
// kiosk window: the orders, pages of 30, reads by folio or id, claims (the
// same claim id again is answered as before, another on a claimed order is
// 409), counted by content rather than by claim id, one fault for the next
// claim, and reads held until the test releases them.
struct KioskDesk {
    using Order = ZeltoConnectedKioskOrder;
    // notSent, dropBefore and serverError throw before the order is touched. dropAfter and
    // malformed spoil the answer once the claim is applied, so after dropBefore and dropAfter the
    // caller sees the same error and claimsApplied tells them apart.
    enum class Fault { none, dropBefore, dropAfter, conflict, serverError, malformed, notSent };

    static constexpr const char* kTwoLines =
        R"({"lines":[{"productDocumentId":"p-1","quantity":2},{"productDocumentId":"p-2","quantity":1}]})";

    std::vector<JsonValue> orders{KioskOrderSamples::order(kTwoLines)};
    std::vector<JsonValue> catalog = FakeServiceCatalog::cafeAndTea();
    Fault fault = Fault::none;
    std::vector<QByteArray> claimBodies;
    std::vector<QString> paths;
    int claimsApplied = 0;
    int reads = 0;
    int catalogLoads = 0;
    // A request it is true for waits until release().
    std::function<bool(const QString& path, const JsonValue& body)> hold;
    // Shared ownership means that a copy of the desk waits on the same timer as its source.
    std::shared_ptr<QTimer> gate = std::make_shared<QTimer>();

    KioskDesk() { gate->setSingleShot(true); }

    // Adds `count` more pending orders, "K-000002" onwards.
    void addOrders(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Numbering goes on from the orders already held: with the one initial order, the
            // first added is kiosk-2 with folio K-000002.
            const int n = static_cast<int>(orders.size()) + 1;
            JsonValue order = KioskOrderSamples::order(kTwoLines);
            order.set("documentId", QStringLiteral("kiosk-%1").arg(n).toStdString());
            order.set("folio", QStringLiteral("K-%1").arg(n, 6, 10, QLatin1Char('0')).toStdString());
            orders.push_back(order);
        }
    }
    // The zero timeout fires from the event loop, so waiting calls resume after release has
    // returned. They all wait on the same signal and go on together; a call held later needs
    // another release.
    void release() { gate->start(0); }

    // The pointer refers into the vector, so adding orders can invalidate it. The member must
    // exist in each order looked at, since its value is read without a check.
    JsonValue* find(const QString& key, const char* member)
    {
        for (auto& order : orders)
            if (order.find(member)->toQString() == key)
                return &order;
        return nullptr;
    }
    // The order must exist, because the search result is dereferenced directly.
    Order current(const QString& documentID = QStringLiteral("kiosk-1"))
    {
        return ZeltoConnectedJson::fromJson<Order>(*find(documentID, "documentId"));
    }

    // Path and body are taken by value because the coroutine may be suspended at the gate after
    // the caller's own strings are gone.
    QCoro::Task<QByteArray> request(QString path, QByteArray body)
    {
        paths.push_back(path);
        const JsonValue json = parseJson(body);
        if (hold && hold(path, json)) {
            auto opened = qCoro(gate.get(), &QTimer::timeout);
            co_await opened;
        }
        if (path.endsWith(QLatin1String("/list"))) {
            // A page that is not an exact integer counts as page 1. With 31 orders, page 1 holds
            // indexes 0 to 29 and page 2 starts at index 30 with one order; a page past the end is
            // empty.
            const int64_t page = json.find("page")->exactInteger().value_or(1);
            JsonValue::Array data;
            for (size_t i = static_cast<size_t>((page - 1) * 30); i < orders.size() && data.size() < 30; ++i)
                data.push_back(orders[i]);
            co_return writeJsonBytes(JsonValue(JsonValue::Object{
                {"data", JsonValue(data)},
                {"pagination", JsonValue(JsonValue::Object{{"page", page},
                                                           {"pageSize", 30},
                                                           {"total", static_cast<int64_t>(orders.size())}})}}));
        }
        // Counts single reads alone, and only once a held read has been let through.
        ++reads;
        const JsonValue* byFolio = json.find("folio");
        // A folio in the body wins over a document id. An unknown order is answered with null data
        // and not with an error.
        JsonValue* order = byFolio ? find(byFolio->toQString(), "folio") : find(json.find("documentId")->toQString(), "documentId");
        co_return order ? KioskOrderSamples::readReply(*order) : QByteArray(R"({"data":null})");
    }

    QByteArray apply(const QByteArray& body, const ZeltoConnectedOwner& owner)
    {
        const JsonValue handoff = parseJson(body);
        const QString claimID = handoff.find("claimId")->toQString();
        JsonValue& json = *find(handoff.find("documentId")->toQString(), "documentId");
        const Order now = ZeltoConnectedJson::fromJson<Order>(json);
        if (now.claim) {
            // Compared as UUID values, so upper or lower case letters in the id make no
            // difference.
            if (now.claim->claimId != QUuid::fromString(claimID))
                throw ZeltoConnectedError::status(409);
        } else {
            // Reached on the first claim of an order alone; a repeat of the same claim id skips
            // this and gets the stored order back, leaving the count at 1.
            ++claimsApplied;
            json.set("status", "claimed");
            json.set("claim", JsonValue(JsonValue::Object{{"claimId", claimID},
                                                           {"actorId", owner.destination.userId},
                                                           {"registerDocumentId", owner.destination.registerId}}));
        }
        return KioskOrderSamples::readReply(json);
    }

    QCoro::Task<QByteArray> claim(QByteArray body, ZeltoConnectedOwner owner)
    {
        claimBodies.push_back(body);
        if (hold && hold(QStringLiteral("/api/mobile/pos/kiosk/claim"), parseJson(body))) {
            auto opened = qCoro(gate.get(), &QTimer::timeout);
            co_await opened;
        }
        // Taken after the gate, so a fault set while the claim is held still hits it, and cleared
        // so that a retry goes through.
        const Fault now = std::exchange(fault, Fault::none);
        switch (now) {
        case Fault::notSent:
            throw ZeltoConnectedSaleError::notSent();
        case Fault::dropBefore:
            throw ZeltoConnectedError::unavailable();
        case Fault::serverError:
            throw ZeltoConnectedError::status(500);
        default:
            break;
        }
        const QByteArray reply = apply(body, owner);
        if (now == Fault::dropAfter)
            throw ZeltoConnectedError::unavailable();
        co_return now == Fault::malformed ? QByteArray(R"({"data":{}})") : reply;
    }

    QCoro::Task<std::vector<ZeltoConnectedProduct>> products()
    {
        ++catalogLoads;
        std::vector<ZeltoConnectedProduct> result;
        for (const auto& json : catalog)
            result.push_back(ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json));
        co_return result;
    }
};
