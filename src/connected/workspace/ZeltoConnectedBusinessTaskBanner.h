#pragma once

#include <functional>

#include <QFrame>

#include "connected/session/ZeltoConnectedBusinessProfile.h"

class QLabel;
class QPushButton;
class QToolButton;

// The first-task suggestion under the counter actions: the task's sentence,
// a link that starts it and a cross that hides it. It keeps no state: the
// register decides when it shows and what its two actions do.
class ZeltoConnectedBusinessTaskBanner final : public QFrame {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    ZeltoConnectedBusinessTaskBanner(ZeltoConnectedBusinessProfile::Task task, bool hasItems, Action open,
                                     Action dismiss, QWidget* parent = nullptr);

    ZeltoConnectedBusinessProfile::Task task() const { return m_task; }

private:
    ZeltoConnectedBusinessProfile::Task m_task;
};
