#pragma once

#include "domain/ZeltoDemoState.h"
#include "local/engine/ZeltoDemoRecordChanges.h"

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

}  // namespace ZeltoFreeWorkspace
