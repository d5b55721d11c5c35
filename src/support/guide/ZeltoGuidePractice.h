#pragma once

#include <array>
#include <cstdint>

#include <QString>

// The tour's practice sale: view state only. It never reaches the business
// data, the register engine or a journal, and nothing of it is stored.
struct ZeltoGuidePractice {
    enum class Tender { cash, card };

    static constexpr int64_t kUnitPriceCents = 4500;
    static constexpr int64_t kMaximumQuantity = 9;

    int64_t quantity = 0;
    bool completed = false;
    Tender tender = Tender::cash;

    bool operator==(const ZeltoGuidePractice&) const = default;

    bool canAdd() const { return !completed && quantity < kMaximumQuantity; }
    int64_t totalCents() const { return quantity * kUnitPriceCents; }
    // Ignored unless canAdd().
    void addItem();
    // Ignored before the first unit and after completion.
    void checkout();

    // "Efectivo", "Tarjeta": the text the screen shows.
    static QString title(Tender tender);
    static constexpr std::array<Tender, 2> allTenders{Tender::cash, Tender::card};
};
