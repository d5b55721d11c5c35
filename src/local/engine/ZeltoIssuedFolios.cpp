#include "local/engine/ZeltoIssuedFolios.h"

#include <algorithm>
#include <limits>

#include <QDir>

#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoIssuedFolios {

namespace {

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

QString pathIn(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kFileName));
}

// The positive number `text` holds as record() writes it, white space
// around it allowed; nothing for anything else.
std::optional<int64_t> positiveNumber(const QByteArray& text)
{
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    int64_t value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9' || value > (kLargest - (digit - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    if (value < 1)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<int64_t> recorded(const QString& folder)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(pathIn(folder), kFileLimit);
    } catch (const ZeltoFileError&) {
        return std::nullopt;
    }
    if (!bytes)
        return 0;
    return positiveNumber(*bytes);
}

void record(const QString& folder, int64_t folio)
{
    const std::optional<int64_t> kept = recorded(folder);
    if (kept && folio <= *kept)
        return;
    ZeltoFiles::ensureFolder(folder);
    // Written over a file, but never over a folder: what cannot be read
    // goes aside.
    if (!kept)
        setAside(folder);
    ZeltoFiles::replaceAtomically(pathIn(folder), QByteArray::number(qlonglong(folio)) + '\n');
}

std::optional<int64_t> floorFor(const QString& folder, const ZeltoDemoState& state)
{
    const std::optional<int64_t> kept = recorded(folder);
    if (!kept || *kept == kLargest)
        return std::nullopt;
    // continueAfter() numbers them from the later of the counter and the
    // folio after the record, one each, and the business keeps a counter
    // past the last.
    int64_t renumbered = state.order.number <= *kept ? 1 : 0;
    for (const ZeltoOrder& held : state.heldOrders)
        renumbered += held.number <= *kept ? 1 : 0;
    const int64_t next = std::max(state.nextOrderNumber, *kept + 1);
    if (renumbered >= kLargest - next)
        return std::nullopt;
    return kept;
}

QString setAside(const QString& folder)
{
    return ZeltoFiles::setAside(pathIn(folder), QLatin1String(kSetAsideMark));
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
