#include "connected/orders/wire/ZeltoConnectedDeliveryWire.h"

#include <QSet>

#include "connected/orders/wire/ZeltoConnectedDeliveryError.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"

using Order = ZeltoConnectedDeliveryOrder;

namespace {

[[noreturn]] void invalidReply()
{
    throw ZeltoConnectedDeliveryError(ZeltoConnectedDeliveryError::Case::invalidResponse);
}

// Any reply that does not read is the service's fault, whatever the parser says.
JsonValue replyObject(const QByteArray& body)
{
    try {
        JsonValue json = parseJson(body);
        if (!json.isObject())
            invalidReply();
        return json;
    } catch (const JsonError&) {
        invalidReply();
    }
}

// The listing's two members, read straight into orders: a busy branch
// lists thousands, every 15 s.
std::pair<bool, std::vector<Order>> listed(const QByteArray& body)
{
    using Value = JsonStreamReader::Value;
    std::optional<bool> enabled;
    std::optional<std::vector<Order>> orders;
    try {
        JsonStreamReader reader(std::string_view(body.constData(), size_t(body.size())));
        Value& root = reader.root();
        if (root.type() != JsonValue::Type::Object)
            invalidReply();
        root.members([&](std::string_view key, Value& value) {
            if (key == "enabled" && !enabled) {
                if (value.type() != JsonValue::Type::Bool)
                    invalidReply();
                enabled = value.boolean();
            } else if (key == "orders" && !orders) {
                if (value.type() != JsonValue::Type::Array)
                    invalidReply();
                orders.emplace();
                // An order takes some 350 bytes of a reply; room for somewhat
                // shorter ones spares moving thousands of orders once near the end.
                orders->reserve(size_t(body.size()) / 300);
                Order::LineTexts texts;
                value.elements([&](Value& item) { orders->push_back(Order::fromStream(item, texts)); });
            } else {
                value.skip();
            }
        });
        reader.finish();
    } catch (const JsonError&) {
        invalidReply();
    }
    if (!enabled || !orders)
        invalidReply();
    return {*enabled, std::move(*orders)};
}

}  // namespace

namespace ZeltoConnectedDeliveryWire {

Listing listing(const QByteArray& body)
{
    auto [enabled, read] = listed(body);
    QSet<QString> ids;
    ids.reserve(qsizetype(read.size()));
    for (const Order& order : read) {
        if (!order.valid() || ids.contains(order.id))
            invalidReply();
        ids.insert(order.id);
    }
    if (!enabled && !read.empty())
        invalidReply();
    return {enabled, std::move(read)};
}

Order answered(const QByteArray& body)
{
    const JsonValue reply = replyObject(body);
    const JsonValue* order = reply.find("order");
    if (!order)
        invalidReply();
    return Order::fromJson(*order);
}

}  // namespace ZeltoConnectedDeliveryWire
