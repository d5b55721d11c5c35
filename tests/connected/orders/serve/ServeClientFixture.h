/*
 * Wires a serve client to tables held by the fixture, so its coroutines can be awaited in a test.
 * Requests, catalog loads and quotes read the one `floor` when they run, so a change to the floor
 * also reaches clients already made.
 */
#pragma once

#include <gtest/gtest.h>

#include "connected/orders/serve/ZeltoConnectedServeClient.h"
#include "connected/session/ConnectedTestSupport.h"
#include "ServeSamples.h"
#include "support/FakeServiceTables.h"

// A client over the table floor, its requests answered in place; what the
// floor got is in its `calls` and `bodies`.
class ServeClientTest : public ::testing::Test {
protected:
    // Taking the bytes by value keeps them in the coroutine frame, whatever becomes of the
    // caller's buffer.
    static QCoro::Task<QByteArray> ready(QByteArray bytes) { co_return bytes; }
    static QCoro::Task<std::vector<ZeltoConnectedProduct>> listed(std::vector<ZeltoConnectedProduct> products)
    {
        co_return products;
    }

    std::vector<ZeltoConnectedProduct> products() const { return ServeSamples::catalogOf(floor); }

    // The callbacks capture the fixture, so a client must not outlive it. Without `local`, the
    // catalog and quote callbacks stay unset.
    ZeltoConnectedServeClient client(bool local = true)
    {
        ZeltoConnectedServeClient made;
        made.scope = {"tenant-1", "tenant-doc-1", "branch-1", QStringLiteral("reg-1")};
        made.request = [this](QString path, QByteArray body) {
            const auto [status, reply] = floor.answer(path, parseJson(body));
            if (status != 200)
                throw ZeltoConnectedError::status(status);
            return ready(writeJsonBytes(reply));
        };
        if (local) {
            made.loadProducts = [this] { return listed(products()); };
            made.quoteServe = [this](QByteArray body) {
                return ready(writeJsonBytes(floor.answer("/api/mobile/tax/quote", parseJson(body)).second));
            };
        }
        return made;
    }

    ZeltoServeAccount account(const QString& id)
    {
        return ConnectedTest::await(client().accounts(id)).accounts.at(0);
    }

    FakeServiceTables floor;
};
