/*
 * Checks how the reply to a document delivery is read and which ids are admitted into a path. Both
 * tests walk a table of cases, each under SCOPED_TRACE so that a failure names its row. The
 * delivery table goes through a helper that turns a normal return and two exception types into one
 * value to compare. The id table needs no such helper, because an accepted id is returned as it
 * came.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedOrderDocumentRequest.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonValue.h"

namespace {

using Channel = ZeltoConnectedDeliveryChannel;

// undecodable stands for a reply that cannot be read as the expected JSON, invalidResponse for one
// that was read but does not confirm the channel.
enum class Verdict { confirmed, invalidResponse, undecodable };

Verdict confirm(const char* reply, Channel channel)
{
    try {
        ZeltoConnectedOrderDocumentRequest::confirmDelivery(QByteArray(reply), channel);
        return Verdict::confirmed;
    } catch (const ZeltoConnectedError& error) {
        // A connected error of another kind fails the test here, even though the verdict returned
        // would still match the table.
        EXPECT_EQ(error.kind(), ZeltoConnectedError::Case::invalidResponse);
        return Verdict::invalidResponse;
    } catch (const JsonError&) {
        return Verdict::undecodable;
    }
}

}  // namespace

TEST(ZeltoConnectedOrderDocumentRequest, ConfirmsOnlyTheChannelUsed)
{
    struct Case {
        const char* name;
        const char* reply;
        Channel channel;
        Verdict verdict;
    };
    // A missing field or one of the wrong type is undecodable; a readable reply that says false or
    // lacks the exact channel text is invalidResponse. The match minds case, so "Email" does not
    // confirm email.
    const Case cases[] = {
        {"e-mail confirmed", R"({"success":true,"channels":["email"]})", Channel::email, Verdict::confirmed},
        {"other channels listed too", R"({"success":true,"channels":["sms","whatsapp"],"id":4})", Channel::whatsapp,
         Verdict::confirmed},
        {"e-mail only is no WhatsApp", R"({"success":true,"channels":["email"]})", Channel::whatsapp,
         Verdict::invalidResponse},
        {"the channel in capitals", R"({"success":true,"channels":["Email"]})", Channel::email,
         Verdict::invalidResponse},
        {"success false", R"({"success":false,"channels":["email"]})", Channel::email, Verdict::invalidResponse},
        {"no channels", R"({"success":true})", Channel::email, Verdict::undecodable},
        {"no success", R"({"channels":["email"]})", Channel::email, Verdict::undecodable},
        {"success as text", R"({"success":"true","channels":["email"]})", Channel::email, Verdict::undecodable},
        {"not JSON", "<html>", Channel::email, Verdict::undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(confirm(c.reply, c.channel), c.verdict);
    }
}

TEST(ZeltoConnectedOrderDocumentRequest, OnlyPlainIdsGoIntoAPath)
{
    struct Case {
        const char* name;
        QString id;
        bool accepted;
    };
    const Case cases[] = {
        {"letters, digits, dash and underscore", "abc_DEF-123", true},
        {"200 letters", QString(200, 'a'), true},
        {"empty", "", false},
        {"201 letters", QString(201, 'a'), false},
        {"a space", "ord 1", false},
        {"a slash", "ord/1", false},
        {"a dot", "ord.1", false},
        {"an ñ", QString::fromUtf8("niño"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(ZeltoConnectedOrderDocumentRequest::id(c.id), c.id);
            // Reached only when id() returned, so an id let through by mistake fails here; the
            // catch block covers a good id that was refused.
            EXPECT_TRUE(c.accepted);
        } catch (const ZeltoConnectedError& error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(error.kind(), ZeltoConnectedError::Case::invalidScope);
        }
    }
}
