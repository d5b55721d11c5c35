#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "domain/ZeltoDemoState.h"
#include "local/engine/ZeltoUuidHash.h"

// Writes local business documents exactly as ZeltoDemoState::encode() does,
// but keeps the JSON of every sale from one save to the next. A recorded
// sale never changes except for its cancellation, so a save that adds one
// sale encodes that sale and copies the text of all the others, instead of
// rebuilding the whole history for every change. A kept sale is reused only
// when it equals the document's sale field by field.
//
// Shared by copies of one repository; safe to use from several threads.
class ZeltoDemoStateEncoder {
public:
    struct Sale {
        ZeltoSale sale;
        QByteArray json;
    };
    // The kept entries of one document's sales, in the document's order.
    using Sales = std::vector<std::shared_ptr<Sale>>;

    // Pairs each sale of the document with its kept entry, or a new one.
    Sales match(const std::vector<ZeltoSale>& sales);
    // The document's bytes; keeps the sales for the next save.
    std::string encode(const ZeltoDemoState& state, const Sales& sales);

private:
    static constexpr size_t kStaleAllowance = 256;

    std::mutex m_mutex;
    std::unordered_map<QUuid, std::shared_ptr<Sale>, ZeltoUuidHash> m_kept;
    size_t m_lastBytes = 0;
};
