/*
 * Checks the round trip of one settings section: a reply is read into a snapshot, the snapshot
 * gives a draft of texts and flags for editing, and the draft is converted back into the values of
 * a save. The round-trip tests change the draft and compare the exact bytes that would be sent.
 * The others feed replies or values that break a rule and compare the error. Money and percentages
 * are stored as hundredths of what the draft shows, and members that no field names have to keep
 * their value through a save.
 */
#include <functional>

#include <gtest/gtest.h>

#include "OperationSettingsSamples.h"
#include "admin/operations/ZeltoOperationSettingsError.h"
#include "admin/operations/ZeltoOperationSettingsRequest.h"
#include "admin/operations/ZeltoOperationSettingsSnapshot.h"

namespace {

using namespace OperationSettingsSamples;
using Snapshot = ZeltoOperationSettingsSnapshot;
using Section = ZeltoOperationSettingsSection;
using Value = ZeltoOperationSettingsValue;
using Error = ZeltoOperationSettingsError;

Snapshot read(Section s, const JsonValue& values, bool global = false)
{
    return Snapshot::read(bytes(section(s, values, global)), s, global, scope());
}

// The body a save of the snapshot with `draft` sends.
QByteArray saved(const Snapshot& snapshot, Section s, const ZeltoOperationSettingsDraft& draft)
{
    // savedValues() converts the draft and applies the section's rules, so a refused draft throws
    // here, before a request exists. The false asks for the section's usual level, not the global
    // one.
    ZeltoOperationSettingsRequest request{ZeltoOperationSettingsRequest::SaveConfiguration{s, false, snapshot.savedValues(draft, s)}};
    return *request.parameters(scope()).body;
}

// Holds the sorts of value a draft has to cope with: plain numbers, an amount sent as digits in a
// text, a null, and a member that no field names.
const JsonValue kCash = parseJson(
    R"({"warningDifferenceCents":1234,"noteRequiredDifferenceCents":5,"approvalRequiredDifferenceCents":"99999",)"
    R"("extraordinaryWithdrawCents":null,"auditTrail":{"keep":1.50}})");

TEST(ZeltoOperationSettingsSnapshotTest, DraftsAreEditedUnitsInTheCompanysLocale)
{
    const Snapshot cash = read(Section::cash, kCash);
    struct Case {
        const char* name;
        std::optional<QString> locale;
        QString warning, note, approval, withdraw;
    };
    // 1234 stored is shown as 12.34 and 5 as 0.05. The null gives an empty text, and an unknown
    // locale is written with a point, as with no locale.
    const Case cases[] = {
        {"no locale", std::nullopt, "12.34", "0.05", "999.99", ""},
        {"Mexico", QStringLiteral("es_MX"), "12.34", "0.05", "999.99", ""},
        {"Spain writes commas", QStringLiteral("es_ES"), "12,34", "0,05", "999,99", ""},
        {"unknown locale", QStringLiteral("zz_ZZ"), "12.34", "0.05", "999.99", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draft = cash.draft(c.locale);
        EXPECT_EQ(draft.size(), 4u) << "members no field names have no entry";
        EXPECT_EQ(draft.at("warningDifferenceCents"), Value::string(c.warning));
        EXPECT_EQ(draft.at("noteRequiredDifferenceCents"), Value::string(c.note));
        EXPECT_EQ(draft.at("approvalRequiredDifferenceCents"), Value::string(c.approval));
        EXPECT_EQ(draft.at("extraordinaryWithdrawCents"), Value::string(c.withdraw));
        EXPECT_EQ(cash.draft(c.locale), draft) << "the same values draft the same texts";
    }

    // 1.0 and 1 are one value: the same draft, so nothing to save.
    const Snapshot a = read(Section::quotes, parseJson(R"({"default_validity_days":1.0})"));
    const Snapshot b = read(Section::quotes, parseJson(R"({"default_validity_days":1})"));
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.draft(std::nullopt), b.draft(std::nullopt));

    const Snapshot discounts = read(Section::discounts, parseJson(R"({"enabled":"true","requireReason":true,"maxDiscountBasisPoints":true})"));
    const auto draft = discounts.draft(std::nullopt);
    EXPECT_EQ(draft.at("enabled"), Value::boolean(false)) << "only the flag true is on";
    EXPECT_EQ(draft.at("requireReason"), Value::boolean(true));
    EXPECT_EQ(draft.at("maxDiscountBasisPoints"), Value::string(QString())) << "a flag in a number field";
    // The reply lacks the whole parent object, and its dotted field still has an entry, which is
    // empty.
    EXPECT_EQ(draft.at("roleAutoApprovalBasisPoints.ventas"), Value::string(QString()));
}

TEST(ZeltoOperationSettingsSnapshotTest, AnAmountSentAsDigitsIsNotMultipliedByAnUnrelatedSave)
{
    const Snapshot cash = read(Section::cash, kCash);
    auto draft = cash.draft(std::nullopt);
    // Zero keeps the warning below the other two thresholds, as the order rule wants, and 10 fills
    // the amount that was null, since a blank number would be refused.
    draft["warningDifferenceCents"] = Value::string("0");
    draft["extraordinaryWithdrawCents"] = Value::string("10");
    // The approval amount came as the text 99999 and was drafted as 999.99. It goes back as the
    // number 99999, not as 9999900, which is what taking the text for whole units would give.
    // auditTrail comes along though the draft has no entry for it.
    EXPECT_EQ(saved(cash, Section::cash, draft),
              R"({"approvalRequiredDifferenceCents":99999,"auditTrail":{"keep":1.5},)"
              R"("extraordinaryWithdrawCents":1000,"noteRequiredDifferenceCents":5,"warningDifferenceCents":0})");
}

TEST(ZeltoOperationSettingsSnapshotTest, ThirtyEightDigitsRoundTripExactly)
{
    // A double holds about 17 significant digits, so a number that passed through one would not
    // come back the same. serial is no field and goes from the reply to the save without a draft
    // entry.
    const char* digits = "12345678901234567890123456789012345678";
    const Snapshot quotes = read(Section::quotes, parseJson(std::string(R"({"default_validity_days":30,"serial":)") + digits + "}"));
    EXPECT_EQ(saved(quotes, Section::quotes, quotes.draft(std::nullopt)),
              QByteArray(R"({"default_validity_days":30,"serial":)") + digits + "}");
    EXPECT_THROW(read(Section::quotes, parseJson(R"({"serial":123456789012345678901234567890123456789})")), JsonError)
        << "39 digits are not a value of this format";
}

TEST(ZeltoOperationSettingsSnapshotTest, DottedKeysWriteIntoTheirParentKeepingItsOtherMembers)
{
    // gerente is a role beyond the five listed ones and legacy is no field at all; both have to
    // come back.
    const Snapshot kept = read(Section::discounts, parseJson(
        R"({"enabled":true,"requireReason":false,"maxDiscountBasisPoints":1500,"requestExpiresMinutes":15,)"
        R"("roleAutoApprovalBasisPoints":{"ventas":500,"gerente":700},"legacy":[1,"a",null]})"));
    auto draft = kept.draft(std::nullopt);
    EXPECT_EQ(draft.at("roleAutoApprovalBasisPoints.ventas"), Value::string("5"));
    // The reply has no value for these four, and a blank number cannot be saved. 1 percent is
    // stored as 100.
    for (const char* role : {"administrador", "supervisor", "contador", "staff"})
        draft[QStringLiteral("roleAutoApprovalBasisPoints.") + role] = Value::string("1");
    // The comma is accepted although the draft was made without a locale: 7,5 is stored as 750,
    // under the maximum of 1500.
    draft["roleAutoApprovalBasisPoints.ventas"] = Value::string("7,5");
    EXPECT_EQ(saved(kept, Section::discounts, draft),
              R"({"enabled":true,"legacy":[1,"a",null],"maxDiscountBasisPoints":1500,"requestExpiresMinutes":15,)"
              R"("requireReason":false,"roleAutoApprovalBasisPoints":{"administrador":100,"contador":100,)"
              R"("gerente":700,"staff":100,"supervisor":100,"ventas":750}})");

    // The parent of the dotted keys is a text here, so there is nothing to write into: it has to
    // give way to a new object with the five roles.
    const Snapshot replaced = read(Section::discounts, parseJson(
        R"({"maxDiscountBasisPoints":0,"requestExpiresMinutes":0,"roleAutoApprovalBasisPoints":"none"})"));
    auto fresh = replaced.draft(std::nullopt);
    // Toggles hold flags and are passed over, so the two that the reply lacks are saved as false.
    // 2 becomes 200 for a percentage and stays 2 for the minutes. The roles then equal the
    // maximum, which is allowed.
    for (auto& [key, value] : fresh)
        if (value.kind() == Value::Case::string)
            value = Value::string("2");
    EXPECT_EQ(saved(replaced, Section::discounts, fresh),
              R"({"enabled":false,"maxDiscountBasisPoints":200,"requestExpiresMinutes":2,"requireReason":false,)"
              R"("roleAutoApprovalBasisPoints":{"administrador":200,"contador":200,"staff":200,"supervisor":200,"ventas":200}})");
}

TEST(ZeltoOperationSettingsSnapshotTest, SectionRulesRefuseInTheirOrder)
{
    const QString prefix = QStringLiteral("El prefijo debe tener entre 1 y 6 letras o números.");
    const QString bank = QStringLiteral("Indica el banco, el titular y una CLABE de 18 dígitos.");
    const QString order = QStringLiteral("Ordena los importes de menor a mayor: advertencia, motivo y autorización.");
    struct Case {
        const char* name;
        Section section;
        const char* values;
        QString message;  // empty when it saves
    };
    // The prefix is checked first, with transfers on or off; the bank details matter when enabled
    // is true. Cash thresholds may be equal, since the rule refuses a step down and not a tie.
    // With one of the three missing the order is not judged, so 200 before 100 passes in the last
    // row.
    const Case cases[] = {
        {"transfers off with blank bank", Section::transfers, R"({"enabled":false,"reference_prefix":"ABC1"})", {}},
        {"empty prefix", Section::transfers, R"({"enabled":false,"reference_prefix":""})", prefix},
        {"hyphen in prefix", Section::transfers, R"({"enabled":false,"reference_prefix":"ABC-1"})", prefix},
        {"seven letters", Section::transfers, R"({"enabled":false,"reference_prefix":"ABCDEFG"})", prefix},
        {"prefix with accent", Section::transfers, R"({"reference_prefix":"ÁBC"})", prefix},
        {"17-digit CLABE", Section::transfers,
         R"({"enabled":true,"reference_prefix":"A1","bank_name":"B","account_holder":"T","clabe":"01234567890123456"})", bank},
        {"18-digit CLABE", Section::transfers,
         R"({"enabled":true,"reference_prefix":"A1","bank_name":"B","account_holder":"T","clabe":"012345678901234567"})", {}},
        {"no holder", Section::transfers,
         R"({"enabled":true,"reference_prefix":"A1","bank_name":"B","account_holder":"","clabe":"012345678901234567"})", bank},
        {"prefix wins over bank", Section::transfers, R"({"enabled":true,"reference_prefix":"A-1"})", prefix},
        {"equal thresholds", Section::cash,
         R"({"warningDifferenceCents":100,"noteRequiredDifferenceCents":100,"approvalRequiredDifferenceCents":100})", {}},
        {"out of order", Section::cash,
         R"({"warningDifferenceCents":200,"noteRequiredDifferenceCents":100,"approvalRequiredDifferenceCents":300})", order},
        {"one blank", Section::cash,
         R"({"warningDifferenceCents":200,"noteRequiredDifferenceCents":100,"extraordinaryWithdrawCents":0})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Transfers go through a whole save (their texts may be blank); a
        // cash save converts every amount first, so a tree with a blank one
        // only reaches the rules directly.
        const Snapshot snapshot = read(c.section, parseJson(c.values));
        const auto draft = snapshot.draft(std::nullopt);
        const auto check = [&] {
            if (c.section == Section::transfers)
                snapshot.savedValues(draft, c.section);
            else
                Snapshot::validate(snapshot.values, c.section);
        };
        if (c.message.isEmpty()) {
            EXPECT_NO_THROW(check());
            continue;
        }
        try {
            check();
            ADD_FAILURE() << "saved";
        } catch (const Error& e) {
            EXPECT_EQ(e, Error::invalidValue(c.message)) << e.description().toStdString();
        }
        // The refused save must leave the snapshot as it was, so that the same texts can be
        // drafted again.
        EXPECT_EQ(snapshot.draft(std::nullopt), draft);
    }
}

TEST(ZeltoOperationSettingsSnapshotTest, TheFirstFieldInTheServicesOrderIsReported)
{
    const Snapshot cash = read(Section::cash, kCash);
    auto draft = cash.draft(std::nullopt);
    // Both texts are refused, for different reasons, so the sentence shows which field was reached
    // first: x is no number and 1.234 has three decimals.
    draft["warningDifferenceCents"] = Value::string("x");
    draft["approvalRequiredDifferenceCents"] = Value::string("1.234");
    try {
        cash.savedValues(draft, Section::cash);
        ADD_FAILURE();
    } catch (const Error& e) {
        // The sample lists the fields by key: approval comes first.
        EXPECT_EQ(e.description(), "Revisa el rango y los decimales en «Campo approvalRequiredDifferenceCents».");
    }
}

TEST(ZeltoOperationSettingsSnapshotTest, RepliesThatAreNotTheAskedSectionAreRefused)
{
    using Edit = std::function<void(JsonValue&)>;
    // Wraps a change to the field list as an edit of the whole reply. The list is copied out,
    // changed and set again. The change is captured by value because the returned edit is run
    // later, after this call has ended.
    const auto fieldsEdit = [](std::function<void(JsonValue::Array&)> change) {
        return [change](JsonValue& json) {
            JsonValue list = *json.find("fields");
            change(list.array());
            json.set("fields", list);
        };
    };
    struct Case {
        const char* name;
        Section section;
        bool global;
        Edit edit;
        // True when decoding itself must fail with JsonError; otherwise the reply decodes and is
        // refused as an invalid response.
        bool decoding = false;
    };
    // The row with the same key twice keeps the number of fields right, so a count would not
    // notice that another field is missing. The global card row needs no edit: that section does
    // not exist company-wide.
    const Case cases[] = {
        {"another branch", Section::cash, false, [](JsonValue& j) { j.set("branchDocumentId", "branch-2"); }},
        {"branch section without branch", Section::cash, false, [](JsonValue& j) { j.set("branchDocumentId", nullptr); }},
        {"branch section says tenant", Section::cash, false, [](JsonValue& j) { j.set("scope", "tenant"); }},
        {"tenant section with a branch", Section::quotes, false, [](JsonValue& j) { j.set("branchDocumentId", "branch-1"); }},
        {"tenant section says branch", Section::quotes, false, [](JsonValue& j) { j.set("scope", "branch"); }},
        {"global says branch", Section::cash, true, [](JsonValue& j) { j.set("scope", "branch"); }},
        {"global of a branch-only section", Section::card, true, [](JsonValue&) {}},
        {"empty title", Section::cash, false, [](JsonValue& j) { j.set("title", ""); }},
        {"title of 201", Section::cash, false, [](JsonValue& j) { j.set("title", std::string(201, 'a')); }},
        {"description of 3001", Section::cash, false, [](JsonValue& j) { j.set("description", std::string(3001, 'a')); }},
        {"one extra field", Section::quotes, false, fieldsEdit([](JsonValue::Array& f) {
             f.push_back(parseJson(R"({"key":"extra","title":"E","kind":"text"})"));
         })},
        {"one missing field", Section::cash, false, fieldsEdit([](JsonValue::Array& f) { f.pop_back(); })},
        {"the same key twice", Section::cash, false, fieldsEdit([](JsonValue::Array& f) { f[1] = f[0]; })},
        {"another kind", Section::quotes, false, fieldsEdit([](JsonValue::Array& f) { f[0].set("kind", "money"); })},
        {"empty field title", Section::quotes, false, fieldsEdit([](JsonValue::Array& f) { f[0].set("title", ""); })},
        {"minimum above maximum", Section::quotes, false, fieldsEdit([](JsonValue::Array& f) {
             // No value fits between these limits, so the field could not be filled in.
             f[0].set("minimum", JsonValue::number("5"));
             f[0].set("maximum", JsonValue::number("4.99"));
         })},
        {"minimum above the default maximum", Section::quotes, false, fieldsEdit([](JsonValue::Array& f) {
             // No maximum is sent, so the default of 100000000 applies and the minimum lies 0.01
             // above it.
             f[0].set("minimum", JsonValue::number("100000000.01"));
         })},
        {"select without options", Section::card, false, fieldsEdit([](JsonValue::Array& f) { f[0].set("options", nullptr); })},
        {"select with no option", Section::card, false, fieldsEdit([](JsonValue::Array& f) { f[0].set("options", JsonValue::emptyArray()); })},
        {"501 options", Section::card, false, fieldsEdit([](JsonValue::Array& f) {
             JsonValue::Array options;
             // The counter makes the values distinct, so it is the number of options that is
             // refused and not a repeated value.
             for (int i = 0; i < 501; ++i)
                 options.push_back(JsonValue(JsonValue::Object{{"value", std::to_string(i)}, {"label", "x"}}));
             f[0].set("options", JsonValue(options));
         })},
        {"repeated option value", Section::card, false, fieldsEdit([](JsonValue::Array& f) {
             f[0].set("options", parseJson(R"([{"value":"a","label":"A"},{"value":"a","label":"B"}])"));
         })},
        {"unknown kind", Section::quotes, false, fieldsEdit([](JsonValue::Array& f) { f[0].set("kind", "date"); }), true},
        {"option without label", Section::card, false, fieldsEdit([](JsonValue::Array& f) {
             // A missing member makes the option undecodable, while the repeated value above
             // decodes and is refused afterwards.
             f[0].set("options", parseJson(R"([{"value":"a"}])"));
         }), true},
        {"values not an object", Section::quotes, false, [](JsonValue& j) { j.set("values", JsonValue::emptyArray()); }, true},
        {"no title", Section::quotes, false, [](JsonValue& j) { j = parseJson(R"({"description":"","scope":"tenant","fields":[],"values":{}})"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values are empty, which is valid by itself, as the accepted reads after the loop
        // show.
        JsonValue json = section(c.section, JsonValue::emptyObject(), c.global);
        c.edit(json);
        if (c.decoding) {
            EXPECT_THROW(Snapshot::read(bytes(json), c.section, c.global, scope()), JsonError);
            continue;
        }
        try {
            Snapshot::read(bytes(json), c.section, c.global, scope());
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e, Error::invalidResponse());
        }
    }
    // Replies without an edit are accepted, so the refusals above come from the edits. Cash can be
    // read company-wide, where card in the table cannot.
    EXPECT_NO_THROW(read(Section::cash, JsonValue::emptyObject(), true));
    EXPECT_NO_THROW(read(Section::preferences, JsonValue::emptyObject()));
    EXPECT_THROW(Snapshot::read("{\"title\":", Section::cash, false, scope()), JsonError);
}

}  // namespace

// Stands after the unnamed namespace but still uses its read(), saved() and short names, which
// stay visible to the end of the file. An allowance is what a role may approve alone, stored like
// the maximum in hundredths of a percent.
TEST(ZeltoOperationSettingsSnapshotTest, NoRoleGrantsAloneMoreThanTheMaximum)
{
    // The samples title each field "Campo " and its key; a held role gets
    // its own title.
    const auto above = [](const QString& title) {
        return QStringLiteral("«%1» no puede ser mayor que «Campo maxDiscountBasisPoints»: ningún rol aprueba solo "
                              "un descuento que la organización no permite.")
            .arg(title);
    };
    // Every listed field filled: the administration's allowance and any
    // roles after the other four.
    const auto discounts = [](const char* roles) {
        // The maximum is 2000, which is 20 percent. The roles text continues the inner object, so
        // it starts with a comma, and the two braces close that object and the whole.
        return std::string(R"({"maxDiscountBasisPoints":2000,"requestExpiresMinutes":30,)"
                           R"("roleAutoApprovalBasisPoints":{"supervisor":0,"ventas":0,"contador":0,"staff":0)")
               + roles + "}}";
    };
    struct Case {
        const char* name;
        const char* roles;
        QString message;  // empty when it saves
    };
    // An allowance equal to the maximum passes and 2001 does not. cajero is not among the five
    // listed roles, yet it is held to the same bound, also when its amount comes as digits in a
    // text.
    const Case cases[] = {
        {"every role at the maximum", R"(,"administrador":2000,"cajero":2000)", {}},
        {"a listed role above it", R"(,"administrador":2001)",
         above(QStringLiteral("Campo roleAutoApprovalBasisPoints.administrador"))},
        {"a held role above it", R"(,"administrador":0,"cajero":2100)",
         above(QStringLiteral("Autoaprobación del rol «cajero»"))},
        {"a held role given as digits above it", R"(,"administrador":0,"cajero":"2100")",
         above(QStringLiteral("Autoaprobación del rol «cajero»"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot snapshot = read(Section::discounts, parseJson(discounts(c.roles)));
        // Nothing is edited, so the rule also covers allowances the reply already held: 2100
        // stands for 21 percent and is refused against 20.
        const auto draft = snapshot.draft(std::nullopt);
        if (c.message.isEmpty()) {
            EXPECT_NO_THROW(snapshot.savedValues(draft, Section::discounts));
            continue;
        }
        try {
            snapshot.savedValues(draft, Section::discounts);
            ADD_FAILURE() << "saved";
        } catch (const Error& e) {
            EXPECT_EQ(e, Error::invalidValue(c.message)) << e.description().toStdString();
        }
        EXPECT_EQ(snapshot.draft(std::nullopt), draft);
    }

    // A role the rules hold beyond the five listed is a field of its own,
    // after theirs; a member that is no number stays as it was, unedited.
    const Snapshot held = read(Section::discounts, parseJson(discounts(R"(,"administrador":0,"cajero":500,"notas":"libre")")));
    // Nine listed fields (two toggles, the maximum, the minutes and five roles) and one for
    // cajero; notas is a text and gets none. Asserted because back() below needs a list that is
    // not empty.
    ASSERT_EQ(held.fields.size(), 10u);
    EXPECT_EQ(held.fields.back().key, QStringLiteral("roleAutoApprovalBasisPoints.cajero"));
    auto draft = held.draft(std::nullopt);
    EXPECT_EQ(draft.at("roleAutoApprovalBasisPoints.cajero"), Value::string("5"));
    draft["roleAutoApprovalBasisPoints.cajero"] = Value::string("7,5");
    for (const char* role : {"administrador", "supervisor", "ventas", "contador", "staff"})
        draft[QStringLiteral("roleAutoApprovalBasisPoints.") + role] = Value::string("1");
    // The roles are compared as one run of text, so their sorted order counts as well: cajero
    // takes its place between administrador and contador, and 7,5 is stored as 750.
    EXPECT_TRUE(saved(held, Section::discounts, draft)
                    .contains(R"("roleAutoApprovalBasisPoints":{"administrador":100,"cajero":750,"contador":100,)"
                              R"("notas":"libre","staff":100,"supervisor":100,"ventas":100})"));
}
