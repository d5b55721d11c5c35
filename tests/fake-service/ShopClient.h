/*
 * Sends HTTP requests to a fake shop service held in the test's own process and hands each reply
 * back as a plain status and body, so a test reads as a series of calls. The short calls funnel
 * into one sender, which builds the address and headers, then runs the event loop until the reply
 * ends or 30 seconds pass. That needs a Qt application object, and the shop must outlive its
 * clients, which hold it by reference. A small builder fills the options a shop is made from.
 */
#pragma once

#include <utility>

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include "platform/ZeltoClock.h"
#include "support/FakeServiceShop.h"

using Scenario = FakeServiceShop::Scenario;
using Query = QList<std::pair<QString, QString>>;

// A status of 0 means no HTTP status arrived, as after a failed connection or a timeout.
struct Answer {
    int status = 0;
    QByteArray body;
};

// Requests as the program's account sends them: its common headers, its
// token (Ana's session unless another is given), the company and branch.
class Client {
public:
    // The token is copied here, so a later change of the account's token does not reach this
    // client; an empty one counts as not given.
    explicit Client(FakeServiceShop& shop, QString token = QString())
        : m_shop(shop), m_token(token.isEmpty() ? shop.account.accessToken : std::move(token))
    {
    }

    Answer get(const QString& path, const Query& query = {}) { return send("GET", path, {}, query); }
    Answer post(const QString& path, const QByteArray& body, const Query& query = {})
    {
        return send("POST", path, body, query);
    }
    Answer send(const QByteArray& method, const QString& path, const QByteArray& body, const Query& query = {},
                const QByteArray& contentType = "application/json")
    {
        QUrl url = m_shop.service().origin();
        // setPath encodes a question mark, so parameters have to come through query.
        url.setPath(path);
        QUrlQuery items;
        for (const auto& [name, value] : query)
            items.addQueryItem(name, value);
        if (!query.isEmpty())
            url.setQuery(items);
        QNetworkRequest request(url);
        request.setSslConfiguration(m_shop.service().clientConfiguration());
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("X-Device-Id", "device-1");
        request.setRawHeader("X-Device-Name", "Quembino Zelto macOS");
        request.setRawHeader("X-Device-Platform", "macos");
        request.setRawHeader("X-Device-User-Agent", "Quembino Zelto/1.0.0");
        request.setRawHeader("X-Request-Id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1());
        request.setRawHeader("Authorization", ("Bearer " + m_token).toUtf8());
        request.setRawHeader("X-Tenant-Id", "tenant-1");
        request.setRawHeader("X-Branch-DocumentId", "branch-1");
        if (path.startsWith(QLatin1String("/api/accounting/")) && method != "GET")
            request.setRawHeader("X-POS-Branch", "branch-1");
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
        // Waiting here lets the network manager make progress. A timeout fails the test without
        // stopping it: the caller still gets whatever arrived.
        const bool finished = QTest::qWaitFor([&] { return reply->isFinished(); }, 30000);
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        EXPECT_TRUE(finished) << method.toStdString() << ' ' << path.toStdString();
        return answer;
    }

private:
    FakeServiceShop& m_shop;
    QString m_token;
    QNetworkAccessManager m_network;
};

// The clock is passed on as a bare pointer, so the caller keeps it alive while it is used.
inline FakeServiceShop::Options options(Scenario scenario, const QString& role = QStringLiteral("admin"),
                                        const ZeltoClock* clock = nullptr)
{
    FakeServiceShop::Options made;
    made.scenario = scenario;
    made.role = role;
    made.clock = clock;
    return made;
}
