/*
 * Drives the customer editor as a user would, by typing, pressing Return and clicking, with a save
 * action supplied by the test in place of a store. EditorOpened shows the sheet, keeps the inputs
 * it hands over and can answer with a refusal, so a test can compare what was typed, what was sent
 * and what the sheet then shows. A save action that returns normally lets the sheet close, while
 * one that throws keeps it open with the message.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "domain/ZeltoError.h"
#include "local/ZeltoCustomerEditor.h"
#include "ui/ScreenTestSupport.h"

using namespace ScreenTest;

namespace {

// An editor shown on screen whose save action records what it receives and
// refuses with the next of `refusals` while any are left.
struct EditorOpened {
    std::vector<ZeltoCustomerInput> saved;
    std::vector<QString> refusals;
    std::unique_ptr<ZeltoCustomerEditor> sheet;

    // The save action captures this, so an EditorOpened has to stay where it was built: moving it
    // would leave the action pointing at the old object.
    explicit EditorOpened(const std::optional<ZeltoCustomer>& customer, std::vector<QString> refuse = {})
        : refusals(std::move(refuse))
    {
        sheet = std::make_unique<ZeltoCustomerEditor>(customer, [this](const ZeltoCustomerInput& input) {
            // Recorded before any refusal, so the size of `saved` counts attempts and not
            // successes.
            saved.push_back(input);
            if (!refusals.empty()) {
                // Copied out and erased before the throw: a reference to front() would dangle
                // after the erase, and a message left in place would be thrown again on the next
                // attempt.
                const QString message = refusals.front();
                refusals.erase(refusals.begin());
                throw ZeltoError::invalid(message);
            }
        });
        sheet->show();
        drain();
    }
    QLineEdit* field(const char* identifier) const { return named<QLineEdit>(*sheet, QString::fromUtf8(identifier)); }
    QPlainTextEdit* address() const { return accessible<QPlainTextEdit>(*sheet, QStringLiteral("Dirección")); }
    QLineEdit* whatsapp() const { return accessible<QLineEdit>(*sheet, QStringLiteral("WhatsApp")); }
    QString failure() const
    {
        // Visibility is taken relative to the sheet, so a hidden error line reads as no failure
        // whatever text it holds.
        const QLabel* line = named<QLabel>(*sheet, QStringLiteral("zelto-customer-error"));
        return line->isVisibleTo(sheet.get()) ? line->text() : QString();
    }
};

TEST(ZeltoCustomerEditorTest, OpensWithTheCustomersValuesAndTheNameFocused)
{
    const EditorOpened created(std::nullopt);
    EXPECT_EQ(created.sheet->windowTitle(), QStringLiteral("Nuevo cliente"));
    EXPECT_EQ(created.sheet->focusWidget(), created.field("zelto-customer-name"));
    EXPECT_EQ(created.sheet->width(), 465);
    for (const char* identifier : {"zelto-customer-name", "zelto-customer-email", "zelto-customer-phone"})
        EXPECT_TRUE(created.field(identifier)->text().isEmpty()) << identifier;

    // The values run id, name, e-mail, phone, WhatsApp, address, so the two nullopt are the e-mail
    // and the WhatsApp, which must open as empty text.
    const EditorOpened edited(ZeltoCustomer{QStringLiteral("c1"), QStringLiteral("Rosa"), std::nullopt,
                                      QStringLiteral("55 1234"), std::nullopt, QStringLiteral("Sur 12\nCentro")});
    EXPECT_EQ(edited.sheet->windowTitle(), QStringLiteral("Editar cliente"));
    EXPECT_EQ(edited.field("zelto-customer-name")->text(), QStringLiteral("Rosa"));
    EXPECT_EQ(edited.field("zelto-customer-email")->text(), QString());
    EXPECT_EQ(edited.field("zelto-customer-phone")->text(), QStringLiteral("55 1234"));
    EXPECT_EQ(edited.whatsapp()->text(), QString());
    EXPECT_EQ(edited.address()->toPlainText(), QStringLiteral("Sur 12\nCentro"));
}

TEST(ZeltoCustomerEditorTest, ReturnSavesWhatWasTypedUntouchedAndEachFailureReplacesTheLast)
{
    // Two refusals are queued for three attempts: Return meets the first, the button the second,
    // and the last Return finds none left and closes the sheet.
    EditorOpened opened(std::nullopt, {QStringLiteral("Escribe un nombre de hasta 160 caracteres."),
                                 QStringLiteral("Revisa la dirección de correo.")});
    QLineEdit* name = opened.field("zelto-customer-name");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(opened.saved.size(), 1u);
    EXPECT_TRUE(opened.sheet->isVisible());
    EXPECT_EQ(opened.failure(), QStringLiteral("Escribe un nombre de hasta 160 caracteres."));

    // Typing leaves the message; the address takes line breaks.
    type(name, QStringLiteral("  Óscar  "));
    type(opened.address(), QStringLiteral("Calle 1\nCentro "));
    EXPECT_EQ(opened.failure(), QStringLiteral("Escribe un nombre de hasta 160 caracteres."));
    named<QPushButton>(*opened.sheet, QStringLiteral("zelto-save-customer"))->click();
    ASSERT_EQ(opened.saved.size(), 2u);
    // The outer spaces arrive as typed, so the editor itself does no trimming.
    EXPECT_EQ(opened.saved[1].name, QStringLiteral("  Óscar  "));
    EXPECT_EQ(opened.saved[1].address, QStringLiteral("Calle 1\nCentro "));
    EXPECT_EQ(opened.failure(), QStringLiteral("Revisa la dirección de correo."));

    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(opened.saved.size(), 3u);
    EXPECT_FALSE(opened.sheet->isVisible());
}

TEST(ZeltoCustomerEditorTest, CancelClosesWithoutSaving)
{
    EditorOpened opened(std::nullopt);
    type(opened.field("zelto-customer-name"), QStringLiteral("Óscar"));
    button(*opened.sheet, QStringLiteral("Cancelar"))->click();
    EXPECT_FALSE(opened.sheet->isVisible());
    EXPECT_TRUE(opened.saved.empty());
}

}  // namespace
