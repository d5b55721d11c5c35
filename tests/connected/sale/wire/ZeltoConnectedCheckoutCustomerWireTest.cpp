/*
 * Checks how customer records and transfer settings from the service become what the register
 * shows. A record that decodes but can't be used gives no customer, while one of the wrong shape
 * throws JsonError, and the tests keep these two outcomes apart.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTransferSettings.h"

namespace {

namespace Wire = ZeltoConnectedCheckoutCustomerWire;

// The customer the register of branch-1 gets from one record, if any.
std::optional<ZeltoConnectedCheckoutCustomer> usable(const char* record)
{
    return Wire::single(QByteArray(R"({"data":)") + record + "}").customer("branch-1");
}

TEST(ZeltoConnectedCheckoutCustomerWire, RecordsTheRegisterMayUse)
{
    // The name is trimmed, a positive limit turns credit on, and a missing balance counts as 0.
    EXPECT_EQ(usable(R"({"documentId":"c1","name":"  Ana  ","credit_limit":50000})"),
              (ZeltoConnectedCheckoutCustomer{"c1", "Ana", true, 50000, 0}));
    // Without a name, first and last name are joined; without a limit, credit is off.
    EXPECT_EQ(usable(R"({"documentId":"c1","firstName":"Ana","lastName":"Pérez","branch":{"documentId":"branch-1"}})"),
              (ZeltoConnectedCheckoutCustomer{"c1", "Ana Pérez", false, 0, 0}));
    EXPECT_EQ(usable(R"({"documentId":"c1","lastName":"Pérez","credit_limit":0,"credit_balance":null})")->name, "Pérez");
    // An empty name is not replaced by firstName: the fallback is for a missing name. The limit in
    // the fourth row is one cent above the largest amount.
    const char* unusable[] = {
        R"({"documentId":"c1","name":"","firstName":"Ana"})",
        R"({"documentId":"c 1","name":"Ana"})",
        R"({"documentId":"c1","name":"Ana","credit_balance":-1})",
        R"({"documentId":"c1","name":"Ana","credit_limit":1000000000001})",
        R"({"documentId":"c1","name":"Ana","branch":{"documentId":"branch-2"}})",
    };
    for (const char* record : unusable)
        EXPECT_EQ(usable(record), std::nullopt) << record;
    // One record without documentId fails the whole list instead of being dropped from it.
    EXPECT_THROW(Wire::list(R"({"data":[{"documentId":"c1","name":"Ana"},{"name":"Luis"}]})"), JsonError);
    EXPECT_THROW(Wire::single(R"({"data":{"documentId":"c1","credit_limit":1.5}})"), JsonError);
}

TEST(ZeltoConnectedCheckoutCustomerWire, TransferInstructions)
{
    const auto read = [](const char* settings) {
        return ZeltoConnectedCheckoutTransferSettings::read(QByteArray(R"({"settings":)") + settings + "}");
    };
    // Empty fields leave no blank line, and the text is built even when enabled is false.
    EXPECT_EQ(read(R"({"enabled":false,"bank_name":"Banco","account_holder":"","clabe":"0121","instructions":"Avisa"})").display(),
              "Banco\nCLABE: 0121\nAvisa");
    // With nothing to show the result is no value, not an empty string.
    EXPECT_EQ(read(R"({"enabled":true,"bank_name":"","account_holder":"","clabe":"","instructions":""})").display(), std::nullopt);
    EXPECT_THROW(read(R"({"bank_name":"","account_holder":"","clabe":"","instructions":""})"), JsonError);
    EXPECT_THROW(ZeltoConnectedCheckoutTransferSettings::read(R"({"enabled":true})"), JsonError);
}

}  // namespace
