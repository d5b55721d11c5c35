#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QByteArray>

#include "domain/ZeltoDemoDiscountApproval.h"
#include "domain/ZeltoDemoOperatorRole.h"
#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoDemoQuote.h"
#include "domain/ZeltoInventoryMovement.h"
#include "domain/ZeltoLocalCategory.h"
#include "domain/ZeltoLocalOperationPreferences.h"
#include "domain/ZeltoProduct.h"
#include "domain/ZeltoSale.h"
#include "domain/ZeltoShift.h"

// The whole business of one local register (demonstration or free local):
// one value, stored as one JSON document and replaced whole on every change.
struct ZeltoDemoState {
    static constexpr int64_t kVersion = 1;

    int64_t version = kVersion;
    // Committed changes: 0 for a document never stored, then +1 per change.
    int64_t revision = 0;
    std::vector<ZeltoProduct> catalog;
    std::vector<ZeltoCustomer> customers;
    // The order being built.
    ZeltoOrder order;
    // The number the next new order receives.
    int64_t nextOrderNumber = 1;
    std::vector<ZeltoOrder> heldOrders;
    // Every recorded sale, canceled ones included, newest first: a new sale
    // is put in front without moving the others, however many there are.
    std::deque<ZeltoSale> sales;
    std::optional<ZeltoShift> activeShift;
    std::vector<ZeltoShift> closedShifts;
    std::optional<std::vector<ZeltoInventoryMovement>> inventoryMovements;
    // Free local edition: the installation that keeps this business.
    std::optional<QString> freeInstallationID;
    // Absent means the standard preferences.
    std::optional<ZeltoLocalOperationPreferences> localOperationPreferences;
    // Absent means admin.
    std::optional<ZeltoDemoOperatorRole> demoOperatorRole;
    std::optional<std::vector<ZeltoDemoDiscountApproval>> demoDiscountApprovals;
    std::optional<std::vector<ZeltoLocalCategory>> localCategories;
    std::optional<std::vector<ZeltoDemoQuote>> demoQuotes;
    // Absent means 1.
    std::optional<int64_t> nextDemoQuoteNumber;

    // The demonstration's sample café: twelve products, four customers, order
    // #00428 in progress and a shift opened with $500.00. Every call makes
    // new identities and takes the current time.
    static ZeltoDemoState seed(const ZeltoClock& clock);

    // Replaces the current order with a new empty one numbered
    // `nextOrderNumber`, which then grows by one. The replaced order is
    // dropped; callers that still need it copy it first. Throws
    // ZeltoError::storage when no number is left.
    void startOrder(const ZeltoClock& clock);

    // The compact UTF-8 JSON document. Throws ZeltoError::storage when a
    // value cannot be written (a date that is not a finite number).
    QByteArray encode() const;
    // Reads a document written by encode() (or by an earlier version that
    // lacked optional fields). Throws ZeltoError::storage naming the place of
    // the first problem; nothing is repaired or defaulted but absent optional
    // fields. Checks neither `version` nor the order rules: the store does.
    // A short text the document repeats is made once and shared by the
    // records that hold it (a sale's lines and the catalog's articles).
    static ZeltoDemoState decode(const QByteArray& utf8);
    // The same, letting the bytes go as soon as they are no longer needed.
    static ZeltoDemoState decode(QByteArray&& utf8);
    // The same for `size` bytes that `fill` writes straight into the
    // reader's buffer (see JsonStreamReader): a document stored in parts is
    // read without being joined first.
    static ZeltoDemoState decode(size_t size, const std::function<void(char* text)>& fill);
    // Where a catalog product or a sale was read in the text of a document:
    // its first byte and its length, the qHash of its id (seed 0), and
    // whether its text there is whole, an object the comma before the next
    // record follows, naming no picture (a product's or a line's). The last
    // record of a list is never whole.
    struct RecordPlace {
        size_t start = 0;
        size_t length = 0;
        size_t idHash = 0;
        bool whole = false;
    };
    struct RecordPlaces {
        std::vector<RecordPlace> catalog;
        std::vector<RecordPlace> sales;
    };
    // The same for the `size` bytes at `text`, read where they are (`room`
    // bytes there, at least size + JsonStreamReader::kPadding, may be
    // written), noting in `places` where its records were read.
    static ZeltoDemoState decode(char* text, size_t size, size_t room, RecordPlaces& places);

    bool operator==(const ZeltoDemoState&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoDemoState& value);
// The same document with each entry of its "pictures" member holding what
// `pictureText` gives for it in place of the picture (ZeltoDemoPictures).
void writeJson(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoDemoPictures::ImageText& pictureText);
// The same document with catalog product `index` written by `writeProduct`
// and sale `index` by `writeSale`, so that a writer keeping the text of
// records already encoded can copy it instead.
using ZeltoRecordWriter = std::function<void(JsonStreamWriter& json, size_t index)>;
void writeJson(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoRecordWriter& writeProduct,
               const ZeltoRecordWriter& writeSale);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoState& value);
