#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "ui/ZeltoStartupStage.h"

class QAbstractButton;
class QProgressBar;

// The start-up card: what is being opened with a busy bar, or, when a failure
// is given, "No se pudo abrir Zelto" with the failure text and the caller's
// actions. It sits in the middle of the whole window over the register
// background and its glow.
class ZeltoStartupView : public QWidget {
    Q_OBJECT
public:
    // An action button with this property set to true is drawn filled with
    // the accent (the prominent style); the others are bordered.
    static constexpr const char* kProminentProperty = "zeltoProminent";

    ZeltoStartupView(ZeltoStartupStage stage, std::optional<QString> failure, QList<QAbstractButton*> actions = {},
                     QWidget* parent = nullptr);

    ZeltoStartupStage stage() const { return m_stage; }
    const std::optional<QString>& failure() const { return m_failure; }

    // Under increased contrast the glow is left out. The desktop gives no
    // such signal to Qt here, so the program leaves it off.
    void setIncreasedContrast(bool increased);
    bool increasedContrast() const { return m_increasedContrast; }

    // The register style's colours for the card, by appearance.
    static QColor windowBackground(bool dark);
    static QColor accent(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTint();

    ZeltoStartupStage m_stage;
    std::optional<QString> m_failure;
    QList<QAbstractButton*> m_actions;
    static constexpr int kMaximumCardWidth = 450;

    QWidget* m_card = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_increasedContrast = false;
};
