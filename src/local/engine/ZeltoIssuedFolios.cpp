#include "local/engine/ZeltoIssuedFolios.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <QDir>

#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoIssuedFolios {

namespace {

QString pathIn(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kFileName));
}

}  // namespace

int64_t recorded(const QString& folder)
{
    const std::optional<QByteArray> bytes = ZeltoFiles::read(pathIn(folder), kFileLimit);
    if (!bytes)
        return 0;
    bool ok = false;
    const qlonglong folio = bytes->trimmed().toLongLong(&ok);
    return ok && folio > 0 ? int64_t(folio) : 0;
}

void record(const QString& folder, int64_t folio)
{
    if (folio <= recorded(folder))
        return;
    ZeltoFiles::ensureFolder(folder);
    ZeltoFiles::replaceAtomically(pathIn(folder), QByteArray::number(qlonglong(folio)) + '\n');
}

int64_t highestSold(const ZeltoDemoState& state)
{
    int64_t highest = 0;
    for (const ZeltoSale& sale : state.sales)
        highest = std::max(highest, sale.order.number);
    return highest;
}

bool continueAfter(ZeltoDemoState& state, int64_t floor)
{
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    int64_t next = std::max(state.nextOrderNumber, floor < kLargest ? floor + 1 : kLargest);
    bool changed = next != state.nextOrderNumber;
    const auto renumber = [&](ZeltoOrder& order) {
        if (order.number > floor)
            return;
        // A number handed out must never repeat, so the last one is not wrapped.
        if (next == kLargest)
            throw ZeltoError::storage(QStringLiteral("No quedan números de orden disponibles."));
        order.number = next++;
        changed = true;
    };
    renumber(state.order);
    for (ZeltoOrder& held : state.heldOrders)
        renumber(held);
    state.nextOrderNumber = next;
    return changed;
}

}  // namespace ZeltoIssuedFolios
