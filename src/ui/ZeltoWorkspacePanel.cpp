/*
 * Nests the pane in two layers and returns the outermost. The pane fills a plain holder, the
 * holder goes to a register surface, and the surface fills a widget that paints the window
 * background. The caller places that widget.
 */
#include "ui/ZeltoWorkspacePanel.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoRegisterSurface.h"

namespace {

constexpr int kWorkspacePanelMargin = 9;
// Keeps the pane clear of the surface's rounded corners.
constexpr int kCornerClearance = 6;

// The window background around the pane's surface.
class WorkspaceBackground final : public QWidget {
public:
    explicit WorkspaceBackground(QWidget* parent) : QWidget(parent) {}

protected:
    // The colour is worked out from the palette at each paint and never stored, so a switch
    // between light and dark shows at the next repaint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ZeltoRegisterStyle::windowBackground(ZeltoAppearances::isDark(palette())));
    }
};

}  // namespace

QWidget* zeltoWorkspacePanel(QWidget* content, QWidget* parent)
{
    auto* panel = new WorkspaceBackground(parent);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(kCornerClearance, kCornerClearance, kCornerClearance, kCornerClearance);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The layout is already set on its widget, so this makes `content` a child of `inner`,
    // whatever parent it had before.
    innerLayout->addWidget(content);
    // An operation pane never glows: the catalog surface, without colours.
    auto* surface = new ZeltoRegisterSurface(ZeltoRegisterStyle::Surface::catalog,
                                             ZeltoRegisterStyle::CatalogEdge::leading, inner, panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kWorkspacePanelMargin, kWorkspacePanelMargin, kWorkspacePanelMargin, kWorkspacePanelMargin);
    layout->addWidget(surface);
    return panel;
}
