#pragma once

#include <QObject>

#include "domain/ZeltoLocalOperationPreferences.h"

class ZeltoDemoRegister;

// What the local sales settings pane edits and saves, in one of its two
// variants: the sales variant (out-of-stock sales, manual tenders, transfer
// instructions and, in the demonstration, the quote validity and discount
// policy) or the receipt variant (business name and footer of receipts).
//
// Edits stay in the model's own copy until a save, and a save writes only
// the fields of its variant over the record stored at that moment, so the
// other pane's edits and anything stored meanwhile are never overwritten.
// Main thread only; the register must outlive the model.
class ZeltoLocalOperationSettingsModel final : public QObject {
    Q_OBJECT

public:
    struct State {
        // The record being edited.
        ZeltoLocalOperationPreferences draft;
        // The demonstration's discount policy being edited.
        ZeltoDemoDiscountPolicy policy;
        // The message of the last failed save, until the next success.
        std::optional<QString> failure;
        // Whether the saved notice shows.
        bool saved = false;

        bool operator==(const State&) const = default;
    };

    ZeltoLocalOperationSettingsModel(ZeltoDemoRegister& store, bool receiptOnly, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    bool receiptOnly() const { return m_receiptOnly; }
    ZeltoDemoRegister& store() const { return m_store; }

    // The record a save would store: the stored one with this variant's
    // fields taken from the edits. The demonstration's policy is taken only
    // when it differs from the policy in effect, so an absent stored policy
    // stays absent until the operator changes it.
    ZeltoLocalOperationPreferences changes() const;
    // Whether `changes()` differs from the stored record.
    bool isEdited() const;
    // Edited, and the operator may change the settings.
    bool canSave() const;

    void setDraft(const ZeltoLocalOperationPreferences& draft);
    void setPolicy(const ZeltoDemoDiscountPolicy& policy);
    // Stores `changes()` through the register. A refusal becomes the failure
    // and keeps the edits; a success shows the stored record (texts trimmed)
    // and the saved notice.
    void save();

    // A percentage as typed ("50 %", "0.005", "100%") in basis points,
    // rounded half away from zero; nothing unless it is a plain number from
    // 0 to 100.
    static std::optional<int64_t> basisPoints(const QString& entry);
    // Basis points as a percentage with up to two decimals: 5000 is "50 %",
    // 1 is "0.01 %".
    static QString percentText(int64_t basisPoints);

Q_SIGNALS:
    // The state changed, or the stored record or the operator's right did.
    void changed();

private:
    void edit(State next);

    ZeltoDemoRegister& m_store;
    bool m_receiptOnly = false;
    State m_state;
};
