/*
 * Holds an editable copy of the local settings and writes it back through the register. The
 * setters go through edit(), which ignores a state equal to the current one and announces any
 * other. isEdited(), canSave() and save() all rest on changes(), which lays the edits over the
 * record stored at that moment.
 */
#include "local/engine/settings/ZeltoLocalOperationSettingsModel.h"

#include <QRegularExpression>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoDemoRegister.h"

ZeltoLocalOperationSettingsModel::ZeltoLocalOperationSettingsModel(ZeltoDemoRegister& store, bool receiptOnly,
                                                                   QObject* parent)
    : QObject(parent), m_store(store), m_receiptOnly(receiptOnly)
{
    m_state.draft = m_store.localSettings();
    m_state.policy = m_store.demoDiscountPolicy();
    // Only the signal is passed on; the draft keeps its edits. isEdited() and canSave() read the
    // register afresh, so their answers may have changed.
    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoLocalOperationSettingsModel::changed);
}

ZeltoLocalOperationPreferences ZeltoLocalOperationSettingsModel::changes() const
{
    ZeltoLocalOperationPreferences result = m_store.localSettings();
    const ZeltoLocalOperationPreferences& draft = m_state.draft;
    if (m_receiptOnly) {
        result.receiptBusinessName = draft.receiptBusinessName;
        result.receiptFooter = draft.receiptFooter;
        return result;
    }
    result.allowOutOfStock = draft.allowOutOfStock;
    result.cashEnabled = draft.cashEnabled;
    result.cardEnabled = draft.cardEnabled;
    result.transferEnabled = draft.transferEnabled;
    result.transferInstructions = draft.transferInstructions;
    // For a free local business these two edits are left out, so changing them alone does not
    // count as an edit.
    if (!m_store.isFreeLocal()) {
        result.demoQuoteValidityDays = draft.demoQuoteValidityDays;
        if (m_state.policy != m_store.demoDiscountPolicy())
            result.demoDiscountPolicy = m_state.policy;
    }
    return result;
}

bool ZeltoLocalOperationSettingsModel::isEdited() const
{
    // Comparing changes() rather than the draft ignores fields of the other variant.
    return changes() != m_store.localSettings();
}

bool ZeltoLocalOperationSettingsModel::canSave() const
{
    return isEdited() && m_store.canManageLocalSettings();
}

void ZeltoLocalOperationSettingsModel::setDraft(const ZeltoLocalOperationPreferences& draft)
{
    State next = m_state;
    next.draft = draft;
    edit(std::move(next));
}

void ZeltoLocalOperationSettingsModel::setPolicy(const ZeltoDemoDiscountPolicy& policy)
{
    State next = m_state;
    next.policy = policy;
    edit(std::move(next));
}

void ZeltoLocalOperationSettingsModel::edit(State next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    // The notice stays only while nothing differs from what was saved.
    if (isEdited())
        m_state.saved = false;
    Q_EMIT changed();
}

void ZeltoLocalOperationSettingsModel::save()
{
    // Worked on as a copy, so a signal relayed during the save still finds the previous state
    // whole. An exception other than ZeltoError passes on and leaves m_state as it was.
    State next = m_state;
    try {
        m_store.saveLocalSettings(changes());
        next.draft = m_store.localSettings();
        next.policy = m_store.demoDiscountPolicy();
        next.failure.reset();
        next.saved = true;
    } catch (const ZeltoError& error) {
        next.failure = error.description();
        next.saved = false;
    }
    m_state = std::move(next);
    Q_EMIT changed();
}

std::optional<int64_t> ZeltoLocalOperationSettingsModel::basisPoints(const QString& entry)
{
    // Takes "50", "50." and " 7.5 % ", but no sign, no decimal comma and no ".5".
    static const QRegularExpression percent(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d*))?\\s*%?\\s*$"));
    const QRegularExpressionMatch match = percent.match(entry);
    if (!match.hasMatch())
        return std::nullopt;
    // Leading zeros go so that the length test below counts only digits that matter: "0050"
    // becomes "50".
    QString whole = match.captured(1);
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    const QString fraction = match.captured(2);
    // Above 100 % in any digit: refused before anything overflows.
    const bool fractionIsZero = !fraction.contains(QRegularExpression(QStringLiteral("[1-9]")));
    // The length is tested first because toInt() gives 0 for a number too large for it. "100.00"
    // passes, "100.001" does not.
    if (whole.size() > 3 || whole.toInt() > 100 || (whole.toInt() == 100 && !fractionIsZero))
        return std::nullopt;
    // A basis point is a hundredth of a percent: the whole part and the first
    // two decimals, then the rest rounds half away from zero.
    const QString hundredths = fraction.left(2).leftJustified(2, u'0');
    // "12.5" pads its decimals to "50": 1200 + 50 = 1250.
    int64_t points = whole.toLongLong() * 100 + hundredths.toLongLong();
    // The third decimal alone decides: "0.005" gives 1 and "0.0049" gives 0. "99.999" gives 9999 +
    // 1 = 10000, still within 100 %.
    if (fraction.size() > 2 && fraction.at(2) >= u'5')
        ++points;
    return points;
}

QString ZeltoLocalOperationSettingsModel::percentText(int64_t basisPoints)
{
    return ZeltoMoney::percentText(basisPoints);
}
