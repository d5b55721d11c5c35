#include <cstdint>
#include <utility>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeLocalView.h"
#include "domain/ZeltoTotals.h"
#include "local/engine/LocalTestSupport.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "platform/ZeltoSettings.h"
#include "support/WaitFor.h"

namespace {

// The stretch of memory the main thread's heap grows in, from the
// process's map; empty when the map has none.
std::pair<uintptr_t, uintptr_t> mainHeap()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.endsWith("[heap]"))
            continue;
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        return {range[0].toULongLong(nullptr, 16), range[1].toULongLong(nullptr, 16)};
    }
    return {};
}

// The data folder for the test's length, put back however the test ends:
// a suite run in one process goes on with the next test.
class DataHome {
public:
    explicit DataHome(const QString& path) { qputenv("XDG_DATA_HOME", path.toUtf8()); }
    ~DataHome() { qputenv("XDG_DATA_HOME", m_before); }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    QByteArray m_before = qgetenv("XDG_DATA_HOME");
};

bool inMainHeap(const QString& text)
{
    const auto [from, to] = mainHeap();
    const auto at = reinterpret_cast<uintptr_t>(text.constData());
    return at >= from && at < to;
}

}  // namespace

// A restore frees the business it replaces and hands that memory back to the
// system, which holds the heap it lies in meanwhile. The business read at a
// start must not lie in the heap the window allocates from, or the window
// stops for as long.
TEST(ZeltoFreeLocalViewHeap, TheBusinessReadAtAStartLiesOutsideTheWindowsHeap)
{
    QTemporaryDir data;
    const DataHome home(data.path());
    ZeltoMemorySettingsStore defaults;
    ZeltoFreeLocalProfile{QStringLiteral("Papelería Robles"), QString()}.save(defaults, false);
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, QStringList{QStringLiteral("zelto")}, opener.opener());
    {
        ZeltoFreeLocalView first(app, [] {}, [] {});
        ASSERT_TRUE(waitFor([&] { return !first.isStartingUp(); }));
        ASSERT_NE(first.openRegister(), nullptr);
        ZeltoDemoRegister& business = *first.openRegister();
        business.openShift(50'000);
        business.addQuickProduct(QStringLiteral("Cuaderno profesional de raya"), 4'500, 1);
        const ZeltoOrder order = business.state().order;
        business.complete(order, LocalTest::cash(ZeltoTotals(order).totalCents()));
        drainEvents();
    }

    ZeltoFreeLocalView started(app, [] {}, [] {});
    ASSERT_TRUE(waitFor([&] { return !started.isStartingUp(); }));
    ASSERT_NE(started.openRegister(), nullptr);
    // It answers on the window's thread all the same.
    EXPECT_EQ(started.openRegister()->thread(), QThread::currentThread());
    ASSERT_EQ(started.openRegister()->state().sales.size(), 1u);
    const QString& sold = started.openRegister()->state().sales[0].order.lines.at(0).product.name;
    EXPECT_EQ(sold, QStringLiteral("Cuaderno profesional de raya"));
    // A text made here lies in the window's heap: the map tells it.
    const QString madeHere = sold + QStringLiteral(" (copia)");
    EXPECT_TRUE(inMainHeap(madeHere));
    EXPECT_FALSE(inMainHeap(sold));
}
