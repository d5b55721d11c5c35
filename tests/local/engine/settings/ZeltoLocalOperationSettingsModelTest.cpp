/*
 * Checks which edited preferences the settings model writes to a register, when its save button is
 * on, and what a refused save leaves behind. Each fixture test opens a register on a database
 * file, builds models over it, hands them a draft or a discount policy, and compares the model and
 * the store after save(). Several models can share one register, so a save has to lay its own
 * fields over the current record. The last test needs no register: it covers the conversion
 * between percentage text and basis points.
 */
#include <gtest/gtest.h>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/settings/ZeltoLocalOperationSettingsModel.h"

namespace {

using Model = ZeltoLocalOperationSettingsModel;

class ZeltoLocalOperationSettingsModelTest : public LocalTest::Fixture {
protected:
    // A record with every field set to something other than the standard.
    static ZeltoLocalOperationPreferences stored()
    {
        // Card, transfer and discount policy are left as the record's constructor sets them, so a
        // test that tells draft from store by these fields leans on the defaults.
        ZeltoLocalOperationPreferences preferences;
        preferences.allowOutOfStock = true;
        preferences.cashEnabled = false;
        preferences.transferInstructions = QStringLiteral("CLABE 0123");
        preferences.receiptBusinessName = QStringLiteral("Papelería Robles");
        preferences.receiptFooter = QStringLiteral("Gracias");
        preferences.demoQuoteValidityDays = 20;
        return preferences;
    }

    // Each register of one test on a database of its own.
    std::unique_ptr<ZeltoDemoRegister> open(bool freeLocal, std::optional<ZeltoLocalOperationPreferences> preferences)
    {
        ZeltoDemoState state = business(freeLocal);
        // A free local business starts without a quote validity, so in that mode a field that was
        // not taken reads back as absent, not as 20. The argument is a copy, so the caller's
        // record keeps its value.
        if (freeLocal && preferences)
            preferences->demoQuoteValidityDays.reset();
        // With nullopt the business holds no preferences record at all, which is where the tests
        // on absent fields begin.
        state.localOperationPreferences = preferences;
        // The counter goes up before use, so the first file is register-1.sqlite3. A test that
        // opens four registers in a loop needs four names, or a later case would meet the data of
        // an earlier one.
        const QString name = QStringLiteral("register-%1.sqlite3").arg(++m_opened);
        return freeLocal ? openFree(state, name) : openDemo(state, name);
    }

private:
    // The test library builds a new fixture object for each test, so the count starts again from
    // zero there.
    int m_opened = 0;
};

// Runs the same edits through both variants and both modes, then compares changes() field by field
// with the draft and with the record as it stood before.
TEST_F(ZeltoLocalOperationSettingsModelTest, ChangesTakeOnlyTheVariantsFieldsOverTheStoredRecord)
{
    // Every field edited in the draft and the policy; which of them a save
    // takes depends on the variant and the mode.
    ZeltoLocalOperationPreferences edited;
    // These values are picked to differ from stored(): out of stock goes from true to false, cash
    // from false to true, validity from 20 to 30. An equal value could not show which side a field
    // came from.
    edited.allowOutOfStock = false;
    edited.cashEnabled = true;
    edited.cardEnabled = false;
    edited.transferEnabled = false;
    edited.transferInstructions = QStringLiteral("Banco 9");
    edited.receiptBusinessName = QStringLiteral("Otro nombre");
    edited.receiptFooter = QStringLiteral("Otro pie");
    edited.demoQuoteValidityDays = 30;
    // stored() sets no policy, so a policy that is taken shows up as a present value.
    ZeltoDemoDiscountPolicy policy;
    policy.enabled = true;

    struct Case {
        const char* name;
        bool receiptOnly;
        bool freeLocal;
        // Which edited groups a save takes: sales fields, receipt fields,
        // quote validity, policy.
        bool sales;
        bool receipt;
        bool validity;
        bool takesPolicy;
    };
    // The receipt variant takes the same two fields in both modes. The sales variant takes
    // validity and policy in the demonstration alone: there the validity becomes 30, while in free
    // local it stays absent, as open() left it.
    const Case cases[] = {
        {"receipt variant, demonstration", true, false, false, true, false, false},
        {"receipt variant, free local", true, true, false, true, false, false},
        {"sales variant, demonstration", false, false, true, false, true, true},
        {"sales variant, free local", false, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZeltoDemoRegister> store = open(c.freeLocal, stored());
        // Copied before the model sees an edit, because the save further down changes what
        // localSettings() returns.
        const ZeltoLocalOperationPreferences before = store->localSettings();
        Model model(*store, c.receiptOnly);
        model.setDraft(edited);
        model.setPolicy(policy);
        const ZeltoLocalOperationPreferences changes = model.changes();
        // Generic parameters let one check serve flags, texts and optionals. A failure is reported
        // at this one place, so the trace with the case's name is what tells the rows apart.
        const auto expect = [](bool taken, const auto& actual, const auto& fromDraft, const auto& fromStore) {
            EXPECT_EQ(actual, taken ? fromDraft : fromStore);
        };
        expect(c.sales, changes.allowOutOfStock, edited.allowOutOfStock, before.allowOutOfStock);
        expect(c.sales, changes.cashEnabled, edited.cashEnabled, before.cashEnabled);
        expect(c.sales, changes.cardEnabled, edited.cardEnabled, before.cardEnabled);
        expect(c.sales, changes.transferEnabled, edited.transferEnabled, before.transferEnabled);
        expect(c.sales, changes.transferInstructions, edited.transferInstructions, before.transferInstructions);
        expect(c.receipt, changes.receiptBusinessName, edited.receiptBusinessName, before.receiptBusinessName);
        expect(c.receipt, changes.receiptFooter, edited.receiptFooter, before.receiptFooter);
        expect(c.validity, changes.demoQuoteValidityDays, edited.demoQuoteValidityDays, before.demoQuoteValidityDays);
        expect(c.takesPolicy, changes.demoDiscountPolicy, std::optional(policy), before.demoDiscountPolicy);

        // The save has to store exactly what changes() announced. Afterwards the button is off,
        // although the draft handed in also held fields this variant does not take.
        model.save();
        EXPECT_EQ(model.state().failure, std::nullopt);
        EXPECT_EQ(store->localSettings(), changes);
        EXPECT_TRUE(model.state().saved);
        EXPECT_FALSE(model.canSave());
    }
}

TEST_F(ZeltoLocalOperationSettingsModelTest, StoredChangesOfTheOtherPaneAreNeverWrittenBack)
{
    // Both models are built before either saves, so the sales model starts from a record without
    // the new receipt name. Were its whole draft written back, that name would be lost.
    std::unique_ptr<ZeltoDemoRegister> store = open(false, std::nullopt);
    Model sales(*store, false);
    Model receipt(*store, true);
    ZeltoLocalOperationPreferences draft = receipt.state().draft;
    draft.receiptBusinessName = QStringLiteral("Cafetería Sur");
    receipt.setDraft(draft);
    receipt.save();
    draft = sales.state().draft;
    draft.cardEnabled = false;
    sales.setDraft(draft);
    sales.save();
    EXPECT_EQ(store->localSettings().receiptBusinessName, QStringLiteral("Cafetería Sur"));
    EXPECT_FALSE(store->localSettings().cardEnabled);
}

TEST_F(ZeltoLocalOperationSettingsModelTest, AnUntouchedPolicyAndValidityStayAbsent)
{
    std::unique_ptr<ZeltoDemoRegister> store = open(false, std::nullopt);
    Model model(*store, false);
    // The field shows 15 while none is set, and nothing writes it.
    ZeltoLocalOperationPreferences draft = model.state().draft;
    // One unrelated edit gives the save something to write, so a preferences record comes into
    // being whose other fields can be checked.
    draft.allowOutOfStock = true;
    model.setDraft(draft);
    model.save();
    // Stops the test when no record was made, since the next lines dereference it. They read the
    // stored state itself and not localSettings().
    ASSERT_TRUE(store->state().localOperationPreferences);
    EXPECT_EQ(store->state().localOperationPreferences->demoDiscountPolicy, std::nullopt);
    EXPECT_EQ(store->state().localOperationPreferences->demoQuoteValidityDays, std::nullopt);

    // Switching the policy on stores the whole edited policy, role limits too.
    ZeltoDemoDiscountPolicy policy = model.state().policy;
    // Only the switch is changed; the role limits come from the policy the model already showed.
    policy.enabled = true;
    model.setPolicy(policy);
    model.save();
    EXPECT_EQ(store->localSettings().demoDiscountPolicy, policy);
    EXPECT_EQ(store->localSettings().demoDiscountPolicy->limits, ZeltoDemoDiscountPolicy::standardLimits());

    // Typing 15 stores 15.
    draft = model.state().draft;
    // The number equals the one shown for an absent value, but here it is set in the draft, so it
    // counts as an edit and is stored.
    draft.demoQuoteValidityDays = 15;
    model.setDraft(draft);
    model.save();
    EXPECT_EQ(store->localSettings().demoQuoteValidityDays, 15);
}

TEST_F(ZeltoLocalOperationSettingsModelTest, TheButtonFollowsEditsAndTheRight)
{
    std::unique_ptr<ZeltoDemoRegister> store = open(false, std::nullopt);
    Model model(*store, false);
    EXPECT_FALSE(model.canSave());
    ZeltoLocalOperationPreferences draft = model.state().draft;
    // Cash goes off and on again. The button follows the difference from the stored record, not
    // the fact that something was touched, so it goes off once the values agree.
    draft.cashEnabled = false;
    model.setDraft(draft);
    EXPECT_TRUE(model.canSave());
    draft.cashEnabled = true;
    model.setDraft(draft);
    EXPECT_FALSE(model.canSave());

    draft.cardEnabled = false;
    model.setDraft(draft);
    // Taking the administrator role away leaves the card edit in place: isEdited() stays true
    // while canSave() turns false.
    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    EXPECT_TRUE(model.isEdited());
    EXPECT_FALSE(model.canSave());
    // The register refuses too, should a save get through.
    model.save();
    EXPECT_EQ(model.state().failure,
              QStringLiteral("Selecciona al administrador de demostración para cambiar estos ajustes."));
}

TEST_F(ZeltoLocalOperationSettingsModelTest, ARefusedSaveKeepsTheEditsAndItsMessageUntilASuccess)
{
    std::unique_ptr<ZeltoDemoRegister> store = open(false, std::nullopt);
    Model model(*store, false);
    struct Case {
        const char* name;
        // Takes both the draft and the policy, since three cases spoil the first and one the
        // second.
        std::function<void(ZeltoLocalOperationPreferences&, ZeltoDemoDiscountPolicy&)> edit;
        const char* message;
    };
    // The bad values lie just outside or well outside the limits named in the messages: 0 and 400
    // against 1 to 365, and 2,001 units against 2,000.
    const Case cases[] = {
        {"quote validity 0",
         [](auto& draft, auto&) { draft.demoQuoteValidityDays = 0; },
         "La vigencia de cotizaciones debe estar entre 1 y 365 días."},
        {"quote validity 400",
         [](auto& draft, auto&) { draft.demoQuoteValidityDays = 400; },
         "La vigencia de cotizaciones debe estar entre 1 y 365 días."},
        {"instructions of 2 001 units",
         [](auto& draft, auto&) { draft.transferInstructions = QString(2'001, u'x'); },
         "Las instrucciones de transferencia admiten hasta 2,000 caracteres."},
        {"approval validity of one minute",
         [](auto&, auto& policy) {
             policy.enabled = true;
             policy.minutes = 1;
         },
         "Revisa el máximo, los límites por rol y la vigencia del descuento."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case starts from the stored values. Refused saves leave the
        // register alone, so the cases can share it.
        Model fresh(*store, false);
        ZeltoLocalOperationPreferences draft = fresh.state().draft;
        ZeltoDemoDiscountPolicy policy = fresh.state().policy;
        c.edit(draft, policy);
        fresh.setDraft(draft);
        fresh.setPolicy(policy);
        const ZeltoDemoState before = store->state();
        fresh.save();
        EXPECT_EQ(fresh.state().failure, QString::fromUtf8(c.message));
        EXPECT_FALSE(fresh.state().saved);
        // The draft still holds the refused value, so it can be corrected without typing the rest
        // again.
        EXPECT_EQ(fresh.state().draft, draft);
        EXPECT_EQ(fresh.state().policy, policy);
        EXPECT_EQ(store->state(), before);
    }

    // A receipt name with spaces is stored trimmed and shown trimmed; the
    // notice stays until a real edit.
    Model receipt(*store, true);
    ZeltoLocalOperationPreferences draft = receipt.state().draft;
    draft.receiptBusinessName = QStringLiteral("  Cafetería Sur  ");
    receipt.setDraft(draft);
    receipt.save();
    EXPECT_EQ(store->localSettings().receiptBusinessName, QStringLiteral("Cafetería Sur"));
    EXPECT_EQ(receipt.state().draft.receiptBusinessName, QStringLiteral("Cafetería Sur"));
    EXPECT_TRUE(receipt.state().saved);
    // Read again after the save, so that the footer is the only difference from the stored record
    // and the notice goes off because of it.
    draft = receipt.state().draft;
    draft.receiptFooter = QStringLiteral("Vuelva pronto");
    receipt.setDraft(draft);
    EXPECT_FALSE(receipt.state().saved);
}

TEST_F(ZeltoLocalOperationSettingsModelTest, AllThreeTendersOffIsSaved)
{
    std::unique_ptr<ZeltoDemoRegister> store = open(true, std::nullopt);
    Model model(*store, false);
    ZeltoLocalOperationPreferences draft = model.state().draft;
    // No rule asks for one tender to stay on: the save succeeds and the register then offers an
    // empty list of payment methods.
    draft.cashEnabled = draft.cardEnabled = draft.transferEnabled = false;
    model.setDraft(draft);
    model.save();
    EXPECT_EQ(model.state().failure, std::nullopt);
    EXPECT_TRUE(store->paymentMethods().empty());
}

TEST(ZeltoLocalOperationSettingsModel, PercentagesAreReadIntoBasisPoints)
{
    struct Case {
        const char* entry;
        std::optional<int64_t> points;
    };
    // One percent is 100 points, and halves round up: 0.005 % is 0.5 points and gives 1, 0.004 %
    // is 0.4 and gives 0, 12.345 is 1,234.5 and gives 1,235. Anything over 10,000 points is
    // refused, so 100.01 % has no value, and neither has a decimal comma or a number too long for
    // 64 bits.
    const Case cases[] = {
        {"50 %", 5'000},       {"50%", 5'000},        {"50", 5'000},     {"100 %", 10'000},   {"100.00 %", 10'000},
        {"0.005 %", 1},        {"0.004 %", 0},        {"12.345", 1'235}, {"0", 0},            {" 7.5 % ", 750},
        {"150 %", std::nullopt}, {"100.01 %", std::nullopt}, {"-5 %", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt}, {"1,5", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::basisPoints(QString::fromUtf8(c.entry)), c.points) << c.entry;

    // The way back drops trailing zeros: 1,250 points read 12.5%, not 12.50%.
    EXPECT_EQ(Model::percentText(5'000), QStringLiteral("50%"));
    EXPECT_EQ(Model::percentText(1), QStringLiteral("0.01%"));
    EXPECT_EQ(Model::percentText(1'250), QStringLiteral("12.5%"));
    EXPECT_EQ(Model::percentText(0), QStringLiteral("0%"));
}

}  // namespace
