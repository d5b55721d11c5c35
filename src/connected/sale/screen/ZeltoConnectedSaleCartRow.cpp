/*
 * Builds one order line as four pieces in a grid (description, stepper, amount, remove) and lays
 * them out in one row or two according to the width. The constructor makes the pieces; update()
 * copies the line into m_line, refills the texts and enables or disables the buttons. The buttons
 * read m_line when pressed and only emit a request, so the quantity on screen moves when the owner
 * answers with another update(). Both update() and resizeEvent() compare the width with
 * wideWidth(), and arrange() moves the pieces when the answer changes.
 */
#include "connected/sale/screen/ZeltoConnectedSaleCartRow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/catalog/ZeltoProductPhotoView.h"
#include "connected/sale/screen/ZeltoConnectedSaleMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

namespace {

constexpr int kTile = 33;

// The 33 × 33 tile behind a line's photo or its placeholder symbol.
class Artwork final : public QWidget {
public:
    explicit Artwork(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kTile, kTile);
        ZeltoAccessibility::hide(this);
    }
    void setService(bool service)
    {
        m_service = service;
        update();
    }
    void paintPlaceholder(QPainter& painter, const QRectF& box) const
    {
        const QString symbol =
            m_service ? QStringLiteral("wrench.and.screwdriver") : QStringLiteral("shippingbox");
        // 15 * 4 / 3 is 20, so in the 33-pixel tile the symbol's box starts at 16.5 - 10 = 6.5 on
        // both axes.
        const qreal side = 15 * 4.0 / 3.0;
        const QRectF centred(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        ZeltoCatalogSymbol::paint(painter, symbol, centred, ZeltoRegisterStyle::accent(ZeltoRegisterStyle::isDark(this)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, ZeltoRegisterStyle::controlFill(ZeltoRegisterStyle::isDark(this)));
        // A photo view covers the whole tile and has paintPlaceholder() called while it has no
        // photo, so painting here as well would leave the symbol behind the photo.
        if (!findChild<ZeltoProductPhotoView*>())
            paintPlaceholder(painter, QRectF(rect()));
    }

private:
    bool m_service = false;
};

QToolButton* stepperButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFixedSize(22, 26);
    return button;
}

}  // namespace

ZeltoConnectedSaleCartRow::ZeltoConnectedSaleCartRow(QWidget* parent) : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 9, 0, 9);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(5);

    m_description = new QWidget(this);
    auto* description = new QHBoxLayout(m_description);
    description->setContentsMargins(0, 0, 0, 0);
    description->setSpacing(8);
    m_artwork = new Artwork(m_description);
    description->addWidget(m_artwork, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = new QLabel(m_description);
    m_name->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    // A long name takes the lines it needs: held to two, its middle showed
    // with its first and last lines cut in half.
    m_name->setWordWrap(true);
    texts->addWidget(m_name);
    m_detail = new QLabel(m_description);
    m_detail->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_detail);
    description->addLayout(texts, 1);
    // wideWidth() and minimumSizeHint() count this same 96 for the description, so the three have
    // to change together.
    m_description->setMinimumWidth(96);

    m_stepper = new QWidget(this);
    m_stepper->setObjectName(QStringLiteral("zelto-connected-sale-stepper"));
    m_stepper->setAttribute(Qt::WA_StyledBackground);
    const bool dark = ZeltoRegisterStyle::isDark(this);
    // Selecting by object name keeps the frame off the buttons inside, which a bare rule would
    // reach too; renaming the stepper would lose it.
    m_stepper->setStyleSheet(QStringLiteral("#zelto-connected-sale-stepper { background: %1; border: 1px solid %2; "
                                            "border-radius: 8px; }")
                                 .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                                      ZeltoRegisterStyle::css(ZeltoRegisterStyle::border(dark))));
    auto* stepper = new QHBoxLayout(m_stepper);
    stepper->setContentsMargins(1, 0, 1, 0);
    stepper->setSpacing(1);
    m_decrease = stepperButton(QStringLiteral("−"), m_stepper);
    m_quantity = new QToolButton(m_stepper);
    m_quantity->setAutoRaise(true);
    m_quantity->setMinimumSize(21, 26);
    m_quantity->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    m_quantity->setToolTip(QStringLiteral("Editar cantidad y precio"));
    m_increase = stepperButton(QStringLiteral("+"), m_stepper);
    stepper->addWidget(m_decrease);
    stepper->addWidget(m_quantity);
    stepper->addWidget(m_increase);
    m_stepper->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_amount = new QLabel(this);
    QFont amountFont = ZeltoTypography::zelto(ZeltoTextStyle::body, QFont::DemiBold);
    amountFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_amount->setFont(amountFont);
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_remove = new QToolButton(this);
    m_remove->setText(QStringLiteral("×"));
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(20, 25);

    // The handlers read m_line at the press, so one connection serves whatever line the row shows.
    // Two presses on + before the next update() ask for the same number: at quantity 3, both ask
    // for 4.
    connect(m_decrease, &QToolButton::clicked, this, [this] { Q_EMIT quantityRequested(m_line.quantity - 1); });
    connect(m_increase, &QToolButton::clicked, this, [this] { Q_EMIT quantityRequested(m_line.quantity + 1); });
    connect(m_remove, &QToolButton::clicked, this, [this] { Q_EMIT quantityRequested(0); });
    connect(m_quantity, &QToolButton::clicked, this, &ZeltoConnectedSaleCartRow::editRequested);
    arrange(false);
}

// Shares its name with QWidget::update() and hides it for calls made through this class, so a
// plain repaint needs the qualified name.
void ZeltoConnectedSaleCartRow::update(const ZeltoConnectedSaleLine& line, bool canChangeLines,
                                       const FormatMoney& formatMoney)
{
    // Compared before m_line is overwritten. The photo view is rebuilt only for a new source, not
    // on a mere quantity change; m_hasLine makes the first call count as a change whatever source
    // it brings.
    const bool sourceChanged = line.photoSource != m_line.photoSource || !m_hasLine;
    m_line = line;
    m_hasLine = true;
    m_name->setText(line.name);
    // Presence decides, not value: a price of 0 is shown as money, and only a line without a price
    // falls back to its SKU. With neither, the label is hidden below.
    if (line.unitPriceCents) {
        const QString price = formatMoney(*line.unitPriceCents);
        m_detail->setText(price);
        m_detail->setAccessibleName(price + QStringLiteral(" por unidad"));
    } else {
        m_detail->setText(line.sku.value_or(QString()));
        m_detail->setAccessibleName(m_detail->text());
    }
    m_detail->setVisible(!m_detail->text().isEmpty());

    static_cast<Artwork*>(m_artwork)->setService(line.isService);
    if (sourceChanged) {
        // Deleted at once, so the tile's findChild() no longer finds it and the placeholder
        // returns when the new line has no source.
        delete m_photo;
        m_photo = nullptr;
        if (line.photoSource) {
            auto* artwork = static_cast<Artwork*>(m_artwork);
            m_photo = new ZeltoProductPhotoView(
                *line.photoSource, 0,
                [artwork](QPainter& painter, const QRect& area, const ZeltoCachedProductPhoto* photo) {
                    if (!photo) {
                        artwork->paintPlaceholder(painter, QRectF(area));
                        return;
                    }
                    // Leaves 4 pixels of the area free each way and keeps the proportions: a 200 ×
                    // 100 raster in the 33-pixel tile becomes 29 × 14.
                    const QSize fitted = photo->raster.size().scaled(area.size() - QSize(4, 4), Qt::KeepAspectRatio);
                    const QRect target(area.center().x() - fitted.width() / 2 + 1,
                                       area.center().y() - fitted.height() / 2 + 1, fitted.width(), fitted.height());
                    painter.drawImage(target, photo->raster);
                },
                m_artwork);
            m_photo->setGeometry(0, 0, kTile, kTile);
            m_photo->show();
        }
    }

    const std::optional<int64_t> amount =
        ZeltoConnectedSaleMoney::lineAmount(line.lineTotalCents, line.unitPriceCents, line.quantity);
    m_amount->setText(amount ? formatMoney(*amount) : QString());
    // Both values go in one arg() call, so a name that itself contains %2 is not filled in with
    // the amount.
    m_amount->setAccessibleName(amount ? QStringLiteral("Importe de %1: %2").arg(line.name, formatMoney(*amount))
                                       : QString());
    m_amount->setVisible(amount.has_value());

    // A part paid by amount counts no units: it is its amount.
    m_stepper->setVisible(!line.byAmount);
    m_quantity->setText(ZeltoOperationWidgets::displayLocale().toString(qlonglong(line.quantity)));
    ZeltoAccessibility::label(m_quantity, QStringLiteral("Cantidad de %1: %2").arg(line.name, QString::number(line.quantity)));
    ZeltoAccessibility::identify(m_decrease, QStringLiteral("zelto-connected-sale-decrease-") + line.id,
                                 QStringLiteral("Reducir cantidad de ") + line.name);
    ZeltoAccessibility::identify(m_increase, QStringLiteral("zelto-connected-sale-increase-") + line.id,
                                 QStringLiteral("Aumentar cantidad de ") + line.name);
    ZeltoAccessibility::identify(m_remove, QStringLiteral("zelto-connected-sale-remove-") + line.id,
                                 QStringLiteral("Quitar ") + line.name);
    m_quantity->setObjectName(QStringLiteral("zelto-connected-sale-quantity-") + line.id);
    // At 1 the minus is disabled, so a line leaves the order through the remove button, which asks
    // for 0. With a maximum of 5 the plus works at 4 and stops at 5; without one there is no
    // ceiling here.
    m_decrease->setEnabled(canChangeLines && line.quantity >= 2);
    m_increase->setEnabled(canChangeLines && (!line.maximumQuantity || line.quantity < *line.maximumQuantity));
    m_quantity->setEnabled(canChangeLines);
    m_remove->setEnabled(canChangeLines);
    // A longer amount or quantity can change the width needed without any resize, so the choice is
    // checked again here.
    if (width() > 0 && (width() < wideWidth()) != m_compact)
        arrange(!m_compact);
}

// Adds the description's minimum, the widths of the other pieces and the three gaps between four
// columns: with a stepper of 70 and an amount of 60 that is 96 + 70 + 60 + 20 + 24 = 270, so 270
// is wide and 269 compact. Nothing here depends on the present arrangement, so a switch does not
// bring on the opposite one.
int ZeltoConnectedSaleCartRow::wideWidth() const
{
    const int amount = m_amount->isVisible() || !m_amount->text().isEmpty() ? m_amount->sizeHint().width() : 0;
    return 96 + m_stepper->sizeHint().width() + amount + m_remove->width() + 3 * m_grid->horizontalSpacing();
}

// The wider of the two compact rows: with a stepper of 70 and an amount of 60, max(96 + 6 + 20, 70
// + 8 + 60) = 138. The layout's own minimum, while side by side, could hold the row too wide to
// ever turn compact.
QSize ZeltoConnectedSaleCartRow::minimumSizeHint() const
{
    const int amount = m_amount->text().isEmpty() ? 0 : m_amount->sizeHint().width();
    const int first = 96 + 6 + m_remove->width();
    const int second = m_stepper->sizeHint().width() + m_grid->horizontalSpacing() + amount;
    return QSize(std::max(first, second), QWidget::minimumSizeHint().height());
}

void ZeltoConnectedSaleCartRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = width() < wideWidth();
    if (compact != m_compact)
        arrange(compact);
}

void ZeltoConnectedSaleCartRow::arrange(bool compact)
{
    m_compact = compact;
    for (QWidget* piece : std::initializer_list<QWidget*>{m_description, m_stepper, m_amount, m_remove})
        m_grid->removeWidget(piece);
    // Column 1 stretches in the compact form and column 0 in the wide one; without the reset the
    // old stretch would keep a share of the spare width.
    for (int column = 0; column < 4; ++column)
        m_grid->setColumnStretch(column, 0);
    if (compact) {
        m_grid->addWidget(m_description, 0, 0, 1, 2);
        m_grid->addWidget(m_remove, 0, 2, Qt::AlignRight | Qt::AlignTop);
        m_grid->addWidget(m_stepper, 1, 0, Qt::AlignLeft);
        m_grid->addWidget(m_amount, 1, 1, 1, 2, Qt::AlignRight);
        m_grid->setColumnStretch(1, 1);
    } else {
        m_grid->addWidget(m_description, 0, 0);
        m_grid->addWidget(m_stepper, 0, 1);
        m_grid->addWidget(m_amount, 0, 2);
        m_grid->addWidget(m_remove, 0, 3);
        m_grid->setColumnStretch(0, 1);
    }
}
