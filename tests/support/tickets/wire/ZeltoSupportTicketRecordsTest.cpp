/*
 * Checks the support records at their edges without a service or a screen: what a draft sends,
 * which JSON is accepted, and which texts become links. Tables of named cases carry the bounds,
 * one call per row. Drafts and decoders refuse by throwing, so refusal() and decoded() turn the
 * exception into a value that a row can be compared with.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "domain/ZeltoError.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"
#include "support/tickets/wire/ZeltoSupportHelp.h"
#include "support/tickets/wire/ZeltoSupportTicket.h"
#include "support/tickets/wire/ZeltoSupportTicketDraft.h"

namespace {

// n copies of a letter outside the Basic Multilingual Plane (two UTF-16 units each).
QString astral(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QString::fromUtf8("\xF0\x9D\x90\x80");
    return text;
}

QString refusal(const ZeltoSupportTicketDraft& draft)
{
    // The payload is made just to see whether it throws. An accepted draft gives an empty text; an
    // exception of another type is not caught here and fails the test.
    try {
        draft.payload({});
    } catch (const ZeltoError& error) {
        return error.description();
    }
    return {};
}

template <class T>
std::optional<T> decoded(const char* json)
{
    // finish() is inside the try too, so a reader that throws there counts as a refusal, as a
    // missing key does.
    try {
        JsonStreamReader reader(json);
        T value;
        readJson(reader.root(), ZeltoJsonPath(), value);
        reader.finish();
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A ticket without its optional members, its two dates written with and without milliseconds. It
// ends in a single closing brace, which the ticket test cuts off to add members.
const char* kTicket =
    R"({"documentId":"t-1","code":"SOP-1","title":"Caja","status":"open","userPriority":"high",)"
    R"("createdAt":"2026-12-15T10:00:00.000Z","updatedAt":"2026-12-15T10:00:00Z"})";

}  // namespace

TEST(ZeltoSupportTicketDraftTest, TheCreationBodyTakesTrimmedTextsOfBoundedUtf16Length)
{
    const QString bounds = "Captura un asunto de hasta 140 caracteres y una descripción de hasta 4,000.";
    struct Case {
        const char* name;
        QString title;
        QString description;
        QString refused;
    };
    // The limits count UTF-16 units after trimming. The title with spaces has 3 + 140 + 2 = 145
    // units and passes as 140; 70 astral letters fill the limit exactly; a blank description trims
    // to nothing and is refused. Both fields share one message.
    const Case cases[] = {
        {"140 letters", QString(140, 'a'), "d", ""},
        {"141 letters", QString(141, 'a'), "d", bounds},
        {"70 astral letters are 140 units", astral(70), "d", ""},
        {"140 astral letters are 280 units", astral(140), "d", bounds},
        {"spaces around do not count", "  \n" + QString(140, 'a') + "\t ", "d", ""},
        {"4,000 units of description", "t", QString(4000, 'x'), ""},
        {"4,001 units of description", "t", QString(4001, 'x'), bounds},
        {"a description of blanks", "t", " \n\t ", bounds},
        {"an empty title", "", "d", bounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoSupportTicketDraft draft;
        draft.title = c.title;
        draft.description = c.description;
        // payload() trims what it sends and not the draft, so the user's text stays as typed,
        // accepted or not.
        const ZeltoSupportTicketDraft before = draft;
        EXPECT_EQ(refusal(draft), c.refused);
        EXPECT_EQ(draft, before);
    }
}

TEST(ZeltoSupportTicketDraftTest, TheCreationBodyHoldsElevenKeysAndTheClientID)
{
    ZeltoSupportTicketDraft draft;
    draft.title = "  Caja sin red \n";
    draft.description = " No imprime ";
    draft.priority = ZeltoSupportPriority::critical;
    draft.type = ZeltoSupportTicketDraft::RequestType::billing_plan;
    const JsonValue body = parseJson(draft.payload({7, 3}));
    QStringList keys;
    for (const auto& member : body.object())
        keys << QString::fromStdString(member.first);
    keys.sort();
    // The full list is compared, so a key added to or dropped from the body fails here. Sorting
    // first keeps the order of the keys out of the check.
    EXPECT_EQ(keys, QStringList({"affectedModule", "appVersion", "attachmentIds", "description", "locale", "metadata",
                                 "requestType", "source", "title", "userAgent", "userPriority"}));
    EXPECT_EQ(body.find("title")->toQString(), "Caja sin red");
    EXPECT_EQ(body.find("description")->toQString(), "No imprime");
    EXPECT_EQ(body.find("requestType")->toQString(), "billing_plan");
    // The draft above sets no module; pos is the default.
    EXPECT_EQ(body.find("affectedModule")->toQString(), "pos");
    EXPECT_EQ(body.find("userPriority")->toQString(), "critical");
    EXPECT_EQ(writeJson(*body.find("attachmentIds")), "[7,3]");
    EXPECT_EQ(body.find("source")->toQString(), "zelto");
    EXPECT_TRUE(body.find("appVersion")->toQString().endsWith(QString::fromUtf8(" (1) \u00B7 macOS")));
    EXPECT_TRUE(body.find("userAgent")->toQString().startsWith("Quembino Zelto/"));
    EXPECT_TRUE(body.find("userAgent")->toQString().endsWith(" (macOS)"));
    // Compared as written text, so here the order of the members counts. The draft's clientID
    // travels inside metadata and not as a key of its own.
    EXPECT_EQ(writeJson(*body.find("metadata")),
              "{\"devicePlatform\":\"macos\",\"zeltoClientRequestId\":\"" + draft.clientID.toStdString() + "\"}");
    ZeltoSupportTicketDraft bare;
    bare.title = "t";
    bare.description = "d";
    // A draft without attachments still sends an empty list; the key is not left out.
    EXPECT_EQ(writeJson(*parseJson(bare.payload({})).find("attachmentIds")), "[]");
}

TEST(ZeltoSupportTicketDraftTest, EveryDraftHasItsOwnLowerCaseClientID)
{
    const ZeltoSupportTicketDraft first, second;
    // 32 hex digits in groups of 8, 4, 4, 4 and 12; a capital letter fails the pattern.
    const QRegularExpression lower("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    EXPECT_TRUE(lower.match(first.clientID).hasMatch()) << first.clientID.toStdString();
    EXPECT_TRUE(lower.match(second.clientID).hasMatch());
    EXPECT_NE(first.clientID, second.clientID);
    EXPECT_EQ(ZeltoSupportTicketDraft::kModules.size(), 10u);
}

TEST(ZeltoSupportTicketTest, DecodesOnlyWholeTicketsOfKnownStatusAndPriority)
{
    struct Case {
        const char* name;
        std::string json;
        bool decodes;
    };
    const std::string base = kTicket;
    // Cuts the last brace and closes again after the extra members: {"a":1} with "b":2 becomes
    // {"a":1,"b":2}.
    auto with = [&](const std::string& extra) { return base.substr(0, base.size() - 1) + "," + extra + "}"; };
    // Status and priority are closed sets, and a value outside them refuses the whole ticket,
    // while an unknown module is kept. Null counts as absent for the optional members listed. The
    // 6 characters replaced include the quotes, so the changed JSON stays well formed.
    const Case cases[] = {
        {"without the optional members", base, true},
        {"with nulls for the optional members",
         with(R"("messages":null,"metadata":null,"description":null,"lastReplyPreview":null,"requestType":null)"), true},
        {"a status outside the table", std::string(kTicket).replace(base.find("\"open\""), 6, "\"pending\""), false},
        {"a priority outside the table", std::string(kTicket).replace(base.find("\"high\""), 6, "\"urgent\""), false},
        {"without its code", std::string(R"({"documentId":"t-1","title":"Caja","status":"open","userPriority":"high","createdAt":"a","updatedAt":"b"})"), false},
        {"a message without body", with(R"("messages":[{"documentId":"m","senderType":"customer","createdAt":"a"}])"), false},
        {"an unknown module is kept as text", with(R"("affectedModule":"garden","requestType":"usage_question")"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded<ZeltoSupportTicket>(c.json.c_str()).has_value(), c.decodes);
    }
    const auto unknown = decoded<ZeltoSupportTicket>(with(R"("affectedModule":"garden","requestType":"usage_question")").c_str());
    ASSERT_TRUE(unknown);
    // The unknown module has no title to show, while the known request type has one.
    EXPECT_EQ(unknown->moduleTitle(), std::nullopt);
    EXPECT_EQ(unknown->requestTitle(), QString("Duda de uso"));
}

TEST(ZeltoSupportTicketTest, SenderAndSafeAddressOfMessages)
{
    struct SenderCase {
        const char* name;
        std::optional<QString> senderName;
        QString senderType;
        QString shown;
    };
    // A name that is present wins even when empty; the sender type decides when there is none.
    const SenderCase senders[] = {
        {"named", QString("Luz"), "agent", "Luz"},
        {"named empty", QString(""), "agent", ""},
        {"the customer", std::nullopt, "customer", "Cliente"},
        {"anyone else", std::nullopt, "agent", "Soporte de Quembino"},
    };
    for (const auto& c : senders) {
        SCOPED_TRACE(c.name);
        ZeltoSupportTicket::Message message;
        message.senderName = c.senderName;
        message.senderType = c.senderType;
        EXPECT_EQ(message.sender(), c.shown);
    }
    struct LinkCase {
        const char* url;
        bool safe;
    };
    // A link needs https in capitals or small letters, a host, and no user name or password. Three
    // slashes leave the host empty, and a relative path has no scheme at all.
    const LinkCase links[] = {
        {"https://files.quembino.example/a.pdf", true},
        {"HTTPS://files.quembino.example/a.pdf", true},
        {"http://files.quembino.example/a.pdf", false},
        {"https:///a.pdf", false},
        {"https://ana@files.quembino.example/a.pdf", false},
        {"https://ana:pw@files.quembino.example/a.pdf", false},
        {"file:///etc/hostname", false},
        {"/uploads/a.pdf", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(c.url);
        const ZeltoSupportTicket::Message::Attachment attachment{"1", "a", c.url};
        EXPECT_EQ(attachment.safeURL().has_value(), c.safe);
    }
}

TEST(ZeltoSupportContactTest, OnlyPlainAddressesAndChatNumbersBecomeLinks)
{
    struct Case {
        const char* value;
        const char* email;
        const char* chat;
    };
    // A phone number is reduced to its digits: +52 (55) 1234 5678 gives 525512345678, 12 digits. 7
    // digits are too few, 16 too many, and letters refuse the text. A ready link must be https on
    // a known chat host, with no port or user, and its host comes out in lower case. An email
    // address needs a dot in its domain and more than one letter after it.
    const Case cases[] = {
        {"soporte@quembino.example", "mailto:soporte@quembino.example", ""},
        {"soporte@quembino", "", ""},
        {"soporte@quembino.x", "", ""},
        {"so porte@quembino.mx", "", ""},
        {"+52 (55) 1234 5678", "", "https://wa.me/525512345678"},
        {"+52 (55) 12 34 56 78", "", "https://wa.me/525512345678"},
        {"555-1234", "", ""},
        {"1234567890123456", "", ""},
        {"55 1234 5678 ext", "", ""},
        {"https://wa.me/5215512345678", "", "https://wa.me/5215512345678"},
        {"https://API.WHATSAPP.COM/send?phone=5215512345678", "", "https://api.whatsapp.com/send?phone=5215512345678"},
        {"http://wa.me/5215512345678", "", ""},
        {"https://wa.me:8443/5215512345678", "", ""},
        {"https://ana@wa.me/5215512345678", "", ""},
        {"https://chat.example/5215512345678", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto email = ZeltoSupportContact::emailURL(c.value);
        EXPECT_EQ(email ? email->toString() : QString(), QString(c.email));
        const auto chat = ZeltoSupportContact::whatsAppURL(c.value);
        EXPECT_EQ(chat ? chat->toString() : QString(), QString(c.chat));
    }
}

TEST(ZeltoSupportHelpTest, ARequiredKeyMissingFailsTheWholeReply)
{
    struct Case {
        const char* name;
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {"empty lists", R"({"categories":[],"articles":[]})", true},
        {"an article with null excerpt and its category",
         R"({"categories":[{"documentId":"c","name":"Caja","slug":"caja"}],"articles":[{"documentId":"a","title":"T","excerpt":null,"category":{"documentId":"c","name":"Caja","slug":"caja"}}]})",
         true},
        {"a category without slug", R"({"categories":[{"documentId":"c","name":"Caja"}],"articles":[]})", false},
        {"an article without title", R"({"categories":[],"articles":[{"documentId":"a"}]})", false},
        {"not JSON", "<html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool decodes = true;
        try {
            // The result is dropped: the case asks whether decode() throws. A category without
            // slug refuses the whole reply, while a null excerpt is allowed.
            ZeltoSupportHelp::decode(QByteArray(c.json));
        } catch (const std::exception&) {
            decodes = false;
        }
        EXPECT_EQ(decodes, c.decodes);
    }
}
