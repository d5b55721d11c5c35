#include "local/ZeltoOrderInspector.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoLastSaleNotice.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAmountLabel.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoKeyNames.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTabOrder.h"

namespace {

// Pauses the order, from anywhere in the selling section.
const QKeySequence kPauseKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);

using ZeltoOperationWidgets::discard;
using ZeltoOperationWidgets::failureText;
using ZeltoOperationWidgets::secondaryLine;
using ZeltoOperationWidgets::styled;

// A wide row needs its description, the quantity control, the amount and
// the remove button side by side, 8 apart; below that a line takes two rows.
// The description is the artwork and, beside it, the name and the unit
// price: at least 72 for the name to wrap in, and never less than the unit
// price at its full size, so a large amount does not squeeze the name.
constexpr int kArtworkRoom = 33 + 8;
constexpr int kNameMinimum = 72;
constexpr int kDescriptionMinimum = kArtworkRoom + kNameMinimum;
constexpr int kRemoveWidth = 20;
constexpr int kPanelInset = 18;
// As many rows as a large order holds are kept for the next ones.
constexpr size_t kSpareRows = 100;



// The lines list: its rows and dividers stacked in the order given, each
// at the list's width and as tall as it asks to be at that width, as a box
// layout would place them. Unlike a box layout, it is asked its height at
// the width it is shown at only: a row keeps the height of its wrapped name
// for one width, and a scroll area asks a box layout of such rows at its
// size hint's width and at one width after another beside its scroll bar,
// each time anything changes, so that every row laid out its name again.
class LinesList final : public QWidget {
public:
    LinesList() { setAttribute(Qt::WA_StaticContents); }

    // `changed`: items among them shown something else since they were last
    // placed, whose heights are asked again.
    void setItems(std::vector<QWidget*> items, const std::vector<QWidget*>& changed)
    {
        m_items = std::move(items);
        QHash<const QWidget*, Height> kept;
        kept.reserve(qsizetype(m_items.size()));
        for (QWidget* item : m_items) {
            item->installEventFilter(this);
            const auto known = m_heights.constFind(item);
            if (known != m_heights.cend())
                kept.insert(item, *known);
        }
        for (QWidget* item : changed)
            kept.remove(item);
        m_heights = std::move(kept);
        arrange();
    }
    int heightAt(int width)
    {
        int height = 0;
        for (QWidget* item : m_items)
            height += itemHeight(*item, width);
        return height;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            arrange();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }
    // A row's layout is asked again whenever anything in it changed size
    // (its texts, fonts or style): its height is measured again then.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            m_heights.remove(static_cast<QWidget*>(watched));
        return QWidget::eventFilter(watched, event);
    }

private:
    struct Height {
        int width = 0;
        int height = 0;
    };

    // Each row's height at the width it was last asked at: a row of a long
    // order is measured once, not at each change of another line. Items
    // without a layout of their own (the dividers) are cheap to ask and
    // would not say that they changed, so they are asked each time.
    int itemHeight(QWidget& item, int width)
    {
        const bool kept = item.layout() != nullptr;
        if (kept) {
            const auto known = m_heights.constFind(&item);
            if (known != m_heights.cend() && known->width == width)
                return known->height;
        }
        const int wanted = item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
        const int height = std::clamp(wanted, item.minimumHeight(), item.maximumHeight());
        if (kept)
            m_heights.insert(&item, Height{width, height});
        return height;
    }
    // Items not shown yet are placed too, so that each is shown where it
    // stays and lays its parts out once, at its own size.
    void arrange()
    {
        int top = 0;
        for (QWidget* item : m_items) {
            const int height = itemHeight(*item, width());
            item->setGeometry(0, top, width(), height);
            top += height;
        }
    }

    std::vector<QWidget*> m_items;
    QHash<const QWidget*, Height> m_heights;
};

QPushButton* functionButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
    return button;
}


// A tax rate in basis points as a percentage with up to two decimals in the
// money locale: 1 600 -> "16%", 1 050 -> "10.5%".
QString ratePercent(int64_t basisPoints)
{
    const QLocale& locale = ZeltoMoney::locale();
    QString text = locale.toString(qlonglong(basisPoints / 100));
    QString decimals = QString::number(basisPoints % 100).rightJustified(2, u'0');
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    if (!decimals.isEmpty())
        text += locale.decimalPoint() + decimals;
    return text + locale.percent();
}

// An amount row; its value label is added to `values`.
QWidget* amountRowOrderInspector(const QString& title, int64_t cents, QWidget* parent, std::vector<QLabel*>& values)
{
    QLabel* name = nullptr;
    QLabel* amount = nullptr;
    QWidget* row = ZeltoOperationWidgets::amountRow(title, ZeltoMoney::formatted(cents), parent, &name, &amount);
    row->setObjectName(QStringLiteral("order-amount-row"));
    row->layout()->setSpacing(8);
    name->setObjectName(QStringLiteral("order-amount-title"));
    name->setForegroundRole(QPalette::PlaceholderText);
    amount->setObjectName(QStringLiteral("order-amount-value"));
    values.push_back(amount);
    return row;
}

// The line's artwork tile, without its picture or symbol.
QLabel* artworkTile(QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setObjectName(QStringLiteral("order-line-artwork"));
    tile->setFixedSize(33, 33);
    tile->setAlignment(Qt::AlignCenter);
    // The line's name says what it is: its picture or symbol is drawing.
    ZeltoAccessibility::hide(tile);
    const bool dark = ZeltoRegisterStyle::isDark(parent);
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; color: %2; }")
                            .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                                 ZeltoRegisterStyle::css(ZeltoRegisterStyle::accent(dark))));
    return tile;
}

// The product's picture in the tile, or the symbol of its kind.
void showArtwork(QLabel* tile, const ZeltoProduct& product)
{
    const QImage picture = product.image ? ZeltoCatalogImageSource::local(*product.image).image() : QImage();
    if (!picture.isNull()) {
        tile->setPixmap(QPixmap::fromImage(picture).scaled(29, 29, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        tile->setProperty("symbol", QVariant());
    } else {
        const bool service = product.kind() == ZeltoInventoryProductKind::service;
        tile->setText(service ? QStringLiteral("⚒") : QStringLiteral("▣"));
        tile->setProperty("symbol", service ? QStringLiteral("wrench.and.screwdriver") : QStringLiteral("shippingbox"));
    }
}

}  // namespace

// The lines list's scroll area. It sizes the list itself: at the width the
// list has now, and at the other width (beside the scroll bar or not) only
// when the height found there calls for the bar to come or go. The list
// fills the width beside the bar it needs, and at least the area's height.
class ZeltoOrderInspector::LinesArea final : public QScrollArea {
public:
    explicit LinesArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(new LinesList);
        fit();
    }

    QWidget* list() const { return widget(); }
    void setItems(std::vector<QWidget*> items, const std::vector<QWidget*>& changed)
    {
        static_cast<LinesList*>(widget())->setItems(std::move(items), changed);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            fit();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void fit()
    {
        auto* list = static_cast<LinesList*>(widget());
        const QRect room = contentsRect();
        const int full = room.width();
        const int besideBar = full - verticalScrollBar()->sizeHint().width();
        const bool barNeeded = list->width() == besideBar && list->height() > room.height();
        int width = barNeeded ? besideBar : full;
        int height = list->heightAt(width);
        if (barNeeded && height <= room.height()) {
            width = full;
            height = list->heightAt(width);
        }
        if (width == full && height > room.height()) {
            width = besideBar;
            height = list->heightAt(width);
        }
        list->resize(width, std::max(height, room.height()));
    }
};

// One row of the lines list. It shows one line, identified by its product,
// and takes the later states of that line in place, so that a change of
// the order leaves the other rows, and whatever has focus, as they are.
class ZeltoOrderInspector::LineRow final : public QWidget {
public:
    LineRow(ZeltoOrderInspector& panel, const ZeltoOrderLine& line, bool wide, QWidget* parent);

    const ZeltoOrderLine& line() const { return m_line; }
    bool wide() const { return m_wide; }
    void showLine(const ZeltoOrderLine& line);

    // The divider under the row; the order's last line has none.
    QFrame* divider = nullptr;

private:
    // Stepping passes the line's own price so a price set by hand stays.
    void step(int64_t delta);
    void editLine();

    ZeltoOrderInspector& m_panel;
    ZeltoOrderLine m_line;
    bool m_wide;
    QPushButton* m_description = nullptr;
    QLabel* m_artwork = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_unitPrice = nullptr;
    QToolButton* m_minus = nullptr;
    QToolButton* m_count = nullptr;
    QToolButton* m_plus = nullptr;
    QLabel* m_amount = nullptr;
    QToolButton* m_remove = nullptr;
};

ZeltoOrderInspector::LineRow::LineRow(ZeltoOrderInspector& panel, const ZeltoOrderLine& line, bool wide,
                                      QWidget* parent)
    : QWidget(parent), m_panel(panel), m_line(line), m_wide(wide)
{
    setObjectName(QStringLiteral("order-line"));
    setProperty("wide", wide);

    // Description: artwork, name and unit price; opens the line sheet.
    m_description = new QPushButton(this);
    m_description->setObjectName(QStringLiteral("order-line-edit"));
    m_description->setFlat(true);
    m_description->setAutoDefault(false);
    m_description->setToolTip(QStringLiteral("Editar cantidad y precio"));
    m_description->setMinimumWidth(kDescriptionMinimum);
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* descriptionRow = new QHBoxLayout(m_description);
    descriptionRow->setContentsMargins(0, 0, 0, 0);
    descriptionRow->setSpacing(8);
    m_artwork = artworkTile(m_description);
    showArtwork(m_artwork, line.product);
    descriptionRow->addWidget(m_artwork);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = new QLabel(m_description);
    m_name->setObjectName(QStringLiteral("order-line-name"));
    m_name->setWordWrap(true);
    m_name->setFont(styled(panel.font(), 1.0, QFont::DemiBold));
    m_unitPrice = new ZeltoAmountLabel(QString(), m_description);
    m_unitPrice->setForegroundRole(QPalette::PlaceholderText);
    m_unitPrice->setObjectName(QStringLiteral("order-line-unit-price"));
    texts->addWidget(m_name);
    texts->addWidget(m_unitPrice);
    descriptionRow->addLayout(texts, 1);
    for (QLabel* label : m_description->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_description->setMinimumHeight(40);
    connect(m_description, &QPushButton::clicked, this, &LineRow::editLine);

    // Quantity control: minus, quantity (opens the sheet), plus.
    auto* quantity = new QFrame(this);
    quantity->setObjectName(QStringLiteral("order-line-quantity-control"));
    const bool dark = ZeltoRegisterStyle::isDark(&panel);
    quantity->setStyleSheet(QStringLiteral("QFrame#order-line-quantity-control { background: %1; border: 1px solid %2; "
                                           "border-radius: 8px; }")
                                .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                                     ZeltoRegisterStyle::css(ZeltoRegisterStyle::border(dark))));
    auto* stepper = new QHBoxLayout(quantity);
    stepper->setContentsMargins(1, 0, 1, 0);
    stepper->setSpacing(1);
    m_minus = new QToolButton(quantity);
    m_minus->setObjectName(QStringLiteral("order-line-minus"));
    m_minus->setText(QStringLiteral("−"));
    m_minus->setAutoRaise(true);
    m_minus->setFixedSize(22, 26);
    m_count = new QToolButton(quantity);
    m_count->setObjectName(QStringLiteral("order-line-quantity"));
    m_count->setAutoRaise(true);
    m_count->setMinimumSize(21, 26);
    m_count->setToolTip(QStringLiteral("Editar cantidad y precio"));
    m_plus = new QToolButton(quantity);
    m_plus->setObjectName(QStringLiteral("order-line-plus"));
    m_plus->setText(QStringLiteral("+"));
    m_plus->setAutoRaise(true);
    m_plus->setFixedSize(22, 26);
    stepper->addWidget(m_minus);
    stepper->addWidget(m_count);
    stepper->addWidget(m_plus);
    connect(m_minus, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { step(+1); });
    connect(m_count, &QToolButton::clicked, this, &LineRow::editLine);

    m_amount = new ZeltoAmountLabel(QString(), this);
    m_amount->setObjectName(QStringLiteral("order-line-amount"));
    m_amount->setFont(styled(panel.font(), 1.0, QFont::DemiBold));

    m_remove = new QToolButton(this);
    m_remove->setObjectName(QStringLiteral("order-line-remove"));
    m_remove->setText(QStringLiteral("✕"));
    m_remove->setAutoRaise(true);
    m_remove->setFixedSize(kRemoveWidth, 25);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_panel.m_perform)
            m_panel.m_perform([&store = m_panel.m_store, id = m_line.id()] { store.removeLine(id); });
    });

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 9, 0, 9);
    if (wide) {
        auto* line1 = new QHBoxLayout;
        line1->setSpacing(8);
        line1->addWidget(m_description, 1);
        line1->addWidget(quantity);
        line1->addWidget(m_amount);
        line1->addWidget(m_remove);
        rows->addLayout(line1);
    } else {
        rows->setSpacing(5);
        auto* line1 = new QHBoxLayout;
        line1->setSpacing(6);
        line1->addWidget(m_description, 1);
        line1->addWidget(m_remove);
        auto* line2 = new QHBoxLayout;
        line2->setSpacing(8);
        line2->addWidget(quantity);
        line2->addStretch(1);
        line2->addWidget(m_amount);
        rows->addLayout(line1);
        rows->addLayout(line2);
    }
    showLine(line);
}

void ZeltoOrderInspector::LineRow::showLine(const ZeltoOrderLine& line)
{
    if (line.product.image != m_line.product.image || line.product.kind() != m_line.product.kind())
        showArtwork(m_artwork, line.product);
    m_line = line;
    setProperty("productID", line.id());
    const QString& name = line.product.name;
    const QString unitPrice = ZeltoMoney::formatted(line.unitCents());
    const QString amount = ZeltoMoney::formatted(line.grossCents());
    const QString quantity = ZeltoOperationWidgets::displayLocale().toString(qlonglong(line.quantity));
    m_description->setAccessibleName(name);
    m_name->setText(name);
    m_unitPrice->setText(unitPrice);
    m_unitPrice->setAccessibleName(unitPrice + QStringLiteral(" por unidad"));
    ZeltoAccessibility::label(m_minus, QStringLiteral("Reducir cantidad de ") + name);
    m_minus->setEnabled(line.quantity >= 2);
    m_count->setText(quantity);
    ZeltoAccessibility::label(m_count, QStringLiteral("Cantidad de %1: %2").arg(name, quantity));
    ZeltoAccessibility::label(m_plus, QStringLiteral("Aumentar cantidad de ") + name);
    m_amount->setText(amount);
    m_amount->setAccessibleName(QStringLiteral("Importe de %1: %2").arg(name, amount));
    ZeltoAccessibility::label(m_remove, QStringLiteral("Quitar ") + name);
}

void ZeltoOrderInspector::LineRow::step(int64_t delta)
{
    if (m_panel.m_perform)
        m_panel.m_perform([&store = m_panel.m_store, id = m_line.id(), quantity = m_line.quantity + delta,
                           price = m_line.priceOverrideCents] { store.editLine(id, quantity, price); });
}

void ZeltoOrderInspector::LineRow::editLine()
{
    if (m_panel.m_onEditLine)
        m_panel.m_onEditLine(m_line);
}

ZeltoOrderInspector::ZeltoOrderInspector(ZeltoDemoRegister& store, Action onCustomer, OnEditLine onEditLine,
                                         Action onOrderDetails, Action onOpenQuotes, Action onDiscountApprovals,
                                         Action onClear, Action onHold, Action onHeld, OnPayment onPayment,
                                         Action onOpenShift, Perform perform, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_onCustomer(std::move(onCustomer)),
      m_onEditLine(std::move(onEditLine)),
      m_onOrderDetails(std::move(onOrderDetails)),
      m_onOpenQuotes(std::move(onOpenQuotes)),
      m_onDiscountApprovals(std::move(onDiscountApprovals)),
      m_onClear(std::move(onClear)),
      m_onHold(std::move(onHold)),
      m_onHeld(std::move(onHeld)),
      m_onPayment(std::move(onPayment)),
      m_onOpenShift(std::move(onOpenShift)),
      m_perform(std::move(perform)),
      m_rowsDark(ZeltoRegisterStyle::isDark(this))
{
    setMinimumWidth(280);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPanelInset, kPanelInset, kPanelInset, kPanelInset);
    column->setSpacing(12);

    buildHeading(column);
    buildFunctions(column);

    m_body = new QStackedWidget(this);
    auto* empty = new QWidget(m_body);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyTitle = new QLabel(QStringLiteral("Orden vacía"), empty);
    emptyTitle->setObjectName(QStringLiteral("order-empty-state"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setFont(styled(font(), 1.3, QFont::DemiBold));
    auto* emptyDetail = secondaryLine(QStringLiteral("Agrega un artículo del catálogo."), empty);
    emptyDetail->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyDetail);
    emptyColumn->addStretch(1);
    m_lines = new LinesArea(m_body);
    m_lines->setObjectName(QStringLiteral("order-lines"));
    ZeltoTabOrder::keepFocusInSight(m_lines);
    m_body->addWidget(empty);
    m_body->addWidget(m_lines);
    column->addWidget(m_body, 1);
    // Below the lines, which give it their room: nothing above or below it
    // moves when it comes or goes.
    m_lastSale = new ZeltoLastSaleNotice(m_store, this);
    column->addWidget(m_lastSale);
    column->addWidget(ZeltoOperationWidgets::divider(this));

    m_paymentColumn = new QVBoxLayout;
    m_paymentColumn->setSpacing(10);
    buildAmounts(column);

    // The pause shortcut works whether or not the functions are shown.
    auto* pause = new QShortcut(kPauseKeys, this);
    connect(pause, &QShortcut::activated, this, &ZeltoOrderInspector::hold);

    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoOrderInspector::refresh);
    refresh();
}

ZeltoOrderInspector::~ZeltoOrderInspector()
{
    qDeleteAll(m_spareRows);
}

void ZeltoOrderInspector::buildHeading(QVBoxLayout* column)
{
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("order-title"));
    m_title->setFont(styled(font(), 2.0, QFont::Bold));
    m_folio = secondaryLine(QString(), this);
    m_folio->setObjectName(QStringLiteral("order-folio"));
    m_folio->setFont(styled(font(), 0.95, QFont::Medium));
    m_units = secondaryLine(QString(), this);
    m_units->setObjectName(QStringLiteral("order-units"));
    heading->addWidget(m_title, 0, Qt::AlignBaseline);
    heading->addWidget(m_folio, 0, Qt::AlignBaseline);
    heading->addStretch(1);
    heading->addWidget(m_units, 0, Qt::AlignBaseline);
    column->addLayout(heading);

    m_customer = new QPushButton(this);
    ZeltoAccessibility::identify(m_customer, QStringLiteral("zelto-local-sale-customer"));
    m_customer->setAutoDefault(false);
    m_customer->setMinimumHeight(26);
    m_customer->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 3px 8px; }"));
    connect(m_customer, &QPushButton::clicked, this, [this] {
        if (m_onCustomer)
            m_onCustomer();
    });
    column->addWidget(m_customer);
}

void ZeltoOrderInspector::buildFunctions(QVBoxLayout* column)
{
    m_functionsToggle = new QPushButton(this);
    // Spoken without the chevron its text ends with, which is drawing.
    ZeltoAccessibility::identify(m_functionsToggle, QStringLiteral("zelto-local-sale-functions"),
                                 QStringLiteral("Funciones de venta"));
    m_functionsToggle->setAutoDefault(false);
    m_functionsToggle->setMinimumHeight(25);
    m_functionsToggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 3px 8px; }"));
    connect(m_functionsToggle, &QPushButton::clicked, this, [this] {
        m_showFunctions = !m_showFunctions;
        refresh();
    });
    column->addWidget(m_functionsToggle);

    m_functions = new QWidget(this);
    auto* list = new QVBoxLayout(m_functions);
    list->setContentsMargins(6, 0, 6, 0);
    list->setSpacing(9);
    auto call = [](const Action& action) {
        return [&action] {
            if (action)
                action();
        };
    };

    m_quotes = functionButton(QStringLiteral("Cotizaciones"), m_functions);
    ZeltoAccessibility::identify(m_quotes, QStringLiteral("zelto-demo-open-quotes"), QStringLiteral("Cotizaciones"));
    connect(m_quotes, &QPushButton::clicked, this, call(m_onOpenQuotes));
    m_pause = functionButton(QStringLiteral("Pausar orden"), m_functions);
    ZeltoAccessibility::identify(m_pause, QStringLiteral("zelto-local-pause-order"), QStringLiteral("Pausar orden"));
    m_pause->setToolTip(ZeltoKeyNames::withKeys(QStringLiteral("Pausar orden"), kPauseKeys));
    connect(m_pause, &QPushButton::clicked, this, &ZeltoOrderInspector::hold);
    m_held = functionButton(QString(), m_functions);
    m_held->setObjectName(QStringLiteral("order-held-orders"));
    connect(m_held, &QPushButton::clicked, this, call(m_onHeld));
    m_details = functionButton(QStringLiteral("Descuento, notas y fecha"), m_functions);
    m_details->setObjectName(QStringLiteral("order-details"));
    connect(m_details, &QPushButton::clicked, this, call(m_onOrderDetails));
    m_quoteMode = functionButton(QString(), m_functions);
    ZeltoAccessibility::identify(m_quoteMode, QStringLiteral("zelto-demo-quote-mode"));
    connect(m_quoteMode, &QPushButton::clicked, this, [this] {
        const bool quoting = m_store.isDemoQuoting();
        if (m_perform)
            m_perform([this, quoting] { m_store.setDemoQuoteMode(!quoting); });
    });
    m_approvals = functionButton(QStringLiteral("Autorizaciones"), m_functions);
    m_approvals->setObjectName(QStringLiteral("order-discount-approvals"));
    connect(m_approvals, &QPushButton::clicked, this, call(m_onDiscountApprovals));
    m_approvalWarning = new QLabel(QStringLiteral("El descuento supera el máximo permitido."), m_functions);
    m_approvalWarning->setObjectName(QStringLiteral("order-discount-warning"));
    m_approvalWarning->setStyleSheet(QStringLiteral("color: red;"));
    m_approvalWarning->setWordWrap(true);
    m_clear = functionButton(QStringLiteral("Vaciar orden"), m_functions);
    m_clear->setObjectName(QStringLiteral("order-clear"));
    m_clear->setStyleSheet(m_clear->styleSheet() + QStringLiteral("QPushButton:enabled { color: red; }"));
    connect(m_clear, &QPushButton::clicked, this, call(m_onClear));

    for (QWidget* entry : std::initializer_list<QWidget*>{m_quotes, m_pause, m_held, m_details, m_quoteMode,
                                                          m_approvals, m_approvalWarning, m_clear})
        list->addWidget(entry);
    // An entry used folds the list back, so the order's lines have their
    // height again.
    for (QPushButton* entry : {m_quotes, m_pause, m_held, m_details, m_quoteMode, m_approvals, m_clear})
        connect(entry, &QPushButton::clicked, this, [this] {
            if (!m_showFunctions)
                return;
            m_showFunctions = false;
            refresh();
        });
    column->addWidget(m_functions);
}

void ZeltoOrderInspector::buildAmounts(QVBoxLayout* column)
{
    auto* bottom = new QVBoxLayout;
    bottom->setSpacing(10);
    m_amounts = new QWidget(this);
    m_amounts->setObjectName(QStringLiteral("order-amounts"));
    bottom->addWidget(m_amounts);

    auto* totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(0, 3, 0, 3);
    totalRow->setSpacing(6);
    auto* totalTitle = new QLabel(QStringLiteral("Total"), this);
    totalTitle->setFont(styled(font(), 1.5, QFont::Bold));
    m_total = new ZeltoAmountLabel(QString(), this);
    m_total->setObjectName(QStringLiteral("order-total"));
    m_total->setFont(styled(font(), 2.0, QFont::Bold));
    auto* currency = secondaryLine(QStringLiteral("MXN"), this);
    currency->setFont(styled(font(), 0.95, QFont::Medium));
    totalRow->addWidget(totalTitle, 0, Qt::AlignBaseline);
    totalRow->addStretch(1);
    totalRow->addWidget(m_total, 0, Qt::AlignBaseline);
    totalRow->addWidget(currency, 0, Qt::AlignBaseline);
    bottom->addLayout(totalRow);

    // A discount beyond the operator's own limit is said here, with the way
    // to settle it, before anyone reaches the charge.
    m_discountMark = new QWidget(this);
    m_discountMark->setObjectName(QStringLiteral("order-discount-mark"));
    auto* mark = new QVBoxLayout(m_discountMark);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(6);
    m_discountMarkText = new QLabel(m_discountMark);
    m_discountMarkText->setObjectName(QStringLiteral("order-discount-mark-text"));
    m_discountMarkText->setWordWrap(true);
    m_discountMarkText->setStyleSheet(QStringLiteral("color: #b25000;"));
    mark->addWidget(m_discountMarkText);
    m_discountMarkAction = new QPushButton(m_discountMark);
    m_discountMarkAction->setObjectName(QStringLiteral("order-discount-mark-action"));
    m_discountMarkAction->setAutoDefault(false);
    connect(m_discountMarkAction, &QPushButton::clicked, this, [this] {
        const Action& open = m_discountMarkOpensDetails ? m_onOrderDetails : m_onDiscountApprovals;
        if (open)
            open();
    });
    mark->addWidget(m_discountMarkAction, 0, Qt::AlignLeft);
    bottom->addWidget(m_discountMark);

    m_primary = new QPushButton(this);
    m_primary->setAutoDefault(false);
    m_primary->setMinimumHeight(34);
    m_primary->setFont(styled(font(), 1.25, QFont::DemiBold));
    ZeltoRegisterStyle::makeProminent(m_primary);
    connect(m_primary, &QPushButton::clicked, this, &ZeltoOrderInspector::primaryAction);
    m_paymentColumn->addWidget(m_primary);
    bottom->addLayout(m_paymentColumn);
    column->addLayout(bottom);
}

void ZeltoOrderInspector::refresh()
{
    const ZeltoOrder& order = m_store.state().order;
    const ZeltoTotals totals(order);
    const bool quoting = m_store.isDemoQuoting();
    // Opened for one order, the functions leave the next one its lines'
    // height: a recorded or paused order is followed by a folded list.
    if (std::exchange(m_shownOrder, order.id) != order.id)
        m_showFunctions = false;
    refreshHeading(order, quoting);
    refreshFunctions(order, quoting);
    refreshLines(order);
    refreshAmounts(order, totals);
    refreshPayment(order, totals, quoting);
    orderTabStops();
}

void ZeltoOrderInspector::orderTabStops()
{
    // Rows, amounts and tenders are made as the order changes: Tab goes down
    // the column as it reads, the quick tenders right after the charge.
    // A scan that only raises a quantity makes nothing: the order stands.
    std::vector<QWidget*> parts{m_functionsToggle, m_functions};
    parts.insert(parts.end(), m_rows.begin(), m_rows.end());
    const std::vector<LineRow*> added = std::exchange(m_untabbedRows, {});
    // A new last line puts its row alone after the row above it: the rest of
    // the column stands, and its 100 rows are not walked again.
    if (!m_tabOrderStale && !added.empty() && added.size() <= m_rows.size()
        && std::equal(added.begin(), added.end(), m_rows.end() - qsizetype(added.size()))) {
        ZeltoTabOrder::follow(m_customer, parts, parts.size() - added.size());
        return;
    }
    if (!std::exchange(m_tabOrderStale, false) && added.empty())
        return;
    parts.insert(parts.end(), {m_lastSale, m_amounts, m_discountMark, m_primary, m_tenders});
    ZeltoTabOrder::follow(m_customer, parts);
}

void ZeltoOrderInspector::refreshHeading(const ZeltoOrder& order, bool quoting)
{
    m_title->setText(quoting ? QStringLiteral("Cotización") : QStringLiteral("Orden"));
    m_folio->setText(order.folio());
    int64_t units = 0;
    for (const ZeltoOrderLine& line : order.lines)
        units += line.quantity;
    m_units->setVisible(units >= 1);
    m_units->setText(ZeltoOperationWidgets::count(units, QStringLiteral("artículo"), QStringLiteral("artículos")));
    m_customer->setText(order.customer.name + QStringLiteral("  ▾"));
    m_customer->setToolTip(order.customer.name);
    // Spoken without its chevron, which is drawing.
    m_customer->setAccessibleName(QStringLiteral("Cliente de la venta, ") + order.customer.name);
}

void ZeltoOrderInspector::refreshFunctions(const ZeltoOrder& order, bool quoting)
{
    m_functionsToggle->setText(QStringLiteral("Funciones de venta  ") +
                               (m_showFunctions ? QStringLiteral("▴") : QStringLiteral("▾")));
    m_functionsToggle->setAccessibleDescription(m_showFunctions ? QStringLiteral("Expandido")
                                                                : QStringLiteral("Contraído"));
    m_functions->setVisible(m_showFunctions);

    const bool hasLines = !order.lines.empty();
    m_pause->setEnabled(hasLines);
    const size_t held = m_store.state().heldOrders.size();
    m_held->setText(held == 0 ? QStringLiteral("Órdenes en espera")
                              : QStringLiteral("Órdenes en espera (%1)").arg(qulonglong(held)));
    m_quoteMode->setText(quoting ? QStringLiteral("Volver a venta") : QStringLiteral("Cotizar sin stock"));
    m_quoteMode->setEnabled(!hasLines);
    // Quotes are the demonstration's: the free local business refuses every
    // one, so it is not offered them.
    m_quotes->setVisible(!m_store.isFreeLocal());
    m_quoteMode->setVisible(!m_store.isFreeLocal());
    const bool approvals = m_store.demoDiscountPolicy().enabled || !m_store.demoDiscountApprovals().empty();
    m_approvals->setVisible(approvals);
    m_approvalWarning->setVisible(approvals
                                  && m_store.demoDiscountOutcome() == ZeltoDemoDiscountRules::Outcome::blocked);
    m_clear->setEnabled(hasLines);
}

bool ZeltoOrderInspector::fitsOneRow(const ZeltoOrderLine& line, int room) const
{
    const QFontMetrics plain(font());
    const QFontMetrics bold(styled(font(), 1.0, QFont::DemiBold));
    const QString quantity = ZeltoOperationWidgets::displayLocale().toString(qlonglong(line.quantity));
    const int stepper = 2 * 22 + std::max(21, plain.horizontalAdvance(quantity) + 10) + 4;
    const int amount = bold.horizontalAdvance(ZeltoMoney::formatted(line.grossCents())) + 2;
    const int unitPrice = plain.horizontalAdvance(ZeltoMoney::formatted(line.unitCents())) + 2;
    const int description = kArtworkRoom + std::max(kNameMinimum, unitPrice);
    return room >= description + stepper + amount + kRemoveWidth + 3 * 8;
}

void ZeltoOrderInspector::refreshLines(const ZeltoOrder& order)
{
    m_body->setCurrentIndex(order.lines.empty() ? 0 : 1);
    QWidget* list = m_lines->list();
    // Whether a line fits one row is measured again only for a line that
    // changed, or for every line when the panel's width did.
    const int room = width() - 2 * kPanelInset;
    const bool roomChanged = std::exchange(m_rowsRoom, room) != room;
    QHash<QString, LineRow*> shown;
    for (LineRow* row : m_rows)
        shown.insert(row->line().id(), row);
    std::vector<LineRow*> rows;
    rows.reserve(order.lines.size());
    // The rows made or taken for lines the column did not show, and the rows
    // that show another state of their line or another line.
    QSet<LineRow*> added;
    std::vector<QWidget*> changed;
    for (const ZeltoOrderLine& line : order.lines) {
        LineRow* row = shown.take(line.id());
        const bool same = row && row->line() == line;
        const bool wide = same && !roomChanged ? row->wide() : fitsOneRow(line, room);
        // A row laid out for the other width is set aside, and the line
        // takes one of its width.
        if (row && row->wide() != wide) {
            setAside(row);
            row = nullptr;
        }
        if (!row && (row = takeSpare(wide))) {
            row->setParent(list);
            row->showLine(line);
            added.insert(row);
            changed.push_back(row);
        } else if (!row) {
            row = new LineRow(*this, line, wide, list);
            added.insert(row);
        } else if (!same) {
            row->showLine(line);
            changed.push_back(row);
        }
        rows.push_back(row);
    }
    for (LineRow* gone : std::as_const(shown))
        setAside(gone);
    // Tab stays in order over rows kept in their order (a row leaving takes
    // its controls with it) and is put in order over rows added after them
    // all; rows kept in another order, or added among them, put the whole
    // column in order again.
    const auto firstAdded =
        std::find_if(rows.begin(), rows.end(), [&added](LineRow* row) { return added.contains(row); });
    auto before = m_rows.begin();
    const bool keptInOrder = std::all_of(rows.begin(), firstAdded, [&](LineRow* row) {
        before = std::find(before, m_rows.end(), row);
        return before != m_rows.end();
    });
    if (keptInOrder && qsizetype(rows.end() - firstAdded) == added.size())
        m_untabbedRows.insert(m_untabbedRows.end(), firstAdded, rows.end());
    else
        m_tabOrderStale = true;

    // Each row followed by its divider, but the last; then the stretch.
    for (size_t index = 0; index < rows.size(); ++index) {
        LineRow* row = rows[index];
        const bool last = index + 1 == rows.size();
        if (last && row->divider) {
            discard(std::exchange(row->divider, nullptr));
        } else if (!last && !row->divider) {
            row->divider = ZeltoOperationWidgets::divider(list);
            row->divider->setObjectName(QStringLiteral("order-line-divider"));
        }
    }
    std::vector<QWidget*> items;
    for (LineRow* row : rows)
        for (QWidget* item : {static_cast<QWidget*>(row), static_cast<QWidget*>(row->divider)})
            if (item)
                items.push_back(item);
    m_lines->setItems(items, changed);
    for (QWidget* item : items)
        if (item->isHidden())
            item->show();
    m_rows = std::move(rows);
}

void ZeltoOrderInspector::setAside(LineRow* row)
{
    if (m_spareRows.size() >= kSpareRows) {
        discardRow(row);
        return;
    }
    discard(std::exchange(row->divider, nullptr));
    row->hide();
    row->setParent(nullptr);
    m_spareRows.push_back(row);
}

ZeltoOrderInspector::LineRow* ZeltoOrderInspector::takeSpare(bool wide)
{
    const auto spare =
        std::find_if(m_spareRows.begin(), m_spareRows.end(), [wide](LineRow* row) { return row->wide() == wide; });
    if (spare == m_spareRows.end())
        return nullptr;
    LineRow* row = *spare;
    m_spareRows.erase(spare);
    return row;
}

void ZeltoOrderInspector::discardRow(LineRow* row)
{
    discard(row->divider);
    discard(row);
}

void ZeltoOrderInspector::discardRows()
{
    for (LineRow* row : std::exchange(m_rows, {}))
        discardRow(row);
    for (LineRow* row : std::exchange(m_spareRows, {}))
        row->deleteLater();
}

void ZeltoOrderInspector::refreshAmounts(const ZeltoOrder& order, const ZeltoTotals& totals)
{
    m_total->setText(ZeltoMoney::formatted(totals.totalCents()));
    m_amounts->setVisible(!order.lines.empty());
    // An emptied order keeps its rows, hidden, for its next line.
    if (order.lines.empty())
        return;
    // The rows above the total, then the tax by rate when there is tax.
    std::vector<std::pair<QString, int64_t>> rows = ZeltoOperationWidgets::amountRows(totals);
    const size_t orderRows = rows.size();
    if (totals.taxCents() > 0) {
        std::map<int64_t, int64_t> byRate;
        const size_t pairs = std::min(order.lines.size(), totals.lines.size());
        for (size_t index = 0; index < pairs; ++index)
            if (totals.lines[index].taxCents > 0)
                byRate[order.lines[index].product.taxBasisPoints] += totals.lines[index].taxCents;
        for (const auto& [rate, cents] : byRate)
            rows.emplace_back(QStringLiteral("Impuesto ") + ratePercent(rate), cents);
    }
    QStringList titles;
    for (const auto& row : rows)
        titles << row.first;

    // Rows under the same titles take their new amounts in place.
    if (titles == m_amountTitles && orderRows == m_amountOrderRows) {
        for (size_t index = 0; index < rows.size(); ++index)
            m_amountValues[index]->setText(ZeltoMoney::formatted(rows[index].second));
        return;
    }
    // Otherwise they are made again; only the breakdown's open state is kept.
    m_tabOrderStale = true;
    m_amountTitles = titles;
    m_amountOrderRows = orderRows;
    m_amountValues.clear();
    delete m_amounts->layout();
    for (QWidget* child : m_amounts->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        discard(child);
    auto* column = new QVBoxLayout(m_amounts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (rows.empty())
        return;

    for (size_t index = 0; index < orderRows; ++index)
        column->addWidget(amountRowOrderInspector(rows[index].first, rows[index].second, m_amounts, m_amountValues));
    if (rows.size() > orderRows) {
        auto* disclosure = new QToolButton(m_amounts);
        disclosure->setObjectName(QStringLiteral("order-tax-breakdown-toggle"));
        disclosure->setText(QStringLiteral("Desglose de impuestos"));
        disclosure->setCheckable(true);
        disclosure->setChecked(m_breakdownExpanded);
        disclosure->setAutoRaise(true);
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure->setArrowType(m_breakdownExpanded ? Qt::DownArrow : Qt::RightArrow);
        auto* breakdown = new QWidget(m_amounts);
        breakdown->setObjectName(QStringLiteral("order-tax-breakdown"));
        auto* breakdownRows = new QVBoxLayout(breakdown);
        breakdownRows->setContentsMargins(12, 0, 0, 0);
        breakdownRows->setSpacing(6);
        for (size_t index = orderRows; index < rows.size(); ++index)
            breakdownRows->addWidget(
                amountRowOrderInspector(rows[index].first, rows[index].second, breakdown, m_amountValues));
        breakdown->setVisible(m_breakdownExpanded);
        connect(disclosure, &QToolButton::toggled, this, [this, disclosure, breakdown](bool open) {
            m_breakdownExpanded = open;
            disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            breakdown->setVisible(open);
        });
        column->addWidget(disclosure);
        column->addWidget(breakdown);
    }
    auto* separator = ZeltoOperationWidgets::divider(m_amounts);
    column->addSpacing(3);
    column->addWidget(separator);
    column->addSpacing(3);
}

void ZeltoOrderInspector::refreshPayment(const ZeltoOrder& order, const ZeltoTotals& totals, bool quoting)
{
    const bool hasLines = !order.lines.empty();
    const bool noShift = !m_store.state().activeShift.has_value();
    const std::vector<ZeltoPayment::Method> methods = m_store.paymentMethods();
    const QString amount = hasLines ? QStringLiteral(" ") + ZeltoMoney::formatted(totals.totalCents()) : QString();
    const bool marked = refreshDiscountMark(order, quoting);

    m_paymentMode = quoting ? PaymentMode::quoting : noShift ? PaymentMode::noShift : PaymentMode::charge;
    switch (m_paymentMode) {
    case PaymentMode::quoting:
        ZeltoAccessibility::identify(m_primary, QStringLiteral("zelto-demo-quote-primary"));
        m_primary->setText(QStringLiteral("Cotizar") + amount);
        m_primary->setEnabled(hasLines);
        m_primary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
        break;
    case PaymentMode::noShift:
        ZeltoAccessibility::identify(m_primary, QStringLiteral("zelto-local-open-shift"));
        m_primary->setText(QStringLiteral("Abrir turno"));
        m_primary->setEnabled(true);
        m_primary->setShortcut(QKeySequence());
        break;
    case PaymentMode::charge:
        ZeltoAccessibility::identify(m_primary, QStringLiteral("open-checkout"));
        // A marked discount's total is not one to charge.
        m_primary->setText(QStringLiteral("Cobrar") + (marked ? QString() : amount));
        m_primary->setEnabled(hasLines && !methods.empty() && !marked);
        m_primary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
        break;
    }

    const std::vector<ZeltoTender> tenders =
        quoting ? std::vector<ZeltoTender>{} : ZeltoLocalPreferenceRules::tenders(m_store.localSettings());
    if (tenders != m_shownTenders || !m_tenders != tenders.empty()) {
        m_shownTenders = tenders;
        discard(std::exchange(m_tenders, nullptr));
        if (!tenders.empty())
            makeTenders(tenders);
    }
    if (m_tenders)
        m_tenders->setEnabled(!noShift && hasLines && !methods.empty() && !marked);
}

void ZeltoOrderInspector::makeTenders(const std::vector<ZeltoTender>& tenders)
{
    m_tabOrderStale = true;
    m_tenders = new QWidget(this);
    m_tenders->setObjectName(QStringLiteral("order-quick-tenders"));
    auto* row = new QHBoxLayout(m_tenders);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const ZeltoTender tender : tenders) {
        auto* button = new QPushButton(title(tender), m_tenders);
        button->setObjectName(QStringLiteral("order-quick-tender"));
        button->setAutoDefault(false);
        button->setMinimumHeight(34);
        ZeltoAccessibility::label(button, QStringLiteral("Cobrar con ") + title(tender).toLower());
        const std::optional<ZeltoPayment::Method> method = fromRaw<ZeltoPayment::Method>(rawValue(tender));
        connect(button, &QPushButton::clicked, this, [this, method] {
            if (refreshDiscountMark(m_store.state().order, false)) {
                refresh();
                return;
            }
            if (method && m_onPayment)
                m_onPayment(*method);
        });
        row->addWidget(button, 1);
    }
    m_paymentColumn->addWidget(m_tenders);
}

bool ZeltoOrderInspector::refreshDiscountMark(const ZeltoOrder& order, bool quoting)
{
    using Outcome = ZeltoDemoDiscountRules::Outcome;
    using Approval = ZeltoDemoDiscountRules::Standing::Approval;
    const ZeltoDemoDiscountRules::Standing judged = m_store.demoDiscountStanding();
    // A quote is saved whatever its discount; its approval is asked for
    // when it becomes an order.
    const bool marked = !quoting && !order.lines.empty()
                        && (judged.outcome == Outcome::blocked
                            || (judged.outcome == Outcome::approvalRequired && judged.approval != Approval::approved));
    m_discountMark->setVisible(marked);
    if (!marked)
        return false;
    const QString given = ZeltoMoney::percentText(judged.basisPoints);
    m_discountMarkOpensDetails = judged.outcome == Outcome::blocked;
    if (m_discountMarkOpensDetails) {
        m_discountMarkText->setText(
            QStringLiteral("El descuento de %1 supera el máximo permitido (%2). Cámbialo para cobrar.")
                .arg(given, ZeltoMoney::percentText(judged.maximum)));
        m_discountMarkAction->setText(QStringLiteral("Descuento, notas y fecha"));
        return true;
    }
    const QString beyond = QStringLiteral("El descuento de %1 supera tu límite de %2.")
                               .arg(given, ZeltoMoney::percentText(judged.ownLimit));
    const bool pending = judged.approval == Approval::pending;
    m_discountMarkText->setText(beyond + (pending ? QStringLiteral(" La autorización está pendiente.")
                                                  : QStringLiteral(" Solicita autorización para cobrar.")));
    m_discountMarkAction->setText(pending ? QStringLiteral("Ver autorizaciones") : QStringLiteral("Solicitar autorización"));
    return true;
}

void ZeltoOrderInspector::hold()
{
    if (m_store.state().order.lines.empty())
        return;
    if (m_onHold)
        m_onHold();
}

void ZeltoOrderInspector::primaryAction()
{
    switch (m_paymentMode) {
    case PaymentMode::quoting:
        if (!m_store.state().order.lines.empty() && m_onOpenQuotes)
            m_onOpenQuotes();
        break;
    case PaymentMode::noShift:
        if (m_onOpenShift)
            m_onOpenShift();
        break;
    case PaymentMode::charge: {
        // An approval may have lapsed since the panel was drawn: the mark
        // says so instead of a charge that would be refused.
        if (refreshDiscountMark(m_store.state().order, false)) {
            refresh();
            break;
        }
        const std::vector<ZeltoPayment::Method> methods = m_store.paymentMethods();
        if (!methods.empty() && !m_store.state().order.lines.empty() && m_onPayment)
            m_onPayment(methods.front());
        break;
    }
    }
}

void ZeltoOrderInspector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() - 2 * kPanelInset != m_rowsRoom) {
        refreshLines(m_store.state().order);
        orderTabStops();
    }
}

void ZeltoOrderInspector::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Left for another section, the register comes back with its functions
    // folded; a minimised window keeps them as they were.
    if (event->spontaneous() || !m_showFunctions)
        return;
    m_showFunctions = false;
    refreshFunctions(m_store.state().order, m_store.isDemoQuoting());
}

void ZeltoOrderInspector::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows take the register colours of the palette they were made in,
    // which follow its darkness alone: a new accent, as when the panel is
    // placed in the register, leaves them as they are.
    if (event->type() != QEvent::PaletteChange)
        return;
    const bool dark = ZeltoRegisterStyle::isDark(this);
    if (dark != std::exchange(m_rowsDark, dark) && (!m_rows.empty() || !m_spareRows.empty())) {
        discardRows();
        refreshLines(m_store.state().order);
        orderTabStops();
    }
}
