/*
 * Shows a centred card with the wordmark, a status text and optional buttons over a background
 * with a soft glow. The constructor chooses once between a failure message and a stage with a busy
 * bar; neither is exchanged later. Colours follow the palette along two paths: paintEvent() reads
 * it at each paint, while applyTint() writes the accent into the bar and buttons and must run
 * again when the palette changes.
 */
#include "ui/ZeltoStartupView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCenteredState.h"
#include "ui/ZeltoPaintBands.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWordmark.h"

namespace {

QLabel* makeLabel(const QString& text, const QFont& font, bool secondary)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    // Keeps a text containing "<" or "&", such as an error message, from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

ZeltoStartupView::ZeltoStartupView(ZeltoStartupStage stage, std::optional<QString> failure,
                                   QList<QAbstractButton*> actions, QWidget* parent)
    : QWidget(parent), m_stage(stage), m_failure(std::move(failure)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("zelto-startup"));
    // paintEvent() fills the whole rectangle itself.
    setAutoFillBackground(false);

    auto* card = new QWidget;
    m_card = card;
    auto* column = new QVBoxLayout(card);
    column->setSpacing(23);
    column->setContentsMargins(28, 28, 28, 28);

    column->addWidget(new ZeltoWordmark(QSize(166, 58)), 0, Qt::AlignHCenter);

    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("zelto-startup-status"));
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setSpacing(8);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    const QFont heading = ZeltoTypography::zelto(ZeltoTextStyle::title, QFont::DemiBold);
    const QFont body = ZeltoTypography::zelto(ZeltoTextStyle::body);
    // The presence of a failure decides, not its text: an empty string still gives the failure
    // card. This branch makes no progress bar, which is why applyTint() tests for one.
    if (m_failure) {
        statusColumn->addWidget(makeLabel(QStringLiteral("No se pudo abrir Zelto"), heading, false));
        auto* text = makeLabel(*m_failure, body, true);
        text->setObjectName(QStringLiteral("zelto-startup-failure"));
        // So that the user can copy the error into a support message.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        statusColumn->addWidget(text);
        status->setAccessibleName(QStringLiteral("No se pudo abrir Zelto"));
        status->setAccessibleDescription(QStringLiteral("No se pudo abrir Zelto. ") + *m_failure);
    } else {
        const QString title = ZeltoStartupStages::title(m_stage);
        const QString detail = ZeltoStartupStages::detail(m_stage);
        statusColumn->addWidget(makeLabel(title, heading, false));
        statusColumn->addWidget(makeLabel(detail, body, true));
        statusColumn->addSpacing(10);
        // The stage's title says what it waits for.
        m_progress = new QProgressBar;
        ZeltoAccessibility::hide(m_progress);
        // An equal minimum and maximum of 0 puts QProgressBar in its busy state, which moves
        // without claiming a percentage.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setMaximumWidth(164);
        m_progress->setFixedHeight(6);
        statusColumn->addWidget(m_progress, 0, Qt::AlignHCenter);
        status->setAccessibleName(title);
        status->setAccessibleDescription(title + QStringLiteral(". ") + detail);
    }
    column->addWidget(status);

    // The stretches at both ends centre the buttons. Adding the row to the card's layout makes
    // them children of the card, which then deletes them with itself.
    if (!m_actions.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch();
        for (QAbstractButton* action : m_actions)
            row->addWidget(action);
        row->addStretch();
        column->addLayout(row);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(zeltoCenteredState(card));

    // Runs last because it styles the bar and buttons set up above.
    applyTint();
}

// The card follows the window's width up to kMaximumCardWidth, so in a narrower window it shrinks
// instead of sticking out at the sides.
void ZeltoStartupView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // As wide as allowed, so that texts wrap only beyond that width.
    m_card->setFixedWidth(qMin(kMaximumCardWidth, width()));
}

void ZeltoStartupView::setIncreasedContrast(bool increased)
{
    // Only paintEvent() reads the flag, so a repaint is enough and the layout stays as it is.
    m_increasedContrast = increased;
    update();
}

QColor ZeltoStartupView::windowBackground(bool dark)
{
    return ZeltoRegisterStyle::windowBackground(dark);
}

QColor ZeltoStartupView::accent(bool dark)
{
    // Pale violet on dark and deep violet on light. The glow and the controls both take their
    // colour from here.
    return dark ? QColor::fromRgbF(0.77f, 0.69f, 1.0f) : QColor::fromRgbF(0.32f, 0.19f, 0.83f);
}

void ZeltoStartupView::paintEvent(QPaintEvent*)
{
    const bool dark = ZeltoAppearances::isDark(palette());
    QPainter painter(this);
    painter.fillRect(rect(), windowBackground(dark));
    // With increased contrast the background stays one flat colour, without the glow behind the
    // texts.
    if (m_increasedContrast)
        return;
    constexpr qreal kInner = 30;
    constexpr qreal kOuter = 330;
    QColor glow = accent(dark);
    glow.setAlphaF(dark ? 0.16f : 0.11f);
    // The same colour at zero opacity, so only the strength changes along the gradient and not the
    // hue.
    QColor clear = glow;
    clear.setAlphaF(0);
    const QPointF middle = QRectF(rect()).center();
    QRadialGradient gradient(middle, kOuter);
    gradient.setColorAt(0, glow);
    // Stops are fractions of the outer radius: 30 / 330 is about 0.09. The glow keeps full
    // strength up to 30 from the middle, then fades to nothing at 330.
    gradient.setColorAt(kInner / kOuter, glow);
    gradient.setColorAt(1, clear);
    // Past its radius the glow is clear and leaves the background as it is:
    // only its square is blended, not the whole window, in the first frame.
    const QRectF glowSquare(middle - QPointF(kOuter, kOuter), QSizeF(2 * kOuter, 2 * kOuter));
    // In a window of 1000 by 600 the square spans 170 to 830 across and -30 to 630 down; clipping
    // leaves 0 to 600 down.
    const QRectF glowArea = glowSquare.intersected(QRectF(rect()));
    ZeltoPaintBands::draw(painter, glowArea.toAlignedRect(), [&] { painter.fillRect(glowArea, gradient); });
}

void ZeltoStartupView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // applyTint() changes only the child widgets, so it does not set off another palette change
    // here.
    if (event->type() == QEvent::PaletteChange) {
        applyTint();
        update();
    }
}

void ZeltoStartupView::applyTint()
{
    const QColor tint = accent(ZeltoAppearances::isDark(palette()));
    if (m_progress) {
        QPalette bar = m_progress->palette();
        bar.setColor(QPalette::Highlight, tint);
        m_progress->setPalette(bar);
    }
    const QString color = tint.name(QColor::HexRgb);
    // The dark appearance's accent is pale: dark text reads better on it.
    const QString onTint = ZeltoAppearances::isDark(palette()) ? QStringLiteral("#1c1c1e") : QStringLiteral("white");
    // The colours go into the style sheets as fixed text and do not follow the palette, so the
    // sheets are rebuilt on each call.
    for (QAbstractButton* action : m_actions) {
        // A button without this property reads as false and gets the outlined style; the filled
        // one has to be requested on the button before it is passed in.
        const bool prominent = action->property(kProminentProperty).toBool();
        action->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, QFont::Medium));
        // Capsule buttons: the radius is half the height that the padding gives.
        action->setStyleSheet(
            prominent ? QStringLiteral("QAbstractButton { background: %1; color: %2; border: 1px solid %1;"
                                       " border-radius: 13px; padding: 5px 16px; }")
                            .arg(color, onTint)
                      : QStringLiteral("QAbstractButton { background: transparent; color: %1; border: 1px solid %1;"
                                       " border-radius: 13px; padding: 5px 16px; }")
                            .arg(color));
    }
}
