#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceOperations.h"

// The company's tax configuration at the loopback service: the four reads
// of a download, the rule and rate lists paged as the service pages them,
// and the tax quote of a cart priced from the same configuration (money as
// integers and digit strings). Simple by design: added and contained rates
// of one line add up, compound rules are not priced, lines are rounded one
// by one.
class FakeServiceTaxConfiguration {
public:
    explicit FakeServiceTaxConfiguration(FakeServiceOperations& operations) : m_operations(operations) {}

    // The settings reply's "data"; a null value sends {"data":null}.
    JsonValue settings = parseJson(
        R"({"pricingMode":"taxInclusive","roundingMode":"perLine","defaultZone":{"code":"MX"}})");
    // Codes as the service sends them.
    QStringList categories{QStringLiteral("iva16"), QStringLiteral("exento")};
    JsonValue::Array rules;
    JsonValue::Array rates;
    // Entries per page of the two lists.
    int pageSize = 200;
    // Replaces the answer to one page ("rules" or "rates", from 1); nothing
    // keeps the page as it is.
    std::function<std::optional<FakeService::Reply>(const QString& list, int page)> pageFault;

    // 16 % on "iva16" in zone "MX".
    void useSixteenPercent();
    // The settings, categories, rules and rates of a configuration as the
    // tax administration keeps it ({"settings", "categories", "rates",
    // "rules"} of "/api/mobile/tax/management"), in this fake's forms.
    void follow(const JsonValue& management);
    // The tax quote reply to a quote request body ({"lines": [...]}),
    // priced from the configuration as it is now.
    JsonValue price(const JsonValue& request) const;
    // Opens the four reads and the tax quote on the operations; again after
    // every operations.reset().
    void install();

    // A list's page as the service writes it.
    static JsonValue page(const JsonValue::Array& entries, int page, int pageCount);

private:
    FakeService::Reply listPage(const QString& list, const FakeService::Request& request) const;
    FakeService::Reply quote(const FakeService::Request& request) const;

    FakeServiceOperations& m_operations;
};
