#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What one change did to the catalog and the sales, the two members of a
// local business that grow with it, as the register that made the change
// knows it: the products it replaced in place (keeping their ids and places)
// and the sales it put at the front. Every other product and sale is the one
// of the document stored at `baseRevision`, so a save checks and encodes only
// these instead of looking at the whole business again.
struct ZeltoDemoRecordChanges {
    int64_t baseRevision = 0;
    // Places in the catalog, ascending, each once.
    std::vector<size_t> products;
    size_t newSales = 0;
    // Whether the shifts, the open one and the closed ones (which grow with
    // the history as well), are those of that document too.
    bool shiftsKept = false;
};
