/*
 * Checks how a branch's terminal assignments are read, listed, edited and encoded for saving.
 * Reading tests start from one valid JSON document, change a single thing in it and pass it on as
 * bytes. The settings that come out serve as a draft, which the inventory merges with the saved
 * terminals; other tests build a draft by hand, edit its Point devices or encode it with a
 * revision. Input that cannot be decoded must end in JsonError, while decoded input that breaks a
 * rule must end in the operation settings error.
 */
#include <functional>

#include <gtest/gtest.h>

#include "OperationSettingsSamples.h"
#include "admin/operations/ZeltoOperationSettingsError.h"
#include "admin/operations/ZeltoTerminalAdminAssignments.h"

namespace {

using Assignments = ZeltoTerminalAdminAssignments;
using Draft = ZeltoTerminalAdminAssignmentsDraft;
using Error = ZeltoOperationSettingsError;

// The three terminals differ in their flags so that each gives another status: A1 is enabled and
// configured, 55 is enabled but not configured, P9 is configured but disabled. Of the two Point
// terminals only 55 is also in the settings' pointTerminals, which the inventory test relies on.
// Each call parses afresh, so a case may edit its result freely.
JsonValue document()
{
    return parseJson(R"({"branchDocumentId":"branch-1","branchName":"Centro","revision":"r1","migratedFromBranchDefaults":false,)"
                     R"("terminals":[{"key":"clip:A1","provider":"clip","reference":"A1","label":"Mostrador","enabled":true,"configured":true},)"
                     R"({"key":"mercado_pago_point:55","provider":"mercado_pago_point","reference":"55","label":"Vieja","enabled":true,"configured":false},)"
                     R"({"key":"mercado_pago_point:P9","provider":"mercado_pago_point","reference":"P9","label":"Caja","enabled":false,"configured":true}],)"
                     R"("members":[{"userId":"u1","name":"Ana","role":"ventas","eligible":true}],)"
                     R"("settings":{"sharedTerminalKeys":["clip:A1"],"userAssignments":{"u1":"mercado_pago_point:55"},)"
                     R"("pointTerminals":[{"terminalId":"55","label":"Vieja","enabled":true}]}})");
}

// Writes the tree back to bytes first, so an edited document takes the same path through the
// parser as a reply would. The scope has to belong to branch-1, or the unedited document would be
// refused.
Assignments readTerminalAdminAssignments(const JsonValue& json)
{
    return Assignments::read(writeJsonBytes(json), OperationSettingsSamples::scope());
}

// Passes only if the action throws an Error equal to the expected one. A normal return is recorded
// as a failure, and an exception of another type is not caught here, so it fails the running test.
void expectRefusal(const std::function<void()>& action, const Error& expected)
{
    try {
        action();
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e, expected) << e.description().toStdString();
    }
}

TEST(ZeltoTerminalAdminAssignmentsTest, DocumentsThatBreakTheirRulesAreRefusedAndParseErrorsPass)
{
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> edit;
        // True where decoding itself must fail, which surfaces as JsonError rather than as Error.
        bool decoding = false;
    };
    // Builds an edit that appends one terminal to the three valid ones, so the added entry is the
    // sole cause of a refusal. The edit runs after this lambda has returned; it holds a copy of
    // the pointer, and the string literal behind it lives as long as the program.
    const auto terminal = [](const char* text) {
        return [text](JsonValue& j) {
            JsonValue list = *j.find("terminals");
            list.push(parseJson(text));
            j.set("terminals", list);
        };
    };
    // A key must be the provider, a colon and the reference, compared with case: reference A1 of
    // clip needs "clip:A1", so "clip:a1" is refused. The repeated key is well formed by itself and
    // fails because A1 is already in the list.
    const Case cases[] = {
        {"another branch", [](JsonValue& j) { j.set("branchDocumentId", "branch-2"); }},
        {"empty revision", [](JsonValue& j) { j.set("revision", ""); }},
        {"key case differs from reference", terminal(R"({"key":"clip:a1","provider":"clip","reference":"A1","label":"x","enabled":true,"configured":true})")},
        {"repeated key", terminal(R"({"key":"clip:A1","provider":"clip","reference":"A1","label":"x","enabled":true,"configured":true})")},
        {"empty reference", terminal(R"({"key":"clip:","provider":"clip","reference":"","label":"x","enabled":true,"configured":true})")},
        {"repeated member", [](JsonValue& j) {
             JsonValue list = *j.find("members");
             list.push(list.array()[0]);
             j.set("members", list);
         }},
        {"unknown provider", terminal(R"({"key":"visa:7","provider":"visa","reference":"7","label":"x","enabled":true,"configured":true})"), true},
        {"settings missing", [](JsonValue& j) {
             // Copies every pair except settings into a new object, so the key is absent rather
             // than null.
             JsonValue copy(JsonValue::Object{});
             for (const auto& [key, value] : j.object())
                 if (key != "settings")
                     copy.set(key, value);
             j = copy;
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue json = document();
        c.edit(json);
        if (c.decoding)
            EXPECT_THROW(readTerminalAdminAssignments(json), JsonError);
        else
            expectRefusal([&] { readTerminalAdminAssignments(json); }, Error::invalidResponse());
    }
}

TEST(ZeltoTerminalAdminAssignmentsTest, TheInventoryOffersTheDraftsPointDevicesInPlaceOfTheSavedOnes)
{
    const Assignments doc = readTerminalAdminAssignments(document());
    // The status needs both flags to say the terminal is ready: 55 lacks configured and P9 lacks
    // enabled, and each gets its own text.
    EXPECT_EQ(doc.terminals[0].title(), "Clip · Mostrador");
    EXPECT_EQ(doc.terminals[1].status(), "Sin configurar");
    EXPECT_EQ(doc.terminals[2].status(), "Deshabilitada");
    EXPECT_EQ(doc.terminals[0].status(), "Lista para cobro");

    Draft draft = doc.settings;
    // Five entries yield two new rows. " 55 " is trimmed to 55 and, having no label, shows its ID;
    // the second 55 repeats it and the blank ID is skipped. P9 is already among the saved
    // terminals that stay, so it keeps its place and the label Caja instead of Repetida. 77 comes
    // last.
    draft.pointTerminals = {{" 55 ", "", true}, {"55", "Otra", true}, {"  ", "Blanca", true}, {"P9", "Repetida", true},
                            {"77", "Nueva", false}};
    std::vector<QString> keys, labels, references;
    std::vector<bool> configured;
    for (const auto& t : doc.inventory(draft)) {
        keys.push_back(t.key);
        labels.push_back(t.label);
        references.push_back(t.reference);
        configured.push_back(t.configured);
    }
    EXPECT_EQ(keys, (std::vector<QString>{"clip:A1", "mercado_pago_point:P9", "mercado_pago_point:55", "mercado_pago_point:77"}));
    EXPECT_EQ(labels, (std::vector<QString>{"Mostrador", "Caja", "55", "Nueva"}));
    EXPECT_EQ(references[2], "55");
    // Some Point terminal of the document is configured (P9).
    EXPECT_EQ(configured, (std::vector<bool>{true, true, true, true}));

    // With P9 as the single terminal and not configured, the draft's devices have no configured
    // Point terminal to follow, so 77, the last row, is not configured either.
    JsonValue none = document();
    none.set("terminals", parseJson(R"([{"key":"mercado_pago_point:P9","provider":"mercado_pago_point","reference":"P9","label":"Caja","enabled":true,"configured":false}])"));
    EXPECT_FALSE(readTerminalAdminAssignments(none).inventory(draft).back().configured);
}

TEST(ZeltoTerminalAdminAssignmentsTest, ChangingOrRemovingAPointIDDropsItsSharesAndAssignments)
{
    Draft draft;
    draft.pointTerminals = {{" 55", "A", true}, {"66", "B", true}};
    // The share of 55 is listed twice to show that every copy goes, not just the first. The stored
    // ID is " 55", so it must be trimmed before its key can match.
    draft.sharedTerminalKeys = {"mercado_pago_point:55", "clip:A1", "mercado_pago_point:55", "mercado_pago_point:66"};
    draft.userAssignments = {{"u1", "mercado_pago_point:55"}, {"u2", "clip:A1"}, {"u3", "mercado_pago_point:55"}};
    // The old key is dropped, not renamed to 56: u1 and u3 lose their assignment, while u2 on
    // clip:A1 is untouched.
    draft.changePointID(0, "56 ");
    EXPECT_EQ(draft.pointTerminals[0].terminalId, "56 ") << "stored as typed";
    EXPECT_EQ(draft.sharedTerminalKeys, (QStringList{"clip:A1", "mercado_pago_point:66"}));
    EXPECT_EQ(draft.userAssignments, (std::map<QString, QString>{{"u2", "clip:A1"}}));
    const Draft before = draft;
    // The list holds two devices, so 2 is the first index past the end.
    draft.changePointID(2, "x");
    draft.removePoint(-1);
    EXPECT_EQ(draft, before) << "an index outside the list changes nothing";
    draft.removePoint(1);
    EXPECT_EQ(draft.sharedTerminalKeys, QStringList{"clip:A1"});
    ASSERT_EQ(draft.pointTerminals.size(), 1u);
}

TEST(ZeltoTerminalAdminAssignmentsTest, SaveBodiesAndTheirTwoRulesInOrder)
{
    const QString devices = QStringLiteral("Revisa los nombres y Terminal IDs de Point. Los identificadores no pueden repetirse.");
    const QString assignments = QStringLiteral("Revisa las asignaciones de terminales.");
    // IDs run from "0" upwards and are unique, so the count alone can break the devices rule; 250
    // passing also shows that a blank label is allowed.
    const auto points = [](int count) {
        std::vector<ZeltoTerminalAdminPointDevice> list;
        for (int i = 0; i < count; ++i)
            list.push_back({QString::number(i), QString(), true});
        return list;
    };
    const auto shared = [](int count) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << QStringLiteral("clip:%1").arg(i);
        return list;
    };
    struct Case {
        const char* name;
        std::function<void(Draft&, QString&)> edit;
        // Empty when the draft must encode.
        QString message;
    };
    // Limits are tested on both sides. The revision is measured in UTF-8 bytes, not characters:
    // 2048 times U+00F1 at two bytes each makes 4096 and passes, while 4097 plain letters fail. A
    // bad revision is reported with the devices message.
    const Case cases[] = {
        {"250 Point devices", [&](Draft& d, QString&) { d.pointTerminals = points(250); }, {}},
        {"251 Point devices", [&](Draft& d, QString&) { d.pointTerminals = points(251); }, devices},
        {"500 shared keys", [&](Draft& d, QString&) { d.sharedTerminalKeys = shared(500); }, {}},
        {"501 shared keys", [&](Draft& d, QString&) { d.sharedTerminalKeys = shared(501); }, assignments},
        {"same ID after trimming", [](Draft& d, QString&) { d.pointTerminals = {{" 55", "", true}, {"55", "", true}}; }, devices},
        {"blank ID", [](Draft& d, QString&) { d.pointTerminals = {{" ", "", true}}; }, devices},
        {"label of 201", [](Draft& d, QString&) { d.pointTerminals = {{"1", QString(201, 'a'), true}}; }, devices},
        {"empty revision", [](Draft&, QString& r) { r.clear(); }, devices},
        {"revision of 4097 bytes", [](Draft&, QString& r) { r = QString(4097, 'r'); }, devices},
        {"revision of 4096 bytes", [](Draft&, QString& r) { r = QString(2048, QChar(0x00F1)); }, {}},
        {"shared key without reference", [](Draft& d, QString&) { d.sharedTerminalKeys = {"clip:"}; }, assignments},
        {"assignment in capitals", [](Draft& d, QString&) { d.userAssignments = {{"u1", "CLIP:7"}}; }, assignments},
        {"assignment without user", [](Draft& d, QString&) { d.userAssignments = {{"", "clip:7"}}; }, assignments},
        {"devices before assignments", [](Draft& d, QString&) {
             // Both rules are broken here, and the devices message wins because that rule is
             // checked first.
             d.userAssignments = {{"", "clip:7"}};
             d.pointTerminals = {{"", "", true}};
         }, devices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draft draft;
        QString revision = QStringLiteral("r1");
        c.edit(draft, revision);
        const Draft before = draft;
        if (c.message.isEmpty())
            EXPECT_NO_THROW(draft.encoded(revision));
        else
            expectRefusal([&] { draft.encoded(revision); }, Error::invalidValue(c.message));
        // Encoding must leave the draft as typed, whether it succeeds or throws.
        EXPECT_EQ(draft, before);
    }

    Draft draft;
    draft.sharedTerminalKeys = {"clip:A1"};
    draft.userAssignments = {{"u1", "mercado_pago_point:55"}};
    // The ID is sent trimmed but the label keeps its spaces. The body is compared as text, so the
    // order of its keys counts too.
    draft.pointTerminals = {{" 55 ", " Caja ", false}};
    EXPECT_EQ(draft.encoded("r1"),
              R"({"revision":"r1","sharedTerminalKeys":["clip:A1"],"userAssignments":{"u1":"mercado_pago_point:55"},)"
              R"("pointTerminals":[{"terminalId":"55","label":" Caja ","enabled":false}]})");
}

}  // namespace
