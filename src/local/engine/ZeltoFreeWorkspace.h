#pragma once

#include <unordered_map>
#include <unordered_set>

#include "domain/ZeltoDemoState.h"
#include "local/engine/ZeltoDemoRecordChanges.h"
#include "local/engine/ZeltoUuidHash.h"

// The rules of a free local business document.
namespace ZeltoFreeWorkspace {

// A new empty business bound to this installation: the general public as
// only customer, order 1 in progress, nothing else.
ZeltoDemoState empty(const QString& installation, const ZeltoClock& clock);

// Throws ZeltoError::invalid with the first rule the document breaks, or the
// error of a rule that belongs to another record (orders, payments,
// preferences, categories, measures, movements, counts). One pass over the
// history: each shift's cash sales are tallied while the sales are checked.
void validate(const ZeltoDemoState& state);
// The same for a document made by a change from one that passed: the
// products and sales `changes` names are checked whole, the others only
// against what they meet (the new sales, the orders, the shifts and their
// cash), so a change costs what it changed.
void validate(const ZeltoDemoState& state, const ZeltoDemoRecordChanges& changes);

// What the rules keep of the sales of a document that passed them: what
// another record must not repeat (their ids, their orders' ids and folios),
// their folios' range and each shift's cash from them. A change that puts
// sales in front of those meets them through this, without reading them.
struct SeenSales {
    // The document whose sales these are; 0: none yet.
    int64_t revision = 0;
    size_t count = 0;
    std::unordered_set<QUuid, ZeltoUuidHash> ids;
    std::unordered_set<QUuid, ZeltoUuidHash> orderIDs;
    std::unordered_set<int64_t> folios;
    int64_t lowestFolio = 0;
    int64_t highestFolio = 0;
    // Every shift a sale names, with the cash its sales took.
    std::unordered_map<QUuid, int64_t, ZeltoUuidHash> cashByShift;
    // The closed shifts of the document of revision `shiftsRevision` (0:
    // none), each by its id with its place from the oldest: a change that
    // keeps the shifts meets only those its new sales name.
    int64_t shiftsRevision = 0;
    std::unordered_map<QUuid, size_t, ZeltoUuidHash> closedShifts;

    // Notes sales [from, to) of `sales`.
    void add(const std::deque<ZeltoSale>& sales, size_t from, size_t to);
    // Notes `closed` as the closed shifts of document `revision`.
    void noteShifts(const std::vector<ZeltoShift>& closed, int64_t revision);
};

// validate(state), noting in `seen` what it saw of the sales and the closed
// shifts, as those of the document of revision state.revision: the first
// change made from that document meets them through `seen` rather than
// reading them again. `seen` is left empty when a rule is broken.
void validate(const ZeltoDemoState& state, SeenSales& seen);

// validate(state, changes), meeting the sales the change did not add through
// `seen` when it holds exactly those (the base revision's), and, when the
// change kept the shifts that `seen` notes, only the shifts the new sales
// name; otherwise they are read and `seen` is made of them. The caller adds
// the new sales (and the shifts, when the change did not keep them) to
// `seen` once the document is stored.
void validate(const ZeltoDemoState& state, const ZeltoDemoRecordChanges& changes, SeenSales& seen);

}  // namespace ZeltoFreeWorkspace
