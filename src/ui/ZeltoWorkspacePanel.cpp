#include "ui/ZeltoWorkspacePanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoStartupView.h"

namespace {

constexpr int kMargin = 9;
constexpr qreal kCornerRadius = 12;

// The backdrop and, inset by the margin, the surface the pane sits on.
class WorkspacePanel final : public QWidget {
public:
    explicit WorkspacePanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = ZeltoAppearances::isDark(palette());
        painter.fillRect(rect(), ZeltoStartupView::windowBackground(dark));
        QPainterPath surface;
        surface.addRoundedRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin), kCornerRadius,
                               kCornerRadius);
        painter.fillPath(surface, palette().color(QPalette::Base));
    }
};

}  // namespace

QWidget* zeltoWorkspacePanel(QWidget* content, QWidget* parent)
{
    auto* panel = new WorkspacePanel(parent);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(panel);
    // The pane keeps clear of the surface's rounded corners.
    layout->setContentsMargins(kMargin + 6, kMargin + 6, kMargin + 6, kMargin + 6);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(content);
    return panel;
}
