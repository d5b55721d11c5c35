#pragma once

#include <functional>

#include <QWidget>

#include "support/guide/ZeltoGuidePractice.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The guide's introductory tour: three steps over the register's main
// screens with a practice sale on sample data. Built fresh each time it is
// shown, so a repeated tour starts on its first step with an empty practice.
// It holds no store, repository, printer or account: the practice cannot
// reach the business.
class ZeltoGuideTour final : public QWidget {
    Q_OBJECT
public:
    enum class Step { overview = 0, practice = 1, reference = 2 };

    struct State {
        Step step = Step::overview;
        ZeltoGuidePractice practice;

        bool operator==(const State&) const = default;
    };

    // `showLibrary` is called only from "Abrir guía completa", `finish` only
    // from "Omitir recorrido".
    ZeltoGuideTour(std::function<void()> showLibrary, std::function<void()> finish, QWidget* parent = nullptr);

    const State& state() const { return m_state; }

private:
    void setStep(Step step);
    void setPractice(const ZeltoGuidePractice& practice);
    void refresh();
    QWidget* previewRow(Step step);
    QWidget* exercise();
    void refreshOrderBox();

    std::function<void()> m_showLibrary;
    std::function<void()> m_finish;
    State m_state;

    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QStackedWidget* m_steps = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_add = nullptr;
    QStackedWidget* m_orderBox = nullptr;
    QLabel* m_quantity = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_tenders[2] = {nullptr, nullptr};
    QLabel* m_completedTender = nullptr;
    QLabel* m_completedTotal = nullptr;
};
