/*
 * Checks the draft with which the Clip and Mercado Pago Point settings are edited, from the
 * summary it is filled from to the body it is saved as. One draft type serves both providers, and
 * the provider passed to the encoder decides which rules apply and which fields are sent. Rules
 * run in a fixed order and the first one broken supplies the message, so several cases break two
 * at once. Credentials travel one way: a summary yields a draft without them, typed ones are
 * trimmed and sent, and blank ones are left out of the body.
 */
#include <functional>

#include <QDebug>

#include <gtest/gtest.h>

#include "OperationSettingsSamples.h"
#include "admin/operations/ZeltoOperationSettingsError.h"
#include "admin/operations/ZeltoTerminalAdminProviderSummary.h"

namespace {

using TerminalAdminProviderDraft = ZeltoTerminalAdminProviderDraft;
using Summary = ZeltoTerminalAdminProviderSummary;
using Provider = ZeltoConnectedTerminalProvider;
using Error = ZeltoOperationSettingsError;

TEST(ZeltoTerminalAdminProviderDraftTest, HttpsAddressesForTheClipAPI)
{
    struct Case {
        const char* name;
        QString address;
        bool accepted;
    };
    const Case cases[] = {
        {"https with path", "https://api.clip.example/v2?x=1#f", true},
        {"scheme in capitals", "HTTPS://api.clip.example/v2", true},
        {"port", "https://api.clip.example:8443", true},
        {"http", "http://api.clip.example", false},
        {"user part", "https://ana@api.clip.example", false},
        {"user and password", "https://ana:pw@api.clip.example", false},
        {"empty user part", "https://@api.clip.example", false},
        {"space in host", "https://api clip.example", false},
        {"no-break space", QStringLiteral("https://api.clip.example/\u00A0"), false},
        {"no host", "https:///path", false},
        {"relative", "api.clip.example", false},
        {"4096 bytes", "https://a.example/" + QString(4096 - 18, 'p'), true},
        {"4097 bytes", "https://a.example/" + QString(4097 - 18, 'p'), false},
        {"bad escape", "https://a.example/%zz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isHTTPS(c.address), c.accepted);
    }
}

TEST(ZeltoTerminalAdminProviderDraftTest, ProviderSavesFollowTheirRulesInOrder)
{
    const QString length = QStringLiteral("Revisa la longitud de la credencial.");
    const QString terminalID = QStringLiteral("Escribe el Terminal ID de Point.");
    const QString pointFields = QStringLiteral("Revisa los campos de Mercado Pago Point. El límite es de 200 caracteres por campo.");
    const QString https = QStringLiteral("Usa una dirección HTTPS válida para la API de Clip.");
    const QString serials = QStringLiteral("Escribe números de serie válidos y únicos para las terminales Clip.");
    const QString oneDefault = QStringLiteral("Selecciona una sola terminal Clip predeterminada.");
    const QString urlAndDevice = QStringLiteral("Escribe la URL y habilita al menos una terminal Clip.");
    // Serials S0, S1 and so on are unique and no device is the default, so only the count can
    // break a rule.
    const auto clips = [](int count) {
        std::vector<ZeltoTerminalAdminClipDevice> list;
        for (int i = 0; i < count; ++i)
            list.push_back({QStringLiteral("S%1").arg(i), std::nullopt, true, false});
        return list;
    };
    struct Case {
        const char* name;
        Provider provider;
        std::function<void(TerminalAdminProviderDraft&)> edit;
        QString message;  // empty: saves
    };
    // Lengths are taken after trimming: 16000 letters between a space and a line feed pass, and so
    // does a terminal ID of 202 typed characters that shrinks to 200. For Clip the order is
    // address, serials and labels, single default, then what an enabled provider needs. A disabled
    // provider may be saved empty.
    const Case cases[] = {
        {"point disabled without terminal", Provider::mercadoPago, [](TerminalAdminProviderDraft&) {}, {}},
        {"point enabled with blank terminal", Provider::mercadoPago, [](TerminalAdminProviderDraft& d) { d.enabled = true; d.terminalID = "  "; }, terminalID},
        {"webhook 16001 before terminal", Provider::mercadoPago, [](TerminalAdminProviderDraft& d) {
             // The terminal ID is missing too, yet the credential length is reported because it is
             // checked first.
             d.enabled = true;
             d.webhookSecret = QString(16001, 'w');
         }, length},
        {"credential of 16000 after trimming", Provider::mercadoPago, [](TerminalAdminProviderDraft& d) { d.accessToken = " " + QString(16000, 't') + "\n"; }, {}},
        {"credential of 16001", Provider::mercadoPago, [](TerminalAdminProviderDraft& d) { d.accessToken = QString(16001, 't'); }, length},
        {"point field of 201", Provider::mercadoPago, [](TerminalAdminProviderDraft& d) { d.posID = QString(201, 'p'); }, pointFields},
        {"terminal over 200 before trimming", Provider::mercadoPago, [](TerminalAdminProviderDraft& d) { d.terminalID = " " + QString(200, 'p') + " "; }, {}},
        {"clip disabled and empty", Provider::clip, [](TerminalAdminProviderDraft&) {}, {}},
        {"clip http", Provider::clip, [](TerminalAdminProviderDraft& d) { d.apiURL = "http://clip.example"; }, https},
        {"clip 250 devices", Provider::clip, [&](TerminalAdminProviderDraft& d) { d.terminals = clips(250); }, {}},
        {"clip 251 devices", Provider::clip, [&](TerminalAdminProviderDraft& d) { d.terminals = clips(251); }, serials},
        {"clip blank serial", Provider::clip, [](TerminalAdminProviderDraft& d) { d.terminals = {{" ", std::nullopt, true, false}}; }, serials},
        {"clip repeated serial", Provider::clip, [](TerminalAdminProviderDraft& d) { d.terminals = {{"A", std::nullopt, true, false}, {" A", std::nullopt, true, false}}; }, serials},
        {"clip long label", Provider::clip, [](TerminalAdminProviderDraft& d) { d.terminals = {{"A", QString(201, 'l'), true, false}}; }, serials},
        {"clip two defaults", Provider::clip, [](TerminalAdminProviderDraft& d) { d.terminals = {{"A", std::nullopt, true, true}, {"B", std::nullopt, true, true}}; }, oneDefault},
        {"clip enabled only disabled devices", Provider::clip, [](TerminalAdminProviderDraft& d) {
             d.enabled = true;
             d.apiURL = "https://clip.example";
             // One device is listed, but a disabled one does not count towards the device an
             // enabled Clip needs.
             d.terminals = {{"A", std::nullopt, false, false}};
         }, urlAndDevice},
        {"clip enabled without address", Provider::clip, [](TerminalAdminProviderDraft& d) {
             // The address stays empty and the answer is the message about URL and device, not the
             // HTTPS one: an empty address gets past the HTTPS rule and is caught only because
             // Clip is enabled.
             d.enabled = true;
             d.terminals = {{"A", std::nullopt, true, false}};
         }, urlAndDevice},
        {"https before serials", Provider::clip, [](TerminalAdminProviderDraft& d) {
             // Address and serial are both wrong, so the message shows which rule comes first.
             d.apiURL = "ftp://x";
             d.terminals = {{" ", std::nullopt, true, false}};
         }, https},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalAdminProviderDraft draft;
        c.edit(draft);
        const TerminalAdminProviderDraft before = draft;
        if (c.message.isEmpty()) {
            EXPECT_NO_THROW(draft.encoded(c.provider));
        } else {
            try {
                draft.encoded(c.provider);
                ADD_FAILURE() << "encoded";
            } catch (const Error& e) {
                EXPECT_EQ(e, Error::invalidValue(c.message)) << e.description().toStdString();
            }
        }
        // Trimming affects the body alone; the fields keep what was typed, even when encoding
        // throws.
        EXPECT_EQ(draft, before);
    }
}

TEST(ZeltoTerminalAdminProviderDraftTest, BodiesCarryTrimmedCredentialsAndLeaveBlankOnesOut)
{
    // An untouched draft still sends its address and device list, though empty, whereas the
    // credentials have no key at all.
    TerminalAdminProviderDraft clip;
    EXPECT_EQ(clip.encoded(Provider::clip), R"({"enabled":false,"apiUrl":"","terminals":[]})");
    clip.enabled = true;
    clip.apiURL = "  https://clip.example/api  ";
    clip.apiKey = " key ";
    // Nothing but spaces counts as blank, so apiSecret is missing from the body below.
    clip.apiSecret = "   ";
    clip.webhookSecret = "\thook\n";
    // A label without a value is left out, while an empty one is sent as "". The two states must
    // stay distinct.
    clip.terminals = {{" S1 ", std::nullopt, true, true}, {"S2", QString(), false, false}};
    EXPECT_EQ(clip.encoded(Provider::clip),
              R"({"enabled":true,"apiUrl":"https://clip.example/api","apiKey":"key","webhookSecret":"hook",)"
              R"("terminals":[{"serialNumber":"S1","enabled":true,"isDefault":true},)"
              R"({"serialNumber":"S2","label":"","enabled":false,"isDefault":false}]})");

    TerminalAdminProviderDraft point;
    point.enabled = true;
    // The user ID is sent with its spaces, unlike the terminal ID, which is trimmed to T1.
    point.userID = " u ";
    point.terminalID = " T1 ";
    point.printOnTerminal = TerminalAdminProviderDraft::PrintMode::ticket;
    point.accessToken = "tok";
    // Filled in to show that the provider selects the fields: a Clip credential left in the draft
    // must not reach a Point body.
    point.apiKey = "never sent for Point";
    EXPECT_EQ(point.encoded(Provider::mercadoPago),
              R"({"enabled":true,"userId":" u ","storeId":"","posId":"","terminalId":"T1","terminalLabel":"",)"
              R"("printOnTerminal":"ticket","accessToken":"tok"})");
}

// Trimming takes every space separator and the line and paragraph breaks,
// and nothing else.
TEST(ZeltoTerminalAdminProviderDraftTest, CredentialsAreTrimmedOfUnicodeBlanksOnly)
{
    struct Case {
        const char* name;
        QString typed;
        const char* sent;  // null: left out
    };
    // U+200B is a format character and not a space separator, so it stays in the credential
    // although it cannot be seen.
    const Case cases[] = {
        {"tab and line feeds", "\t\n\v\f\r", nullptr},
        {"next line, line and paragraph separators", QString::fromUtf16(u"\u0085\u2028\u2029"), nullptr},
        {"no-break and ideographic spaces", QString::fromUtf16(u"\u00A0k\u3000"), "k"},
        {"zero-width space is not blank", QString::fromUtf16(u"\u200Bk"), "\u200Bk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalAdminProviderDraft draft;
        draft.accessToken = c.typed;
        // The body is parsed again so that the comparison is on the value and does not depend on
        // how the encoder escapes characters.
        const JsonValue body = parseJson(draft.encoded(Provider::mercadoPago));
        const JsonValue* token = body.find("accessToken");
        if (!c.sent) {
            EXPECT_FALSE(token);
            // For a blank credential the missing key is the right result, so the checks below must
            // be skipped.
            continue;
        }
        // Stops the test here if the key is missing, since the next line dereferences the pointer.
        ASSERT_TRUE(token);
        EXPECT_EQ(token->toQString(), QString::fromUtf8(c.sent));
    }
}

TEST(ZeltoTerminalAdminProviderDraftTest, TheDraftNeverPrintsItsCredentials)
{
    TerminalAdminProviderDraft draft;
    draft.apiKey = "sk_live_secret";
    draft.accessToken = "APP_USR-secret";
    QString printed;
    // Streams into a string so the output can be compared exactly; nospace keeps QDebug from
    // adding a blank after the draft.
    QDebug(&printed).nospace() << draft;
    EXPECT_EQ(printed, "ZeltoTerminalAdminProviderDraft(redacted)");
    EXPECT_EQ(draft.description(), printed);
    // Only credentials were set above, so clearing them must give back a default draft.
    draft.clearCredentials();
    EXPECT_EQ(draft, TerminalAdminProviderDraft()) << "the rest was empty";

    draft.terminals = {{"A", std::nullopt, true, true}, {"B", std::nullopt, true, false}};
    // Moving the default to B also clears it on A, which keeps the draft within the single default
    // that encoding demands.
    draft.setDefaultTerminal(1, true);
    EXPECT_FALSE(draft.terminals[0].isDefault);
    EXPECT_TRUE(draft.terminals[1].isDefault);
    // Switching the default off does not hand it to another device; having none is a valid state.
    draft.setDefaultTerminal(1, false);
    EXPECT_FALSE(draft.terminals[0].isDefault || draft.terminals[1].isDefault);
    // Index 5 is outside the list of two and must change nothing.
    draft.setDefaultTerminal(5, true);
    EXPECT_FALSE(draft.terminals[0].isDefault || draft.terminals[1].isDefault);
}

TEST(ZeltoTerminalAdminProviderDraftTest, SummariesReadOnlyForTheBranchAndDraftWithoutSecrets)
{
    // The reply tells whether credentials are stored through flags such as hasApiKey and holds
    // none of their values, which is why the draft made from it has an empty API key.
    const QByteArray reply =
        R"({"settings":{"branchDocumentId":"branch-1","enabled":true,"configured":true,"hasWebhookSecret":true,)"
        R"("hasApiKey":true,"apiUrl":"https://clip.example","terminals":[{"serialNumber":"S1","enabled":true,"isDefault":false}],)"
        R"("printOnTerminal":"ticket","webhookUrl":null}})";
    const Summary summary = Summary::read(reply, OperationSettingsSamples::scope());
    EXPECT_FALSE(summary.webhookUrl);
    const TerminalAdminProviderDraft clean = summary.cleanDraft();
    EXPECT_TRUE(clean.enabled);
    EXPECT_EQ(clean.apiURL, "https://clip.example");
    EXPECT_EQ(clean.printOnTerminal, TerminalAdminProviderDraft::PrintMode::ticket);
    EXPECT_TRUE(clean.apiKey.isEmpty());

    // Changes the branch in the bytes and nothing else, so the reply still decodes and the refusal
    // comes from the comparison with the scope.
    QByteArray other = reply;
    other.replace("branch-1", "branch-2");
    // EXPECT_THROW checks just the type, so the inner handler compares the value first and then
    // rethrows for the macro to see.
    EXPECT_THROW(
        try { Summary::read(other, OperationSettingsSamples::scope()); } catch (const Error& e) {
            EXPECT_EQ(e, Error::invalidResponse());
            throw;
        },
        Error);
    // The branch is right in all three, so it cannot be the cause: the first lacks the settings
    // wrapper, the second lacks the flags, and the third has the number 1 where a boolean belongs.
    // These are decoding failures, hence JsonError.
    for (const char* broken : {R"({"branchDocumentId":"branch-1"})", R"({"settings":{"branchDocumentId":"branch-1"}})",
                               R"({"settings":{"branchDocumentId":"branch-1","enabled":true,"configured":true,"hasWebhookSecret":1}})"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(Summary::read(broken, OperationSettingsSamples::scope()), JsonError);
    }
}

}  // namespace
