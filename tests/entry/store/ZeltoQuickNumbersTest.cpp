/*
 * Checks how quick numbers are read from text, kept per scope in one JSON setting and shared
 * between running copies of the program. A save must respect what other processes have written
 * since the store was built, which child processes test one after another and then all at once. A
 * setting that cannot be read, or a file that takes no writes, must refuse the change with a
 * message and leave the stored value as it was. Most checks go through failureOf(), which turns a
 * refusal into its text.
 */
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "domain/ZeltoError.h"
#include "entry/store/ZeltoQuickNumberInput.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoSettings.h"
#include "support/TestChild.h"

namespace {

const QString kKey = QStringLiteral("zelto.quick-numbers.v1");
const QString kNone = QStringLiteral("(sin error)");
const ZeltoQuickNumberScope kDemo = ZeltoQuickNumberScope::demo();

// Gives a text in both outcomes, so a call that should succeed is compared with kNone. Only
// ZeltoError is caught; another exception escapes and fails the test. A value returned by the call
// is dropped.
template <class F>
QString failureOf(F&& call)
{
    try {
        call();
    } catch (const ZeltoError& error) {
        return error.message();
    }
    return kNone;
}

// A second copy of the program giving a number in the demonstration.
ZELTO_TEST_CHILD(assignQuickNumber)
{
    ZeltoQSettingsStore settings(arguments.value(0));
    ZeltoQuickNumbers store(settings, kKey);
    // The arguments after the file are the number, the article's id and its name, in the order
    // save() takes them.
    store.save(arguments.value(1), arguments.value(2), arguments.value(3), kDemo);
    return 0;
}

// A copy of the program that, once the parent lets it go, assigns the
// numbers from `first` on, one save each, to articles of its own.
ZELTO_TEST_CHILD(assignQuickNumbersAfterGo)
{
    ZeltoQSettingsStore settings(arguments.value(0));
    ZeltoQuickNumbers store(settings, kKey);
    const int first = arguments.value(1).toInt();
    const int count = arguments.value(2).toInt();
    // The store is built before this wait, so each copy starts its saves with a view that may lack
    // what the others write meanwhile.
    TestChild::sayThenWait("ready");
    for (int number = first; number < first + count; ++number)
        store.save(QString::number(number), QStringLiteral("p%1").arg(number), QStringLiteral("Artículo"), kDemo);
    return 0;
}

// Settings whose file stops taking writes: values still change in memory,
// as QSettings' own do, but sync() reports the failure.
class UnwritableSettings final : public ZeltoSettingsStore {
public:
    // Turned off by a test to make sync() fail from then on.
    bool writable = true;
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.setValue(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    bool contains(const QString& key) const override { return m_values.contains(key); }
    // Only the report fails: setValue() has already changed the value by then, so the store has to
    // put the old one back itself.
    bool sync() override { return writable; }

private:
    ZeltoMemorySettingsStore m_values;
};

// Each component is written as its length in UTF-8 bytes, a colon and its text, with nothing
// between components. "9:connected5:T-1002:B7" reads as 9 bytes "connected", 5 bytes "T-100", 2
// bytes "B7"; the lengths keep apart components that would run together. "ñ" is one character but
// two bytes, hence "2:ñ".
TEST(ZeltoQuickNumberScopeTest, KeysPrefixEveryComponentWithItsByteLength)
{
    struct Case {
        const char* name;
        ZeltoQuickNumberScope scope;
        QString key;
    };
    const Case cases[] = {
        {"demo", ZeltoQuickNumberScope::demo(), QStringLiteral("4:demo")},
        {"local", ZeltoQuickNumberScope::local(QStringLiteral("ab12")), QStringLiteral("5:local4:ab12")},
        {"connected", ZeltoQuickNumberScope::connected(QStringLiteral("T-100"), QStringLiteral("B7")),
         QStringLiteral("9:connected5:T-1002:B7")},
        {"bytes, not characters", ZeltoQuickNumberScope::local(QStringLiteral("ñ")), QStringLiteral("5:local2:ñ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scope.storageKey(), c.key);
    }
    ZeltoConnectedScope branch;
    // Differs from the document ID on purpose: the key must be made from tenantDocumentID, with no
    // trace of this value.
    branch.tenantID = QStringLiteral("ignored");
    branch.tenantDocumentID = QStringLiteral("T-100");
    branch.branchID = QStringLiteral("B7");
    EXPECT_EQ(ZeltoQuickNumberScope::connected(branch).storageKey(), QStringLiteral("9:connected5:T-1002:B7"));
}

TEST(ZeltoQuickNumberInputTest, ReadsOneToFourDigitsAfterLeadingZeros)
{
    EXPECT_EQ(ZeltoQuickNumberInput::number(QStringLiteral(" 007 ")), 7);
    // Seven characters are accepted, as the limit of four digits counts only after the leading
    // zeros.
    EXPECT_EQ(ZeltoQuickNumberInput::number(QStringLiteral("0009999")), 9999);
    // The last text is an Arabic-Indic five: a digit in Unicode, yet refused like the signs,
    // separators and inner blanks. "0000" has nothing left once its zeros are dropped, and "10000"
    // has one digit too many.
    for (const char16_t* text : {u"0", u"0000", u"10000", u"+5", u"-5", u"5.0", u"1,000", u"5 5", u"", u"٥"}) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(failureOf([&] { ZeltoQuickNumberInput::number(QString::fromUtf16(text)); }),
                  QStringLiteral("Escribe un número rápido del 1 al 9999."));
    }
    EXPECT_EQ(failureOf([] { ZeltoQuickNumberInput::quantity(QStringLiteral("0")); }),
              QStringLiteral("Escribe una cantidad del 1 al 9999."));
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder of its
// own.
class ZeltoQuickNumbersTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString file() const { return folder.filePath(QStringLiteral("settings.conf")); }
};

TEST_F(ZeltoQuickNumbersTest, AssignsPerScopeAndNeverMovesANumberBetweenArticles)
{
    ZeltoQSettingsStore settings(file());
    ZeltoQuickNumbers store(settings, kKey);
    const ZeltoQuickNumberScope local = ZeltoQuickNumberScope::local(QStringLiteral("INSTALL"));
    store.save(QStringLiteral("7"), QStringLiteral("cafe"), QStringLiteral("Café"), kDemo);
    EXPECT_EQ(failureOf([&] { store.save(QStringLiteral("7"), QStringLiteral("pan"), QStringLiteral("Pan"), kDemo); }),
              QStringLiteral("El número 7 ya está asignado a Café."));
    // A number is unique within its scope only, so 7 can be Café's in the demonstration and Pan's
    // in the local one.
    EXPECT_EQ(failureOf([&] { store.save(QStringLiteral("7"), QStringLiteral("pan"), QStringLiteral("Pan"), local); }),
              kNone);
    // Another free number frees the old one.
    store.save(QStringLiteral("8"), QStringLiteral("cafe"), QStringLiteral("Café"), kDemo);
    // Accepted now because an article holds one number at a time: Café's move to 8 released 7.
    store.save(QStringLiteral("7"), QStringLiteral("pan"), QStringLiteral("Pan"), kDemo);
    EXPECT_EQ(store.productID(7, kDemo), QStringLiteral("pan"));
    EXPECT_EQ(store.number(QStringLiteral("cafe"), kDemo), 8);
    EXPECT_EQ(failureOf([&] { store.productID(9, kDemo); }),
              QStringLiteral("El número 9 no está asignado en este inventario."));

    // Removing the last number of a scope removes the scope's key.
    store.save(QString(), QStringLiteral("pan"), QStringLiteral("Pan"), local);
    // Read through a separate QSettings, so this sees what was written and not what the store
    // remembers. The JSON goes from scope key to article id to that article's number and name.
    const JsonValue stored = parseJson(QSettings(file(), QSettings::IniFormat).value(kKey).toByteArray());
    EXPECT_FALSE(stored.contains(local.storageKey().toStdString()));
    EXPECT_EQ(stored.find("4:demo")->find("cafe")->find("number")->exactInteger(), 8);
}

TEST_F(ZeltoQuickNumbersTest, TwoProgramsAssigningInOneScopeKeepBothNumbers)
{
    ZeltoQSettingsStore settings(file());
    ZeltoQuickNumbers store(settings, kKey);
    // The other copy writes after this one has read the setting.
    ASSERT_EQ(TestChild::run(QStringLiteral("assignQuickNumber"),
                             {file(), QStringLiteral("12"), QStringLiteral("cafe"), QStringLiteral("Café")}),
              0);
    // The refusal shows that save() looks at the file again, as 12 was not yet assigned when this
    // store was built.
    EXPECT_EQ(failureOf([&] { store.save(QStringLiteral("12"), QStringLiteral("pan"), QStringLiteral("Pan"), kDemo); }),
              QStringLiteral("El número 12 ya está asignado a Café."));
    store.save(QStringLiteral("13"), QStringLiteral("pan"), QStringLiteral("Pan"), kDemo);

    // New settings and a new store, so both numbers have to come from the file and not from the
    // first store's memory.
    ZeltoQSettingsStore reread(file());
    ZeltoQuickNumbers fresh(reread, kKey);
    EXPECT_EQ(fresh.number(QStringLiteral("cafe"), kDemo), 12);
    EXPECT_EQ(fresh.number(QStringLiteral("pan"), kDemo), 13);
}

TEST_F(ZeltoQuickNumbersTest, FourProgramsAssigningAtOnceKeepEveryNumber)
{
    constexpr int kPrograms = 4;
    constexpr int kEach = 25;
    QProcess programs[kPrograms];
    for (int i = 0; i < kPrograms; ++i) {
        // Each program gets its own run of 25 numbers: 1 to 25, 26 to 50, 51 to 75 and 76 to 100.
        // No two want the same number, so every save should succeed and a missing one means an
        // overwritten change.
        TestChild::start(programs[i], QStringLiteral("assignQuickNumbersAfterGo"),
                         {file(), QString::number(1 + i * kEach), QString::number(kEach)});
        // Waiting for "ready" from each program ensures that all of them are started and holding
        // before any is let go.
        ASSERT_TRUE(programs[i].waitForReadyRead(60000));
        ASSERT_EQ(programs[i].readLine().trimmed(), "ready");
    }
    // All four start their saves together, so their changes overlap.
    for (QProcess& program : programs)
        program.closeWriteChannel();
    for (QProcess& program : programs) {
        ASSERT_TRUE(program.waitForFinished(60000));
        // Checked along with the exit code, which means nothing after a crash.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    ZeltoQSettingsStore settings(file());
    ZeltoQuickNumbers store(settings, kKey);
    int kept = 0;
    // A save that wrote back an old copy of the setting would erase numbers of other programs and
    // bring the count below 100. An article without a number gives nullopt, which equals no
    // number.
    for (int number = 1; number <= kPrograms * kEach; ++number)
        kept += store.number(QStringLiteral("p%1").arg(number), kDemo) == number ? 1 : 0;
    EXPECT_EQ(kept, kPrograms * kEach);
}

TEST_F(ZeltoQuickNumbersTest, ASaveTheSettingsFileDoesNotTakeIsRefusedAndForgotten)
{
    UnwritableSettings settings;
    ZeltoQuickNumbers store(settings, kKey);
    store.save(QStringLiteral("7"), QStringLiteral("cafe"), QStringLiteral("Café"), kDemo);
    // The whole setting as the last successful save left it, to compare with after the refusals.
    const QVariant stored = settings.value(kKey);
    // Attached after the first save, so that it counts signals from the refused saves alone.
    QSignalSpy changed(&store, &ZeltoQuickNumbers::changed);

    settings.writable = false;
    const QString refused = QStringLiteral("No se pudieron guardar los números rápidos en esta computadora.");
    // The three refused saves cover the three kinds of change: moving an article to another
    // number, adding an article and removing a number.
    EXPECT_EQ(failureOf([&] { store.save(QStringLiteral("8"), QStringLiteral("cafe"), QStringLiteral("Café"), kDemo); }),
              refused);
    EXPECT_EQ(failureOf([&] { store.save(QStringLiteral("9"), QStringLiteral("pan"), QStringLiteral("Pan"), kDemo); }),
              refused);
    EXPECT_EQ(failureOf([&] { store.save(QString(), QStringLiteral("cafe"), QStringLiteral("Café"), kDemo); }), refused);
    EXPECT_EQ(store.number(QStringLiteral("cafe"), kDemo), 7);
    EXPECT_EQ(store.number(QStringLiteral("pan"), kDemo), std::nullopt);
    // Compares the setting itself, since a store that only corrected its own memory would leave
    // the refused value to be written by a later sync.
    EXPECT_EQ(settings.value(kKey), stored);
    EXPECT_EQ(changed.count(), 0);

    // Nothing of the refused saves comes back once the file takes writes again.
    settings.writable = true;
    // Makes the store read the settings again, so the answers below do not rest on what it held in
    // memory.
    store.reload();
    EXPECT_EQ(store.number(QStringLiteral("cafe"), kDemo), 7);
    EXPECT_EQ(failureOf([&] { store.productID(9, kDemo); }),
              QStringLiteral("El número 9 no está asignado en este inventario."));
}

TEST_F(ZeltoQuickNumbersTest, AnUnreadableSettingRefusesEverythingAndIsNeverWritten)
{
    struct Case {
        const char* name;
        QVariant stored;
    };
    // Stores bytes, the type the setting is expected to have. The first case has valid JSON, "{}",
    // but as a QString, and the type alone makes it unreadable.
    const auto data = [](const char* json) { return QVariant(QByteArray(json)); };
    const Case cases[] = {
        {"text instead of data", QVariant(QStringLiteral("{}"))},
        {"invalid JSON", data("{")},
        {"number 0", data(R"({"4:demo":{"a":{"number":0,"productName":"A"}}})")},
        {"number 10000", data(R"({"4:demo":{"a":{"number":10000,"productName":"A"}}})")},
        {"a repeated number", data(R"({"4:demo":{"a":{"number":5,"productName":"A"},"b":{"number":5,"productName":"B"}}})")},
        {"a missing name", data(R"({"4:demo":{"a":{"number":5}}})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore settings;
        settings.setValue(kKey, c.stored);
        ZeltoQuickNumbers store(settings, kKey);
        EXPECT_FALSE(store.isReadable());
        // Looking up an article's number stays quiet and gives nothing, while the calls below
        // throw the unreadable message.
        EXPECT_EQ(store.number(QStringLiteral("a"), kDemo), std::nullopt);
        const QString unreadable = QString::fromUtf8(ZeltoQuickNumbers::kUnreadable);
        EXPECT_EQ(failureOf([&] { store.productID(5, kDemo); }), unreadable);
        EXPECT_EQ(failureOf([&] { store.save(QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("C"), kDemo); }),
                  unreadable);
        EXPECT_EQ(failureOf([&] { store.save(QString(), QStringLiteral("a"), QStringLiteral("A"), kDemo); }),
                  unreadable);
        // An empty list means that no article is left, which would free every number of the scope
        // if the setting could be read.
        EXPECT_EQ(failureOf([&] { store.removeAbsent({}, kDemo); }), unreadable);
        // The stored value must be the same after every refused call, so that unreadable data is
        // not replaced by an empty set of numbers.
        EXPECT_EQ(settings.value(kKey), c.stored);
    }
}

TEST_F(ZeltoQuickNumbersTest, NumbersOfArticlesThatLeftTheCatalogAreFreedInOneWrite)
{
    ZeltoMemorySettingsStore settings;
    ZeltoQuickNumbers store(settings, kKey);
    store.save(QStringLiteral("12"), QStringLiteral("gone"), QStringLiteral("Borrado"), kDemo);
    store.save(QStringLiteral("3"), QStringLiteral("cafe"), QStringLiteral("Café"), kDemo);
    // Attached after both saves, so the single signal expected is the one from removeAbsent().
    QSignalSpy changed(&store, &ZeltoQuickNumbers::changed);
    // The list names the articles that still exist, not those to remove; the result is how many
    // numbers were freed, here the one of "gone".
    EXPECT_EQ(store.removeAbsent({QStringLiteral("cafe")}, kDemo), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.number(QStringLiteral("gone"), kDemo), std::nullopt);
    // Number 12 is free again for another article.
    store.save(QStringLiteral("12"), QStringLiteral("pan"), QStringLiteral("Pan"), kDemo);
    // Both remaining articles are listed, so nothing is freed and the result is 0.
    EXPECT_EQ(store.removeAbsent({QStringLiteral("cafe"), QStringLiteral("pan")}, kDemo), 0);
}

// The reading of a scan quantity is stricter and quieter than that of a typed number: " 5" is not
// trimmed but turned down, and a bad text gives nullopt where number() and quantity() throw. The
// bounds are still 1 and 9999, and "0005" gives 5.
TEST(ZeltoQuickNumberInputTest, ReadsScanQuantities)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<int64_t> quantity;
    };
    const Case cases[] = {
        {"one", QStringLiteral("1"), 1},
        {"largest", QStringLiteral("9999"), 9'999},
        {"leading zeros within four digits", QStringLiteral("0005"), 5},
        {"zero", QStringLiteral("0"), std::nullopt},
        {"five digits", QStringLiteral("10000"), std::nullopt},
        {"blank around", QStringLiteral(" 5"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"negative", QStringLiteral("-1"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoQuickNumberInput::scanQuantity(c.text), c.quantity);
    }
}

}  // namespace
