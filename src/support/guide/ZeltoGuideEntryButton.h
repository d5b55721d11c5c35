#pragma once

#include <functional>

#include <QPushButton>

// "Guía de Zelto": the button a screen places among its header actions to
// open the guide. Without an open action it is hidden and takes no space,
// which is the case whenever its window cannot show the guide.
class ZeltoGuideEntryButton final : public QPushButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit ZeltoGuideEntryButton(QWidget* parent = nullptr);

    void setOpenGuide(Action openGuide);
    bool hasOpenGuide() const { return bool(m_openGuide); }

private:
    Action m_openGuide;
};
