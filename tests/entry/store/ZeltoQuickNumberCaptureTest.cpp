/*
 * Checks the two steps of adding by number: submit() first looks the typed number up, then, once
 * an article is held, adds the quantity. The register is a coroutine that stays suspended until
 * the test calls answer(), so each test can act while a lookup is under way. That window is used
 * for a second submit, a cancel and the destruction of the capture. Refusals must show their
 * message and keep what was typed.
 */
#include <optional>

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include "domain/ZeltoError.h"
#include "entry/store/ZeltoQuickNumberCapture.h"
#include "support/WaitFor.h"

namespace {

// A register whose answers the test releases: a lookup waits until
// answer() and then gives the article or throws the refusal.
struct SlowRegister {
    // Waiting lookups are suspended on this object's name signal, so the register has to outlive
    // them.
    QObject gate;
    // Counts lookups started, where `answers` counts those resumed; the two are equal when none is
    // waiting.
    int lookups = 0;
    int answers = 0;
    std::vector<int64_t> added;
    std::optional<QString> refusal;
    std::optional<QString> addRefusal;

    ZeltoQuickNumberCapture::Resolve resolve()
    {
        return [this](int64_t number) { return lookup(this, number); };
    }
    // Static, with the register passed as a parameter: a coroutine keeps its parameters in its own
    // frame, whereas captures of a lambda coroutine would go with the lambda.
    static QCoro::Task<ZeltoQuickNumberItem> lookup(SlowRegister* self, int64_t number)
    {
        ++self->lookups;
        co_await qCoro(&self->gate, &QObject::objectNameChanged);
        // Counted before a refusal is thrown, so answer() also sees the end of a refused lookup's
        // wait.
        ++self->answers;
        if (self->refusal)
            throw ZeltoError::invalid(*self->refusal);
        co_return ZeltoQuickNumberItem{QStringLiteral("Artículo %1").arg(number), QStringLiteral("$12.50"),
                                       [self](int64_t quantity) {
                                           // Checked before the quantity is recorded, so `added`
                                           // holds accepted quantities only.
                                           if (self->addRefusal)
                                               throw ZeltoError::invalid(*self->addRefusal);
                                           self->added.push_back(quantity);
                                       }};
    }
    // Releases the lookups waiting now, and lets them finish.
    void answer()
    {
        const int waiting = lookups;
        // The signal is sent only when the name really changes, so each release makes it one
        // letter longer: "", "x", "xx".
        gate.setObjectName(gate.objectName() + QStringLiteral("x"));
        EXPECT_TRUE(waitFor([&] { return answers == waiting; }));
        // The count rises before the lookup has handed over its result, so pending events get a
        // turn before the test looks at the state.
        QCoreApplication::processEvents();
    }
};

TEST(QuickNumberCapture, ANumberThenAQuantityAddsAndStartsAgain)
{
    SlowRegister shop;
    ZeltoQuickNumberCapture capture;
    capture.setNumber(QStringLiteral(" 007 "));
    capture.submit(shop.resolve());
    // Holds before any event is processed: submit() itself runs the lookup up to its wait.
    EXPECT_TRUE(capture.state().loading);
    // A second Return while the lookup runs starts nothing.
    capture.submit(shop.resolve());
    shop.answer();
    EXPECT_EQ(shop.lookups, 1);
    ASSERT_TRUE(capture.state().item);
    // " 007 " reached the register as 7: blanks and leading zeros are gone.
    EXPECT_EQ(capture.state().item->name, QStringLiteral("Artículo 7"));
    EXPECT_EQ(capture.state().quantity, QStringLiteral("1"));
    EXPECT_FALSE(capture.state().loading);

    capture.setQuantity(QStringLiteral("3"));
    // With an article held, the same call adds it instead of looking it up again.
    capture.submit(shop.resolve());
    EXPECT_EQ(shop.added, std::vector<int64_t>{3});
    EXPECT_EQ(capture.state().number, QString());
    EXPECT_EQ(capture.state().quantity, QStringLiteral("1"));
    EXPECT_FALSE(capture.state().item);
    EXPECT_FALSE(capture.state().error);
}

TEST(QuickNumberCapture, ARefusalShowsItsMessageAndKeepsWhatWasTyped)
{
    struct Case {
        const char* name;
        const char* number;
        const char* quantity;
        std::optional<QString> refusal;
        std::optional<QString> addRefusal;
        const char* message;
    };
    const Case cases[] = {
        {"zero", "0", nullptr, {}, {}, "Escribe un número rápido del 1 al 9999."},
        {"empty", "", nullptr, {}, {}, "Escribe un número rápido del 1 al 9999."},
        {"lookup refused", "12", nullptr, QStringLiteral("El número 12 no está asignado en este inventario."), {},
         "El número 12 no está asignado en este inventario."},
        {"quantity over 9999", "5", "10000", {}, {}, "Escribe una cantidad del 1 al 9999."},
        {"add refused", "5", "2", {}, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."),
         "Cambió la orden. Abre de nuevo Agregar por número."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowRegister shop;
        shop.refusal = c.refusal;
        shop.addRefusal = c.addRefusal;
        ZeltoQuickNumberCapture capture;
        capture.setNumber(QString::fromUtf8(c.number));
        capture.submit(shop.resolve());
        // "0" and "" are refused inside submit(), so no lookup is waiting to be answered.
        if (capture.state().loading)
            shop.answer();
        // A null quantity marks the cases that end at the number, without an article.
        if (c.quantity) {
            ASSERT_TRUE(capture.state().item);
            capture.setQuantity(QString::fromUtf8(c.quantity));
            capture.submit(shop.resolve());
            // The article and the quantity stay, so the user can correct the quantity without
            // looking the number up again.
            EXPECT_TRUE(capture.state().item);
            EXPECT_EQ(capture.state().quantity, QString::fromUtf8(c.quantity));
            EXPECT_TRUE(shop.added.empty());
        } else {
            EXPECT_FALSE(capture.state().item);
        }
        EXPECT_EQ(capture.state().number, QString::fromUtf8(c.number));
        EXPECT_EQ(capture.state().error, QString::fromUtf8(c.message));
        EXPECT_FALSE(capture.state().loading);
    }
}

TEST(QuickNumberCapture, AResultAfterCancelIsDroppedSilently)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        SlowRegister shop;
        if (refused)
            shop.refusal = QStringLiteral("Quembino no respondió.");
        ZeltoQuickNumberCapture capture;
        capture.setNumber(QStringLiteral("7"));
        capture.submit(shop.resolve());
        capture.cancel();
        shop.answer();
        EXPECT_FALSE(capture.state().item);
        EXPECT_FALSE(capture.state().error);
        EXPECT_FALSE(capture.state().loading);
        // A cancelled capture takes no further submit: the lookup count stays at 1.
        capture.submit(shop.resolve());
        EXPECT_EQ(shop.lookups, 1);
    }
}

TEST(QuickNumberCapture, ACaptureGoneDuringTheLookupIsLeftAlone)
{
    SlowRegister shop;
    auto capture = std::make_unique<ZeltoQuickNumberCapture>();
    capture->setNumber(QStringLiteral("7"));
    capture->submit(shop.resolve());
    // The lookup is still suspended here; answer() then resumes it to its end with nobody left to
    // take the article.
    capture.reset();
    shop.answer();
    EXPECT_EQ(shop.lookups, 1);
}

}  // namespace
