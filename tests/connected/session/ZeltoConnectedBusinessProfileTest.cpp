/*
 * Checks which first task a business profile offers, which texts go with a task and which web
 * address the menu task opens. The two eligibility tests build profiles through one helper and
 * vary first the profile's values, then the two permission flags. The text and address tests call
 * static functions and need no profile. The last test compares whole profiles, two of them decoded
 * from JSON. Table rows run under a trace, so a failure names its row.
 */
#include <gtest/gtest.h>

#include "connected/session/ZeltoConnectedBusinessProfile.h"
#include "platform/JsonValue.h"

namespace {

using Profile = ZeltoConnectedBusinessProfile;
using Task = Profile::Task;

Profile profile(QString status, std::optional<QString> scope, int64_t revision, std::optional<Task> task)
{
    return Profile{std::move(status), std::move(scope), revision, task};
}

TEST(BusinessProfile, OnlyAConfiguredCompanyOrBranchProfileOffersItsTask)
{
    const QString configured = QStringLiteral("configured");
    const QString company = QStringLiteral("company");
    struct Case {
        const char* name;
        Profile profile;
        std::optional<Task> offered;
    };
    // Each refused row changes one value of the accepted first row. The status is compared
    // exactly, without trimming or folding case, and 0 is the lowest revision accepted.
    const Case cases[] = {
        {"configured company", profile(configured, company, 1, Task::firstSale), Task::firstSale},
        {"configured branch", profile(configured, QStringLiteral("branch"), 1, Task::firstSale), Task::firstSale},
        {"revision 0", profile(configured, company, 0, Task::firstSale), Task::firstSale},
        {"negative revision", profile(configured, company, -1, Task::firstSale), std::nullopt},
        {"status in capitals", profile(QStringLiteral("Configured"), company, 1, Task::firstSale), std::nullopt},
        {"status with a trailing space", profile(QStringLiteral("configured "), company, 1, Task::firstSale),
         std::nullopt},
        {"another scope", profile(configured, QStringLiteral("register"), 1, Task::firstSale), std::nullopt},
        {"no scope", profile(configured, std::nullopt, 1, Task::firstSale), std::nullopt},
        {"no task", profile(configured, company, 1, std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both permissions are granted, so a refusal can come only from the profile's own values.
        EXPECT_EQ(c.profile.eligibleTask(true, true), c.offered);
    }
}

TEST(BusinessProfile, TasksThatChangeTheCatalogNeedItsPermission)
{
    struct Case {
        Task task;
        bool catalogOnly;
    };
    // The table is written by hand, so a task added to the enum is tested only once it has a row
    // here.
    const Case tasks[] = {{Task::firstSale, false},  {Task::prepareMenu, true}, {Task::addService, true},
                          {Task::createQuote, false}, {Task::addCustomer, false}, {Task::manageInventory, true}};
    for (const Case& c : tasks) {
        SCOPED_TRACE(Profile::rawValue(c.task).toStdString());
        const Profile p = profile(QStringLiteral("configured"), QStringLiteral("branch"), 2, c.task);
        EXPECT_EQ(p.eligibleTask(true, false), c.task) << "the catalog right offers every task";
        EXPECT_EQ(p.eligibleTask(true, true), c.task);
        // With the second right alone, firstSale comes back as itself and prepareMenu gives
        // nothing. The explicit optional gives both arms of the conditional one type.
        EXPECT_EQ(p.eligibleTask(false, true), c.catalogOnly ? std::nullopt : std::optional<Task>(c.task));
        EXPECT_EQ(p.eligibleTask(false, false), std::nullopt) << "neither right: nothing";
    }
}

TEST(BusinessProfile, TheQuoteTaskLooksForAnArticleWhileTheOrderIsEmpty)
{
    // The flag is false while the order is empty, and createQuote then sends the user to look for
    // an article first.
    EXPECT_EQ(Profile::action(Task::createQuote, true), QStringLiteral("Ir a cotizaciones"));
    EXPECT_EQ(Profile::action(Task::createQuote, false), QStringLiteral("Buscar un artículo"));
    EXPECT_EQ(Profile::action(Task::prepareMenu, false), QStringLiteral("Abrir Quembino Web"));
    EXPECT_EQ(Profile::title(Task::manageInventory), QStringLiteral("Revisa tu inventario"));
}

TEST(BusinessProfile, TheMenuTaskOpensTheCompanysStockPageOnlyForAValidSubdomain)
{
    const QUrl session(QStringLiteral("https://%1/session").arg(Profile::webApplicationHost()));
    const auto stock = [](const QString& label) {
        return QUrl(QStringLiteral("https://%1.%2/erp/stock").arg(label, Profile::tenantDomain()));
    };
    struct Case {
        const char* name;
        std::optional<QString> subdomain;
        bool accepted;
    };
    // The accepted labels follow the rules of a DNS label: 1 to 63 characters, lower-case letters
    // and digits, hyphens only inside. The final line break has its own row because a pattern
    // ending in $ can also match before it.
    const Case cases[] = {
        {"inner hyphen", QStringLiteral("cafe-centro"), true},
        {"one character", QStringLiteral("a"), true},
        {"63 characters", QString(63, u'a'), true},
        {"digits", QStringLiteral("123"), true},
        {"64 characters", QString(64, u'a'), false},
        {"leading hyphen", QStringLiteral("-cafe"), false},
        {"trailing hyphen", QStringLiteral("cafe-"), false},
        {"capital", QStringLiteral("Cafe"), false},
        {"full stop", QStringLiteral("cafe.evil"), false},
        {"underscore", QStringLiteral("cafe_centro"), false},
        {"final line break", QStringLiteral("cafe\n"), false},
        {"empty", QString(), false},
        {"absent", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The subdomain is read only in accepted rows, so the absent one is never dereferenced.
        EXPECT_EQ(Profile::catalogURL(c.subdomain), c.accepted ? stock(*c.subdomain) : session);
    }
}

TEST(BusinessProfile, ProfilesDifferingInAnyMemberAreUnequalAndOneTextInTwoSpellingsIsEqual)
{
    const Profile base = profile(QStringLiteral("configured"), QStringLiteral("company"), 1, Task::firstSale);
    Profile newer = base;
    newer.revision = 2;
    EXPECT_NE(base, newer);
    Profile otherTask = base;
    otherTask.firstTask = Task::addCustomer;
    EXPECT_NE(base, otherTask);

    // "configuréd" composed and decomposed decode to one value.
    const auto decode = [](const char* status) {
        // Only status and revision are given, so decoding has to manage without a scope or a task.
        JsonValue json(JsonValue::Object{{"status", JsonValue(QString::fromUtf8(status))}, {"revision", JsonValue(int64_t(1))}});
        return ZeltoConnectedJson::fromJson<Profile>(json);
    };
    // C3 A9 is one code point, while e followed by CC 81 is two. QString compares code units and
    // would tell them apart unless both are brought to one form.
    EXPECT_EQ(decode("configur\xC3\xA9"), decode("configure\xCC\x81"));
}

}  // namespace
