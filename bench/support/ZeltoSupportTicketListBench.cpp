// The ticket list is one unpaged reply that grows with the account.
// BM_TicketList: a reply of 5,000 tickets (about 4 MB) decoded and checked
// by the tickets client, put in the tickets screen's list model and shown
// offscreen in a list view up to its first paint.
// BM_Baseline, same run: a bare JsonStreamReader walk of the same bytes and
// a bare QAbstractListModel of 5,000 titles shown the same way.
// BM_Conversation: a conversation of 2,000 messages opening offscreen up to
// its first paint.

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoMemory.h"
#include "support/tickets/ZeltoSupportTicketConversation.h"
#include "support/tickets/ZeltoSupportTicketListModel.h"
#include "support/tickets/wire/ZeltoSupportTicketsClient.h"

namespace {

// Builds its reply bytes with the shared JSON writer and hands them to the tickets client through
// an in-process handler, so no network is timed. The client's coroutines are driven to their
// result by pumping the event loop on the calling thread, and the result goes into widgets that
// are painted into a pixmap. List bytes are built once and shared by the list benchmark and its
// baseline, which also share the view code, so the two differ in decoding and model alone. A
// QApplication must exist before the benchmarks run, since they create widgets.
constexpr int kTickets = 5000;
constexpr int kMessages = 2000;

JsonValue ticketJson(int i, bool withMessages)
{
    JsonValue ticket = JsonValue::emptyObject();
    ticket.append("documentId", JsonValue(QStringLiteral("ticket-%1").arg(i)));
    // Pads the number with zeros to six digits in base 10, so ticket 42 gets SOP-000042.
    ticket.append("code", JsonValue(QStringLiteral("SOP-%1").arg(i, 6, 10, QLatin1Char('0'))));
    ticket.append("title", JsonValue(QStringLiteral("La caja %1 no imprime el ticket de venta").arg(i)));
    // Multiples of three, zero included, wait for the customer: 1,667 of the 5,000 tickets, with
    // the other 3,333 open.
    ticket.append("status", JsonValue(i % 3 ? "open" : "waiting_customer"));
    ticket.append("userPriority", JsonValue("medium"));
    ticket.append("requestType", JsonValue("technical_issue"));
    ticket.append("affectedModule", JsonValue("pos"));
    ticket.append("createdAt", JsonValue("2026-12-15T10:00:00.000Z"));
    ticket.append("updatedAt", JsonValue("2026-12-15T11:00:00.000Z"));
    // This field makes up most of the reply: 640 characters in each of 5,000 tickets is 3.2
    // million characters.
    ticket.append("description", JsonValue(QString(640, QLatin1Char('d'))));
    ticket.append("metadata", JsonValue(JsonValue::Object{{"zeltoClientRequestId", JsonValue("0b0c5d0e-1f2a-4b3c-8d4e-5f6a7b8c9d0e")}}));
    if (withMessages) {
        JsonValue messages = JsonValue::emptyArray();
        for (int m = 0; m < kMessages; ++m)
            messages.push(JsonValue(JsonValue::Object{{"documentId", JsonValue(QStringLiteral("m-%1").arg(m))},
                                                      {"body", JsonValue(QStringLiteral("Mensaje %1 de la conversación").arg(m))},
                                                      {"senderType", JsonValue(m % 2 ? "customer" : "agent")},
                                                      {"createdAt", JsonValue("2026-12-15T10:00:00.000Z")}}));
        ticket.append("messages", std::move(messages));
    }
    return ticket;
}

// The bytes live in a function-local static, filled on the first call and kept until exit. Both
// list benchmarks call this ahead of their timed loop, so building the tickets never counts as
// decoding time.
const QByteArray& listReply()
{
    static const QByteArray bytes = [] {
        JsonValue tickets = JsonValue::emptyArray();
        for (int i = 0; i < kTickets; ++i)
            tickets.push(ticketJson(i, false));
        return writeJsonBytes(JsonValue(JsonValue::Object{{"tickets", tickets}}));
    }();
    return bytes;
}

// Answers every request with `body` at once.
ZeltoSupportTicketsClient answering(const QByteArray& body)
{
    // The handler holds its own copy of the body, so the client may outlive the caller's
    // reference. A QCoro task starts running when it is called, and nothing here suspends, so the
    // response is ready by the time the call returns.
    return ZeltoSupportTicketsClient([body](ZeltoSupportTicketsRequest, ZeltoCancelToken) -> QCoro::Task<ZeltoConnectedResponse> {
        co_return ZeltoConnectedResponse{body, 200};
    });
}

// Turns a task into a plain return value: an inner coroutine awaits it and stores the result,
// while this function keeps processing events until the result is there. T need not be default
// constructible, since it waits in an optional.
template <class T>
T finished(QCoro::Task<T> task)
{
    std::optional<T> value;
    // The closure needs a name because a lambda coroutine reaches its captures through the closure
    // object. Called as a temporary, it would leave a suspended coroutine with dangling references
    // to value and task.
    auto run = [&]() -> QCoro::Task<> { value = co_await std::move(task); };
    auto running = run();
    while (!value)
        QCoreApplication::processEvents();
    return std::move(*value);
}

void showFirstRows(QAbstractItemModel& model)
{
    QListView view;
    // Lets the view take one row's size for all rows instead of measuring 5,000 of them.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(1024, 700);
    view.show();
    // Grabbing renders the widget into a pixmap at once, which forces the pending layout and the
    // paint inside the timed section.
    benchmark::DoNotOptimize(view.grab());
}

class Titles final : public QAbstractListModel {
public:
    QStringList titles;
    // A flat list has no children, so a valid parent reports zero rows.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(titles.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(titles.at(index.row())) : QVariant();
    }
};

// Visits each value recursively and adds up the lengths of keys, strings and number texts, which
// gives the optimizer a result it can't drop. The object {"a":"xy"} counts 1 for the key and 2 for
// the string, 3 in all.
size_t walk(JsonStreamReader::Value& value)
{
    size_t touched = 0;
    switch (value.type()) {
    case JsonValue::Type::Object:
        value.members([&](std::string_view key, JsonStreamReader::Value& member) { touched += key.size() + walk(member); });
        break;
    case JsonValue::Type::Array:
        value.elements([&](JsonStreamReader::Value& element) { touched += walk(element); });
        break;
    case JsonValue::Type::String:
        touched += value.string().size();
        break;
    case JsonValue::Type::Number:
        touched += value.numberText().size();
        break;
    default:
        // Booleans and nulls add nothing to the sum but still have to be passed over in the
        // stream.
        value.skip();
        break;
    }
    return touched;
}

void BM_TicketList(benchmark::State& state)
{
    const auto client = answering(listReply());
    for (auto _ : state) {
        auto tickets = finished(client.tickets(QString(), std::nullopt));
        // Model and tickets are local to the iteration, so freeing them is timed along with
        // decoding and painting.
        ZeltoSupportTicketListModel model;
        model.setTickets(std::move(tickets));
        showFirstRows(model);
    }
    state.counters["bytes"] = double(listReply().size());
}

void BM_Baseline(benchmark::State& state)
{
    const QByteArray& bytes = listReply();
    for (auto _ : state) {
        JsonStreamReader reader(std::string_view(bytes.constData(), size_t(bytes.size())));
        benchmark::DoNotOptimize(walk(reader.root()));
        Titles model;
        // The titles are formatted afresh rather than taken from the walk, so their formatting is
        // part of the baseline's time.
        for (int i = 0; i < kTickets; ++i)
            model.titles.append(QStringLiteral("La caja %1 no imprime el ticket de venta").arg(i));
        showFirstRows(model);
    }
}

void BM_Conversation(benchmark::State& state)
{
    const QByteArray reply = writeJsonBytes(JsonValue(JsonValue::Object{{"ticket", ticketJson(1, true)}}));
    const auto client = answering(reply);
    // Fetched once before timing, to serve as the already known ticket that each sheet opens with.
    const ZeltoSupportTicket listed = finished(client.ticket(QStringLiteral("ticket-1")));
    for (auto _ : state) {
        // Declared before the sheet, which receives its address: locals are destroyed in reverse
        // order, so the draft outlives the sheet.
        ZeltoSupportTicketReply draft(client, listed.documentId, std::nullopt, std::nullopt);
        ZeltoSupportTicketConversation sheet({client, listed, &draft, {}, {}, {}, QTimeZone::utc()});
        sheet.show();
        // The paint is taken only after the draft stops being busy, so that work falls inside the
        // measured time.
        while (draft.state().busy)
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sheet.grab());
    }
}

BENCHMARK(BM_TicketList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conversation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is constructed, because that is when Qt picks its platform
    // plugin. A platform already set by the caller is kept; an empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // QApplication and then Initialize have each removed the arguments they understand, so
    // whatever is left is a mistyped or unknown flag and ends the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
