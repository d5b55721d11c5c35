#pragma once

#include <compare>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QUuid>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/orders/ZeltoConnectedOrderDiscount.h"
#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "platform/ZeltoClock.h"

// One working order of a connected register.
struct ZeltoConnectedOrderDraft {
    struct Line {
        // The catalog article as it was when the line was added.
        ZeltoConnectedProduct product;
        int64_t quantity = 0;
        std::optional<int64_t> quickID;
        std::optional<int64_t> costCents;
        std::optional<int64_t> unitPriceOverride;
        std::optional<QString> serviceStaffID;
        std::optional<ZeltoDate> serviceAppointment;
        std::optional<int64_t> importedBasePriceCents;

        bool operator==(const Line&) const = default;
    };

    QUuid id;
    ZeltoDate updatedAt;
    std::vector<Line> lines;
    std::optional<ZeltoConnectedCheckoutCustomer> customer;
    QString note;
    bool quoteOnly = false;
    std::optional<bool> stockException;
    std::optional<ZeltoConnectedOrderDiscount> discount;
    std::optional<QString> discountReason;
    std::optional<ZeltoConnectedServeDiscountApproval> approval;

    // An empty order with a new random id, updated now.
    static ZeltoConnectedOrderDraft make(const ZeltoClock& clock);
    // The total quantity of its lines.
    int64_t units() const;

    bool operator==(const ZeltoConnectedOrderDraft&) const = default;
};

// The held orders of a document: a list of orders that are never changed in
// place, only added or removed. Copies share the orders, and each
// order keeps its JSON text once written, so an edit of the active order
// neither copies nor encodes the held ones again.
class ZeltoConnectedHeldDrafts {
    struct Entry;
    using Entries = std::vector<std::shared_ptr<const Entry>>;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ZeltoConnectedOrderDraft;
        using difference_type = std::ptrdiff_t;
        using pointer = const ZeltoConnectedOrderDraft*;
        using reference = const ZeltoConnectedOrderDraft&;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator& operator--() { --m_at; return *this; }
        const_iterator operator--(int) { return const_iterator(m_at--); }
        const_iterator& operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator& operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator at, difference_type n) { return at += n; }
        friend const_iterator operator+(difference_type n, const_iterator at) { return at += n; }
        friend const_iterator operator-(const_iterator at, difference_type n) { return at -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_at - b.m_at; }
        bool operator==(const const_iterator&) const = default;
        auto operator<=>(const const_iterator&) const = default;

    private:
        friend class ZeltoConnectedHeldDrafts;
        explicit const_iterator(Entries::const_iterator at) : m_at(at) {}
        Entries::const_iterator m_at;
    };
    using iterator = const_iterator;
    using value_type = ZeltoConnectedOrderDraft;
    using size_type = size_t;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const_iterator begin() const { return const_iterator(m_entries.begin()); }
    const_iterator end() const { return const_iterator(m_entries.end()); }
    const ZeltoConnectedOrderDraft& operator[](size_t index) const { return begin()[std::ptrdiff_t(index)]; }
    const ZeltoConnectedOrderDraft& front() const { return *begin(); }
    const ZeltoConnectedOrderDraft& back() const { return *(end() - 1); }

    void push_back(ZeltoConnectedOrderDraft draft);
    const_iterator insert(const_iterator at, ZeltoConnectedOrderDraft draft);
    const_iterator erase(const_iterator at);

    // The compact JSON text of the order at `index` with `escapeSlashes`,
    // encoded at its first use and kept while the order is in any list.
    const std::string& json(size_t index, bool escapeSlashes) const;
    // The limits of one order at `branchID`, checked once per order and branch.
    bool isValid(size_t index, const QString& branchID) const;

    bool operator==(const ZeltoConnectedHeldDrafts& other) const;

private:
    static std::shared_ptr<const Entry> entry(ZeltoConnectedOrderDraft&& draft);

    Entries m_entries;
};

// A table-service account or a kiosk order put on hold at the register.
struct ZeltoConnectedHeldCounterOrder {
    enum class Kind { serve, kiosk };

    Kind kind = Kind::serve;
    QString reference;
    QString label;
    ZeltoDate heldAt;
    std::optional<ZeltoConnectedCheckoutCustomer> customer;

    // "serve:" or "kiosk:" followed by the reference.
    QString id() const;
    static QString rawValue(Kind kind);

    bool operator==(const ZeltoConnectedHeldCounterOrder&) const = default;
};

// The stored working orders of one operator at one register.
struct ZeltoConnectedOrderDrafts {
    int64_t revision = 0;
    ZeltoConnectedOrderDraft active;
    ZeltoConnectedHeldDrafts held;
    std::optional<std::vector<ZeltoConnectedHeldCounterOrder>> heldCounters;
    // Record identifier of the free local mode → working order created from it.
    std::optional<std::map<QString, QUuid>> importedOrders;
    // Upper-case UUID text of an offline preparation → working order restored from it.
    std::optional<std::map<QString, QUuid>> offlineRecoveries;

    // Revision 0, a new empty active order and nothing else.
    static ZeltoConnectedOrderDrafts make(const ZeltoClock& clock);
    // The store's limits: held counters, held orders, lines, quantities,
    // notes, identifiers and the branch of every non-global article.
    bool isValid(const QString& branchID) const;
    // 1 to 200 UTF-8 bytes, no blanks at either end, no control or format
    // character anywhere: the test of references, customer and device ids.
    static bool validIdentifier(const QString& text);

    bool operator==(const ZeltoConnectedOrderDrafts&) const = default;
};

// The product snapshot of a working order's line: every article field under
// the key the catalog reader takes back.
JsonValue productSnapshot(const ZeltoConnectedProduct& product);

JsonValue toJson(const ZeltoConnectedOrderDraft& draft);
JsonValue toJson(const ZeltoConnectedHeldCounterOrder& order);
JsonValue toJson(const ZeltoConnectedOrderDrafts& drafts);
// The bytes of writeJsonBytes(toJson(drafts), options), with the kept text
// of every held order.
QByteArray writeJsonBytes(const ZeltoConnectedOrderDrafts& drafts, const JsonWriteOptions& options);

// Strict about the keys each record lists, deaf to the others; `null` is an
// absent optional. Throws JsonError or the catalog's error for a product.
template <>
ZeltoConnectedOrderDrafts ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDrafts>(const JsonValue& json);
template <>
ZeltoConnectedOrderDraft ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDraft>(const JsonValue& json);
