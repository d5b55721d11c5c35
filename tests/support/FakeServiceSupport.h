#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

// The account's support tickets as the service keeps them, with members at
// the top level of every reply (an upload answers a top-level array). A
// ticket created here opens its conversation with its description and the
// files uploaded for it; a reply carries its own. A
// creation keeps the client request id of its metadata and is never
// deduplicated: a resend makes a second ticket, counted by doubles(). A
// reply is deduplicated by its "clientId", as the service does.
class FakeServiceSupport {
public:
    using Fault = FakeServiceWriteFault;

    struct Message {
        QString id;
        QString body;
        QString clientID;
        QString senderType = QStringLiteral("customer");
        std::vector<int64_t> attachments;
    };
    struct Ticket {
        QString id;
        QString code;
        QString title;
        QString description;
        QString status = QStringLiteral("open");
        QString priority = QStringLiteral("medium");
        std::optional<QString> clientRequestID;
        std::vector<int64_t> attachments;
        std::vector<Message> messages;
    };
    struct Upload {
        int64_t id = 0;
        QString fileName;
        QByteArray contentType;
        QByteArray data;
    };

    explicit FakeServiceSupport(FakeService& service);

    // A ticket made by someone else, already on the service.
    Ticket& add(const QString& title, const std::optional<QString>& clientRequestID = std::nullopt);
    std::vector<Ticket>& tickets() { return m_tickets; }
    Ticket* find(const QString& id);
    const std::vector<Upload>& uploads() const { return m_uploads; }
    // The file uploaded under `id`; none once removed.
    const Upload* uploaded(int64_t id) const;

    // Tickets of the same title and description beyond the first.
    int doubleTickets() const;
    // Messages of one ticket with the same body beyond the first.
    int doubleReplies() const;

    // The next write of `path`'s kind ("create", "reply", "status",
    // "upload", "remove") meets `fault` once.
    void failNext(const QString& kind, Fault fault) { m_faults.push_back({kind, fault, std::nullopt}); }
    // The next write of that kind is answered `reply` without applying.
    void refuseNext(const QString& kind, FakeService::Reply reply) { m_faults.push_back({kind, Fault::none, std::move(reply)}); }

    JsonValue help = parseJson(R"({"categories":[],"articles":[]})");
    JsonValue contact = parseJson(R"({"email":"soporte@quembino.example","hours":"Lunes a viernes de 9 a 18 h"})");

private:
    struct Pending {
        QString kind;
        Fault fault;
        std::optional<FakeService::Reply> refusal;
    };
    std::optional<FakeService::Reply> before(const QString& kind);
    FakeService::Reply after(const QString& kind, FakeService::Reply reply);
    JsonValue toJson(const Ticket& ticket, bool withMessages) const;

    FakeService::Reply list(const FakeService::Request& request);
    FakeService::Reply overview(const FakeService::Request& request);
    FakeService::Reply create(const FakeService::Request& request);
    FakeService::Reply underTicket(const FakeService::Request& request);
    FakeService::Reply upload(const FakeService::Request& request);
    FakeService::Reply remove(const FakeService::Request& request);

    FakeService& m_service;
    std::vector<Ticket> m_tickets;
    std::vector<Upload> m_uploads;
    std::vector<Pending> m_faults;
    int m_next = 1;
};
