/*
 * Drives a two-step dialog through one method: submit first resolves the typed number to an
 * article, then adds the typed quantity of it. Whether the state holds an item decides which step
 * runs. Edits of the state go through update, so changed follows them. The lookup may outlast this
 * object, and its result is applied only if the object still exists and was not cancelled.
 */
#include "entry/store/ZeltoQuickNumberCapture.h"

#include <QPointer>

#include "domain/ZeltoDescribedError.h"
#include "entry/store/ZeltoQuickNumberInput.h"

template <class Edit>
void ZeltoQuickNumberCapture::update(Edit&& edit)
{
    edit(m_state);
    Q_EMIT changed();
}

void ZeltoQuickNumberCapture::setNumber(const QString& text)
{
    // Equal text signals nothing, so a dialog that writes its fields back on changed does not
    // loop.
    if (m_state.number != text)
        update([&](State& state) { state.number = text; });
}

void ZeltoQuickNumberCapture::setQuantity(const QString& text)
{
    if (m_state.quantity != text)
        update([&](State& state) { state.quantity = text; });
}

void ZeltoQuickNumberCapture::cancel()
{
    // The flag is not cleared again, not even by reset, so a cancelled capture cannot be reused.
    m_cancelled = true;
}

void ZeltoQuickNumberCapture::reset()
{
    update([](State& state) {
        state.number.clear();
        state.quantity = QStringLiteral("1");
        state.item.reset();
        state.error.reset();
    });
}

void ZeltoQuickNumberCapture::fail(const std::exception& error)
{
    // A closed dialog shows nothing more.
    if (m_cancelled)
        return;
    const QString message = ZeltoDescribedError::shown(error);
    update([&](State& state) { state.error = message; });
}

QCoro::Task<> ZeltoQuickNumberCapture::submit(Resolve resolve)
{
    if (m_state.loading || m_cancelled)
        co_return;
    if (m_state.error)
        update([](State& state) { state.error.reset(); });

    if (m_state.item) {
        try {
            const int64_t quantity = ZeltoQuickNumberInput::quantity(m_state.quantity);
            m_state.item->add(quantity);
        } catch (const std::exception& error) {
            // A bad quantity and a refusal by add both land here; the item stays, so the next
            // submit retries the same article.
            fail(error);
            co_return;
        }
        reset();
        co_return;
    }

    int64_t number = 0;
    try {
        // Read before loading is set, so a bad number cannot leave the dialog waiting.
        number = ZeltoQuickNumberInput::number(m_state.number);
    } catch (const std::exception& error) {
        fail(error);
        co_return;
    }
    update([](State& state) { state.loading = true; });
    // The dialog may be gone when the register answers.
    const QPointer<ZeltoQuickNumberCapture> self(this);
    std::optional<ZeltoQuickNumberItem> item;
    std::exception_ptr failure;
    try {
        item = co_await resolve(number);
    } catch (...) {
        // Kept for later, because reporting it touches this object, which may no longer exist.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure || m_cancelled) {
        update([](State& state) { state.loading = false; });
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                fail(error);
            } catch (...) {
                fail(std::exception());
            }
        }
        co_return;
    }
    // One edit for the three fields, so no listener sees the article while loading is still on.
    update([&](State& state) {
        state.quantity = QStringLiteral("1");
        state.item = std::move(item);
        state.loading = false;
    });
}
