#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <QString>

// One open table account of the branch as the table service keeps it: its
// rounds of ordered lines, each line split into units that a seat may own
// and that are paid one by one, and the portions already paid. Read-only:
// the register never changes an account, it only reads a fresh one.
struct ZeltoServeAccount {
    struct Round {
        enum class Status { received, preparing, ready };

        struct Line {
            struct Unit {
                QString id;
                // Absent: shared by the table.
                std::optional<int64_t> seat;
                std::optional<int64_t> originalCents;
                std::optional<int64_t> remainingCents;
                bool settled = false;

                bool operator==(const Unit&) const = default;
            };

            QString productDocumentId;
            QString name;
            int64_t quantity = 0;
            std::optional<int64_t> unitPriceCents;
            // Absent on rounds that are not itemised.
            std::optional<std::vector<Unit>> units;

            bool operator==(const Line&) const = default;
        };

        QString id;
        QString number;
        Status status = Status::received;
        // The service's text, never parsed.
        std::optional<QString> deliveredAt;
        std::vector<Line> lines;

        // Ready and with a delivery time: only then may its units be charged.
        bool isDelivered() const { return status == Status::ready && deliveredAt.has_value(); }
        static QString title(Status status);
        static const char* rawValue(Status status);
        static std::optional<Status> fromRaw(std::string_view raw);

        bool operator==(const Round&) const = default;
    };

    struct Receipt {
        QString orderDocumentId;
        QString orderNumber;
        int64_t paidCents = 0;
        int64_t tipCents = 0;

        bool operator==(const Receipt&) const = default;
    };

    // A unit of a delivered round that can still be charged; every unit
    // split starts from these, in round, line and unit order.
    struct BillUnit {
        QString id;
        QString name;
        std::optional<int64_t> seat;
        int64_t amountCents = 0;
        int64_t originalCents = 0;
        QString productDocumentID;

        bool operator==(const BillUnit&) const = default;
    };

    QString accountId;
    QString revision;
    QString tableId;
    QString tableName;
    std::vector<Round> rounds;
    // Present on accounts whose rounds are itemised by unit.
    std::optional<int64_t> remainingItemCents;
    std::optional<int64_t> paidCents;
    std::optional<int64_t> tableDiscountCents;
    std::optional<bool> discountLocked;
    std::optional<bool> terminalPending;
    std::optional<QString> terminalOrderDocumentId;
    std::optional<std::vector<Receipt>> receipts;

    const QString& id() const { return accountId; }

    // The structural rule every account passes before the register uses
    // it: identifiers, revision, names, money ranges, ids unique per kind
    // (units across the whole account), seats from 1.
    bool isValid() const;
    std::vector<BillUnit> deliveredUnits() const;
    int64_t deliveredRoundCount() const;
    bool hasPendingTerminal() const { return terminalPending.value_or(false); }
    // Itemised, no terminal charge pending, something delivered to charge.
    bool canPreview() const;
    // Every line of every round (there is one) carries exactly its quantity
    // of units, and the account reports its pending consumption.
    bool hasItemizedRounds() const;
    // An account from before units: charged whole only, when nothing was
    // paid or discounted yet and every round is delivered and priced.
    bool canPrepareLegacyFull() const;

    bool operator==(const ZeltoServeAccount&) const = default;
};
