/*
 * Walks the user through three steps: preview cards, a practice sale and more cards that lead on
 * to the library. The constructor builds the pages and widgets once; after that, buttons only
 * change m_state through setStep or setPractice, and both end in refresh, which rewrites what the
 * widgets show. Data thus flows one way, from state to screen, and no handler edits a label
 * itself. The practice sale is kept apart from the step, so moving back and forth preserves it for
 * as long as this widget lives.
 */
#include "support/guide/ZeltoGuideTour.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "support/guide/ZeltoGuideText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

namespace {

using ZeltoGuideText::plainLabel;

// Sets the length of the text table, the range of the progress bar and the total in the progress
// label. The pages added to m_steps must match it in number.
constexpr int kSteps = 3;
// Holds a non-ASCII letter, so it has to be decoded with fromUtf8 wherever it is shown.
const char* const kArticle = "Café americano";

// Plain character pointers let the table be constexpr; refresh decodes them as UTF-8 when a step
// is shown.
struct StepText {
    const char* title;
    const char* subtitle;
};

// Kept in the order of the Step values, because refresh indexes it with the step's number.
constexpr StepText kStepTexts[kSteps] = {
    {"Tu mostrador en Zelto",
     "Ubica las pantallas que usarás durante un turno y ensaya una venta antes de atender a un cliente."},
    {"Practica tu primera venta",
     "Agrega un artículo, elige cómo te pagan y registra la venta con datos de ejemplo."},
    {"Sigue a tu ritmo", "Busca una tarea cuando la necesites. Puedes volver a este recorrido desde Ayuda."},
};

// The symbol is read as Latin-1 and must stay ASCII, while title and detail are read as UTF-8 and
// may hold accents.
struct Card {
    const char* symbol;
    const char* title;
    const char* detail;
};

// Has the same length as kReferenceCards, which previewRow relies on when it picks one of the two
// arrays in a single conditional expression.
constexpr Card kOverviewCards[3] = {
    {"wallet.bifold", "Caja", "Abre turno, registra movimientos y consulta el corte."},
    {"cart", "Vender", "Busca o escanea artículos y arma la orden."},
    {"clock.arrow.circlepath", "Ventas", "Encuentra ventas y vuelve a abrir sus comprobantes."},
};
constexpr Card kReferenceCards[3] = {
    {"creditcard", "Cobro", "Repasa los métodos de pago disponibles en tu caja."},
    {"shippingbox", "Inventario", "Administra productos, servicios, existencia y números rápidos."},
    {"square.grid.2x2", "Tu operación", "Consulta clientes, mesas de Vivid, pedidos de Zuzud y ajustes de equipo."},
};

// Builds one card as a frame with icon, title and wrapped detail. The colours are worked out from
// `dark` here and written into the style sheet and icon, so a card doesn't follow a later change
// of appearance.
QWidget* previewCard(const Card& card, bool dark)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("zelto-guide-card"));
    box->setMinimumHeight(150);
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule names the card's object name, so the fill and rounded corners apply to the frame
    // and not to the labels inside it, as a bare declaration would.
    box->setStyleSheet(QStringLiteral("#zelto-guide-card { background: %1; border-radius: 14px; }")
                           .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark))));
    // Joins both texts for a screen reader, for example "Vender. Busca o escanea artículos y arma
    // la orden."
    box->setAccessibleName(QString::fromUtf8(card.title) + QStringLiteral(". ") + QString::fromUtf8(card.detail));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(ZeltoCatalogSymbol::icon(QString::fromLatin1(card.symbol), 22, ZeltoRegisterStyle::accent(dark))
                        .pixmap(22, 22));
    column->addWidget(icon);
    column->addWidget(plainLabel(QString::fromUtf8(card.title), ZeltoTextStyle::title3, QFont::DemiBold));
    QLabel* detail = plainLabel(QString::fromUtf8(card.detail), ZeltoTextStyle::body);
    detail->setWordWrap(true);
    detail->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(detail);
    column->addStretch(1);
    return box;
}

// A labelled line of the practice order: the label, then its value at the end.
QLabel* labelledLine(QVBoxLayout* column, const QString& label, const QString& name)
{
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(label, ZeltoTextStyle::body));
    row->addStretch(1);
    // Starts empty; the caller keeps the returned label and refreshOrderBox writes its value.
    QLabel* value = plainLabel(QString(), ZeltoTextStyle::body);
    value->setObjectName(name);
    row->addWidget(value);
    column->addLayout(row);
    return value;
}

}  // namespace

// Builds the scrolling step area and the fixed footer, then fills both from the initial state.
// Either callback may be empty, in which case its button does nothing.
ZeltoGuideTour::ZeltoGuideTour(std::function<void()> showLibrary, std::function<void()> finish, QWidget* parent)
    : QWidget(parent), m_showLibrary(std::move(showLibrary)), m_finish(std::move(finish))
{
    setObjectName(QStringLiteral("zelto-guide-tour"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always present keeps the content width the same whether or not a step needs
    // scrolling.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(28, 28, 28, 28);
    auto* inner = new QWidget;
    // Caps the line length. In a viewport 870 wide, the side margins leave 870 − 56 = 814, less
    // the scroll bar, so the column stops at 700 and sits centred.
    inner->setMaximumWidth(700);
    centring->addWidget(inner, 1);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    auto* header = new QVBoxLayout;
    header->setSpacing(11);
    auto* progressRow = new QHBoxLayout;
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("zelto-guide-tour-progress-bar"));
    ZeltoAccessibility::label(m_progress, QStringLiteral("Avance del recorrido"));
    // Refresh sets values from 1 to 3, so the bar is already a third full on the first step and
    // complete on the last.
    m_progress->setRange(0, kSteps);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(180);
    progressRow->addWidget(m_progress);
    m_progressLabel = plainLabel(QString(), ZeltoTextStyle::subheadline, QFont::Medium);
    m_progressLabel->setObjectName(QStringLiteral("zelto-guide-tour-progress"));
    m_progressLabel->setForegroundRole(QPalette::PlaceholderText);
    progressRow->addWidget(m_progressLabel);
    progressRow->addStretch(1);
    header->addLayout(progressRow);
    m_title = plainLabel(QString(), ZeltoTextStyle::largeTitle, QFont::Bold);
    m_title->setObjectName(QStringLiteral("zelto-guide-tour-title"));
    m_title->setWordWrap(true);
    header->addWidget(m_title);
    m_subtitle = plainLabel(QString(), ZeltoTextStyle::title3);
    m_subtitle->setObjectName(QStringLiteral("zelto-guide-tour-subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    // The pages go in by Step value: 0 overview, 1 exercise, 2 reference. Refresh selects them by
    // that number, so a page inserted here needs its Step and its kStepTexts entry in the same
    // place. The stack takes its size from its largest page, so the height doesn't jump between
    // steps.
    m_steps = new QStackedWidget;
    m_steps->addWidget(previewRow(Step::overview));
    m_steps->addWidget(exercise());
    m_steps->addWidget(previewRow(Step::reference));
    column->addWidget(m_steps);
    column->addStretch(1);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);

    auto* footer = new QWidget;
    footer->setFixedHeight(61);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);
    auto* skip = new QPushButton(QStringLiteral("Omitir recorrido"));
    ZeltoAccessibility::identify(skip, QStringLiteral("zelto-guide-skip"), QStringLiteral("Omitir recorrido"));
    connect(skip, &QPushButton::clicked, this, [this] {
        if (m_finish)
            m_finish();
    });
    row->addWidget(skip);
    row->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Atrás"));
    ZeltoAccessibility::identify(m_back, QStringLiteral("zelto-guide-back"), QStringLiteral("Atrás"));
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Without this check, going back from the first step would cast −1 to a Step and index the
        // text table out of range.
        if (m_state.step != Step::overview)
            setStep(Step(int(m_state.step) - 1));
    });
    row->addWidget(m_back);
    // Created without text, because its caption and identifier depend on the step and come from
    // refresh.
    m_forward = new QPushButton;
    ZeltoRegisterStyle::makeProminent(m_forward);
    connect(m_forward, &QPushButton::clicked, this, [this] {
        if (m_state.step == Step::reference) {
            if (m_showLibrary)
                m_showLibrary();
            // Stops here because the last step has no successor: Step 3 would read past
            // kStepTexts. The callback may also have replaced this screen, so nothing of the tour
            // is touched after it.
            return;
        }
        setStep(Step(int(m_state.step) + 1));
    });
    row->addWidget(m_forward);
    root->addWidget(footer);
    // Has to be the last call, since it dereferences the progress, title, step, order and footer
    // widgets made above.
    refresh();
}

// Lays out the cards of the first or last step in equal widths; a value other than overview gets
// the reference cards. Top alignment lets each card keep its own height instead of stretching to
// the row's.
QWidget* ZeltoGuideTour::previewRow(Step step)
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const Card& card : step == Step::overview ? kOverviewCards : kReferenceCards)
        row->addWidget(previewCard(card, dark), 1, Qt::AlignTop);
    return rowWidget;
}

// Builds the practice catalogue beside an order box of three stacked pages. It stores the widgets
// that refreshOrderBox writes to, so it must run before the first refresh.
QWidget* ZeltoGuideTour::exercise()
{
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* catalog = new QGroupBox(QStringLiteral("Catálogo de práctica"));
    auto* catalogColumn = new QVBoxLayout(catalog);
    catalogColumn->setContentsMargins(10, 10, 10, 10);
    catalogColumn->setSpacing(12);
    auto* nameRow = new QHBoxLayout;
    auto* cup = new QLabel;
    cup->setPixmap(ZeltoCatalogSymbol::icon(QStringLiteral("cup.and.saucer"), 18).pixmap(18, 18));
    nameRow->addWidget(cup);
    nameRow->addWidget(plainLabel(QString::fromUtf8(kArticle), ZeltoTextStyle::headline, QFont::DemiBold));
    nameRow->addStretch(1);
    catalogColumn->addLayout(nameRow);
    // Taken from the same constant as totalCents, so the unit price shown and the total can't
    // drift apart.
    QLabel* price = plainLabel(ZeltoMoney::formatted(ZeltoGuidePractice::kUnitPriceCents), ZeltoTextStyle::body);
    price->setObjectName(QStringLiteral("zelto-guide-practice-price"));
    price->setForegroundRole(QPalette::PlaceholderText);
    catalogColumn->addWidget(price);
    m_add = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("plus")), QStringLiteral("Agregar"));
    ZeltoAccessibility::identify(m_add, QStringLiteral("zelto-guide-practice-add"), QStringLiteral("Agregar"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        // The handlers of the exercise work on a copy and hand it to setPractice, which stores it
        // and redraws. The limits stay in ZeltoGuidePractice: at nine units addItem does nothing
        // and the same state is drawn again.
        ZeltoGuidePractice next = m_state.practice;
        next.addItem();
        setPractice(next);
    });
    catalogColumn->addWidget(m_add, 0, Qt::AlignLeft);
    catalogColumn->addStretch(1);
    row->addWidget(catalog, 1);

    auto* order = new QGroupBox(QStringLiteral("Orden de práctica"));
    auto* orderColumn = new QVBoxLayout(order);
    orderColumn->setContentsMargins(10, 10, 10, 10);
    // The page order is fixed by refreshOrderBox: 0 empty, 1 in progress, 2 completed.
    m_orderBox = new QStackedWidget;
    orderColumn->addWidget(m_orderBox);

    // Empty.
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* hint = plainLabel(QStringLiteral("Agrega el café para ver el total y las opciones de cobro."),
                              ZeltoTextStyle::body);
    hint->setObjectName(QStringLiteral("zelto-guide-practice-empty"));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    m_orderBox->addWidget(empty);

    // In progress.
    auto* progress = new QWidget;
    auto* progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(10);
    m_quantity = labelledLine(progressColumn, QString::fromUtf8(kArticle), QStringLiteral("zelto-guide-practice-quantity"));
    m_total = labelledLine(progressColumn, QStringLiteral("Total"), QStringLiteral("zelto-guide-practice-total"));
    m_total->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline, QFont::DemiBold));
    auto* tenderRow = new QHBoxLayout;
    tenderRow->setSpacing(0);
    // Button groups are exclusive by default, so checking one segment releases the other, and a
    // click on the checked one can't leave the sale without a tender.
    auto* tenderGroup = new QButtonGroup(progress);
    auto* tenderBox = new QWidget;
    ZeltoAccessibility::identify(tenderBox, QStringLiteral("zelto-guide-practice-tender"),
                                 QStringLiteral("Método de pago"));
    auto* tenderLayout = new QHBoxLayout(tenderBox);
    tenderLayout->setContentsMargins(0, 0, 0, 0);
    tenderLayout->setSpacing(0);
    for (ZeltoGuidePractice::Tender tender : ZeltoGuidePractice::allTenders) {
        auto* segment = new QPushButton(ZeltoGuidePractice::title(tender));
        segment->setObjectName(QStringLiteral("zelto-guide-practice-tender-") +
                               (tender == ZeltoGuidePractice::Tender::cash ? QStringLiteral("cash")
                                                                           : QStringLiteral("card")));
        segment->setCheckable(true);
        tenderGroup->addButton(segment);
        tenderLayout->addWidget(segment);
        // Indexed by the enumerator's value, cash at 0 and card at 1, so refreshOrderBox can find
        // the segment again.
        m_tenders[int(tender)] = segment;
        // The tender is captured by value because the loop variable is gone by the time of a
        // click.
        connect(segment, &QPushButton::clicked, this, [this, tender] {
            ZeltoGuidePractice next = m_state.practice;
            next.tender = tender;
            setPractice(next);
        });
    }
    tenderRow->addWidget(tenderBox);
    tenderRow->addStretch(1);
    progressColumn->addLayout(tenderRow);
    auto* checkout =
        new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("checkmark")), QStringLiteral("Registrar venta de práctica"));
    ZeltoAccessibility::identify(checkout, QStringLiteral("zelto-guide-practice-checkout"),
                                 QStringLiteral("Registrar venta de práctica"));
    ZeltoRegisterStyle::makeProminent(checkout);
    connect(checkout, &QPushButton::clicked, this, [this] {
        ZeltoGuidePractice next = m_state.practice;
        // Only the completed flag changes; quantity and tender remain, which is what the completed
        // page then reports.
        next.checkout();
        setPractice(next);
    });
    progressColumn->addWidget(checkout, 0, Qt::AlignLeft);
    progressColumn->addStretch(1);
    m_orderBox->addWidget(progress);

    // Completed.
    auto* done = new QWidget;
    auto* doneColumn = new QVBoxLayout(done);
    doneColumn->setContentsMargins(0, 0, 0, 0);
    doneColumn->setSpacing(10);
    auto* doneRow = new QHBoxLayout;
    auto* doneIcon = new QLabel;
    doneIcon->setPixmap(ZeltoCatalogSymbol::icon(QStringLiteral("checkmark.circle"), 18, QColor(52, 168, 83)).pixmap(18, 18));
    doneRow->addWidget(doneIcon);
    QLabel* doneTitle = plainLabel(QStringLiteral("Venta de práctica registrada"), ZeltoTextStyle::headline, QFont::DemiBold);
    doneTitle->setObjectName(QStringLiteral("zelto-guide-practice-complete"));
    doneTitle->setStyleSheet(QStringLiteral("color: rgb(52, 168, 83);"));
    doneRow->addWidget(doneTitle);
    doneRow->addStretch(1);
    doneColumn->addLayout(doneRow);
    // This page has its own value labels, separate from those of the page in progress, since a
    // widget can sit on just one page of the stack.
    m_completedTender = labelledLine(doneColumn, QStringLiteral("Método"), QStringLiteral("zelto-guide-practice-method"));
    m_completedTotal =
        labelledLine(doneColumn, QStringLiteral("Total"), QStringLiteral("zelto-guide-practice-completed-total"));
    auto* reset = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.counterclockwise")),
                                  QStringLiteral("Repetir ejercicio"));
    ZeltoAccessibility::identify(reset, QStringLiteral("zelto-guide-practice-reset"), QStringLiteral("Repetir ejercicio"));
    // A default sale has quantity 0, cash and no completion, so the order box returns to its empty
    // page and a card choice is forgotten.
    connect(reset, &QPushButton::clicked, this, [this] { setPractice(ZeltoGuidePractice{}); });
    doneColumn->addWidget(reset, 0, Qt::AlignLeft);
    doneColumn->addStretch(1);
    m_orderBox->addWidget(done);

    row->addWidget(order, 1);
    return rowWidget;
}

// Does not check the range, so callers must pass one of the three steps. The practice sale is left
// as it was.
void ZeltoGuideTour::setStep(Step step)
{
    m_state.step = step;
    refresh();
}

// Replaces the whole sale at once, so the order box is never drawn from a half-changed one.
void ZeltoGuideTour::setPractice(const ZeltoGuidePractice& practice)
{
    m_state.practice = practice;
    refresh();
}

// Rewrites every part that depends on the state and can be called repeatedly. The number n counts
// from 1 for the user, and n − 1 is the index: on the reference step n is 3, the label reads "Paso
// 3 de 3", and text entry 2 and page 2 are shown.
void ZeltoGuideTour::refresh()
{
    const int n = int(m_state.step) + 1;
    m_progress->setValue(n);
    m_progressLabel->setText(QStringLiteral("Paso %1 de %2").arg(QString::number(n), QString::number(kSteps)));
    m_title->setText(QString::fromUtf8(kStepTexts[n - 1].title));
    m_subtitle->setText(QString::fromUtf8(kStepTexts[n - 1].subtitle));
    m_steps->setCurrentIndex(n - 1);
    m_back->setVisible(m_state.step != Step::overview);
    const bool last = m_state.step == Step::reference;
    m_forward->setText(m_state.step == Step::overview ? QStringLiteral("Empezar")
                       : last                         ? QStringLiteral("Abrir guía completa")
                                                      : QStringLiteral("Siguiente"));
    // Runs after setText because it reuses the button's text as the accessible label. The
    // identifier changes on the last step, where the same button opens the library.
    ZeltoAccessibility::identify(m_forward,
                                 last ? QStringLiteral("zelto-guide-open-library") : QStringLiteral("zelto-guide-next"),
                                 m_forward->text());
    refreshOrderBox();
}

// Draws the sale on all pages, including the hidden ones, so whichever page comes up is already
// current. With two units it shows "×2" and a total of 2 × 4500 = 9000 cents; at nine units the
// total is 40500 and the add button is disabled.
void ZeltoGuideTour::refreshOrderBox()
{
    const ZeltoGuidePractice& practice = m_state.practice;
    m_add->setEnabled(practice.canAdd());
    // Completion is tested first because a completed sale still has a quantity of at least 1 and
    // would otherwise land on the page in progress.
    m_orderBox->setCurrentIndex(practice.completed ? 2 : practice.quantity == 0 ? 0 : 1);
    m_quantity->setText(QStringLiteral("×") + QString::number(practice.quantity));
    m_total->setText(ZeltoMoney::formatted(practice.totalCents()));
    // Setting the check from code emits toggled but not clicked, so this doesn't call setPractice
    // again.
    for (ZeltoGuidePractice::Tender tender : ZeltoGuidePractice::allTenders)
        m_tenders[int(tender)]->setChecked(practice.tender == tender);
    m_completedTender->setText(ZeltoGuidePractice::title(practice.tender));
    m_completedTotal->setText(ZeltoMoney::formatted(practice.totalCents()));
}
