#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "entry/store/ZeltoQuickNumberItem.h"

// What one open "Agregar por número" dialog holds: the number being typed,
// then the article it named and the quantity to add. Main thread only.
class ZeltoQuickNumberCapture final : public QObject {
    Q_OBJECT

public:
    struct State {
        QString number;
        QString quantity = QStringLiteral("1");
        // Present: the dialog asks for the quantity of this article.
        std::optional<ZeltoQuickNumberItem> item;
        std::optional<QString> error;
        // A number is being resolved; no second step starts meanwhile.
        bool loading = false;
    };

    // The register's lookup of a number; throws with the person's message.
    using Resolve = std::function<QCoro::Task<ZeltoQuickNumberItem>(int64_t number)>;

    explicit ZeltoQuickNumberCapture(QObject* parent = nullptr) : QObject(parent) {}

    const State& state() const { return m_state; }
    void setNumber(const QString& text);
    void setQuantity(const QString& text);

    // One step of the dialog: resolves the typed number, or adds the typed
    // quantity of the resolved article. Never throws: a failure becomes the
    // state's error, and what was typed stays.
    QCoro::Task<> submit(Resolve resolve);
    // The dialog went away: a resolution still running is dropped without a
    // message, and no later step starts.
    void cancel();
    // Back to number entry, empty, quantity "1", no message.
    void reset();

Q_SIGNALS:
    void changed();

private:
    template <class Edit>
    void update(Edit&& edit);
    void fail(const std::exception& error);

    State m_state;
    bool m_cancelled = false;
};
