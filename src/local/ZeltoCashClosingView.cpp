/*
 * Builds the modal sheet that counts the drawer's cash and closes one shift. Two pages of a
 * stacked widget take the count, and m_method decides which of them countedCents() reads. Each
 * edit in either page runs updateFigures(), which shows the counted amount and the difference or
 * hides them, while switching pages goes through setCountMethod(), which also resizes the sheet.
 * Saving reads the count again and hands it to the register with the notes and the shift's id; the
 * sheet is accepted only when that call succeeds, so a refusal leaves what was typed in place.
 */
#include "local/ZeltoCashClosingView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCashDenominationGrid.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

QString ZeltoCashClosingView::title(CountMethod method)
{
    return method == CountMethod::total ? QStringLiteral("Importe total") : QStringLiteral("Denominaciones");
}

ZeltoCashClosingView::ZeltoCashClosingView(ZeltoDemoRegister& store, const QUuid& shiftID, int64_t expectedCents,
                                           QWidget* parent)
    : QDialog(parent), m_register(store), m_shiftID(shiftID), m_expectedCents(expectedCents)
{
    setWindowTitle(QStringLiteral("Cerrar turno"));
    setModal(true);
    setFixedWidth(490);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Cerrar turno"), TextSize::title2, this));

    // The two ways of counting, as one segmented choice.
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(QStringLiteral("Conteo de efectivo"), this));
    auto* group = new QButtonGroup(this);
    for (CountMethod method : {CountMethod::total, CountMethod::denominations}) {
        auto* segment = new QPushButton(title(method), this);
        segment->setCheckable(true);
        // Push buttons in a dialog take Enter unless told otherwise; without this, Enter in a
        // field could press a segment instead of the sheet's own button.
        segment->setAutoDefault(false);
        segment->setChecked(method == m_method);
        segment->setAccessibleName(title(method));
        // The enum value serves as button id, as page index in m_input and as index into the two
        // arrays: total is 0, denominations is 1. The pages below must be added in that same
        // order.
        group->addButton(segment, int(method));
        methodRow->addWidget(segment);
        m_methodButtons[size_t(method)] = segment;
    }
    group->setExclusive(true);
    methodRow->addStretch(1);
    column->addLayout(methodRow);

    m_input = new QStackedWidget(this);
    // Counting the total: one amount.
    auto* totalPage = new QWidget(m_input);
    auto* totalForm = new QHBoxLayout(totalPage);
    totalForm->setContentsMargins(0, 0, 0, 0);
    totalForm->addWidget(new QLabel(QStringLiteral("Efectivo contado"), totalPage));
    m_amount = new QLineEdit(totalPage);
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    m_amount->setAccessibleName(QStringLiteral("Efectivo contado"));
    totalForm->addWidget(m_amount, 1);
    m_input->addWidget(totalPage);

    // Counting by denominations: one row per note or coin.
    auto* scroll = new QScrollArea(m_input);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid = new ZeltoCashDenominationGrid(QStringLiteral("cash-denomination-"), scroll);
    scroll->setWidget(m_grid);
    m_input->addWidget(scroll);
    column->addWidget(m_input);
    // Each page's own vertical policy is kept before setCountMethod() first overwrites the hidden
    // page's with Ignored; read any later, the value to give back would be lost.
    for (int index = 0; index < m_input->count(); ++index)
        m_pageHeights[size_t(index)] = m_input->widget(index)->sizePolicy().verticalPolicy();

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* figures = new QGridLayout;
    figures->addWidget(new QLabel(QStringLiteral("Efectivo esperado"), this), 0, 0);
    // Written once: the sheet does not refresh the expected cash while it is open, and
    // updateFigures() takes the difference from the same m_expectedCents, so the two lines agree.
    auto* expected = new QLabel(ZeltoMoney::formatted(m_expectedCents), this);
    expected->setObjectName(QStringLiteral("cash-close-expected"));
    expected->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(expected, 0, 1);
    m_countedTitle = new QLabel(QStringLiteral("Efectivo contado"), this);
    figures->addWidget(m_countedTitle, 1, 0);
    m_counted = new QLabel(this);
    m_counted->setObjectName(QStringLiteral("cash-close-counted"));
    m_counted->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(m_counted, 1, 1);
    m_differenceTitle = new QLabel(QStringLiteral("Diferencia"), this);
    figures->addWidget(m_differenceTitle, 2, 0);
    m_difference = new QLabel(this);
    m_difference->setObjectName(QStringLiteral("cash-close-difference"));
    m_difference->setFont(monospaced(m_difference->font()));
    m_difference->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(m_difference, 2, 1);
    m_invalidCount = secondary(QStringLiteral("Revisa las cantidades del conteo."), this);
    // Its line stays while it is hidden, so the notes and buttons under it
    // keep their place as the count becomes valid or not.
    QSizePolicy keepPlace = m_invalidCount->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_invalidCount->setSizePolicy(keepPlace);
    figures->addWidget(m_invalidCount, 3, 0, 1, 2);
    column->addLayout(figures);

    column->addWidget(new QLabel(QStringLiteral("Notas del cierre"), this));
    m_notes = growingTextBox(1, 3, this);
    m_notes->setAccessibleName(QStringLiteral("Notas del cierre"));
    m_notes->setPlaceholderText(QStringLiteral("Notas del cierre"));
    column->addWidget(m_notes);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);

    auto* submit = addSheetButtons(column, this, QStringLiteral("Cerrar turno"));
    ZeltoAccessibility::identify(submit, QStringLiteral("cash-close-submit"));

    // idClicked comes only from a click, so the setChecked() inside setCountMethod() does not call
    // it again.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { setCountMethod(CountMethod(id)); });
    connect(m_amount, &QLineEdit::textChanged, this, &ZeltoCashClosingView::updateFigures);
    connect(m_grid, &ZeltoCashDenominationGrid::changed, this, &ZeltoCashClosingView::updateFigures);
    connect(submit, &QPushButton::clicked, this, &ZeltoCashClosingView::save);

    // Called even though m_method is already total, because it sets the page policies, the focus,
    // the figures and the height. It needs every widget above to exist.
    setCountMethod(CountMethod::total);
}

void ZeltoCashClosingView::setCountMethod(CountMethod method)
{
    // What was typed in either way stays; only the message goes.
    if (method != m_method)
        showFailure(m_failure, QString());
    m_method = method;
    m_methodButtons[size_t(method)]->setChecked(true);
    m_input->setCurrentIndex(int(method));
    // The stack asks for the room of its tallest page: the page not shown
    // asks for none, so the sheet fits the way of counting in use.
    for (int index = 0; index < m_input->count(); ++index) {
        QWidget* page = m_input->widget(index);
        QSizePolicy policy = page->sizePolicy();
        policy.setVerticalPolicy(index == int(method) ? m_pageHeights[size_t(index)] : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    // The count starts where the chosen way of counting does.
    if (method == CountMethod::denominations) {
        m_grid->focusFirstRow();
    } else {
        m_amount->setFocus();
        m_amount->selectAll();
    }
    // Sized once the figures show the rows this count has.
    updateFigures();
    if (method == CountMethod::denominations) {
        setFixedHeight(560);
    } else {
        // setFixedHeight() pinned both limits at 560. They are released first, or the resize() in
        // fitHeight() would be held at that height.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        fitHeight();
    }
}

void ZeltoCashClosingView::fitHeight()
{
    // As tall as its lines need at the sheet's own width (adjustSize() would
    // wrap them at a narrower one and leave the difference empty), the rows
    // just hidden counted out: a layout only ever grows its window.
    layout()->activate();
    resize(width(), hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
}

std::optional<std::vector<ZeltoCashDenomination>> ZeltoCashClosingView::denominations() const
{
    return m_grid->denominations();
}

std::optional<int64_t> ZeltoCashClosingView::countedCents() const
{
    if (m_method == CountMethod::total)
        return ZeltoMoney::cents(m_amount->text());
    return m_grid->countedCents();
}

void ZeltoCashClosingView::updateFigures()
{
    const std::optional<int64_t> counted = countedCents();
    // Compared before the loop changes the labels. isVisibleTo() tells whether the row would show
    // with the sheet open, so it also answers properly while the constructor runs and nothing is
    // on screen yet.
    const bool rowsChange = m_counted->isVisibleTo(this) != counted.has_value();
    for (QLabel* part : {m_countedTitle, m_counted, m_differenceTitle, m_difference})
        part->setVisible(counted.has_value());
    if (counted) {
        m_counted->setText(ZeltoMoney::formatted(*counted));
        // Counted less expected, so missing cash comes out negative: 148050 counted against 150000
        // expected gives -1950 cents.
        m_difference->setText(ZeltoMoney::formatted(*counted - m_expectedCents));
    }
    // An unreadable total shows no message here, only the missing figures; save() names the
    // problem if the cashier goes on.
    m_invalidCount->setVisible(!counted && m_method == CountMethod::denominations);
    // An amount typed adds the counted and difference rows and clearing it
    // takes them away again; the sheet follows both ways.
    if (rowsChange && m_method == CountMethod::total && isVisible())
        fitHeight();
}

void ZeltoCashClosingView::save()
{
    // Read anew from the inputs, not from the labels. Nothing reaches the register without a
    // count, and the message depends on the method because the two inputs have different rules.
    const std::optional<int64_t> counted = countedCents();
    if (!counted) {
        showFailure(m_failure, m_method == CountMethod::denominations
                                   ? QStringLiteral("Usa cantidades enteras entre cero y un millón.")
                                   : QStringLiteral("Indica un importe válido en pesos."));
        return;
    }
    // The breakdown goes along only when it was the way of counting. After a switch to the total,
    // rows still typed in the grid may not match the amount, so nullopt is passed instead.
    const std::optional<std::vector<ZeltoCashDenomination>> count =
        m_method == CountMethod::denominations ? denominations() : std::nullopt;
    const QString notes = m_notes->toPlainText();
    // The shift's id goes with the count so the register can tell whether its active shift is
    // still the one this sheet was opened for.
    if (attempt(m_failure, [&] { m_register.closeShift(*counted, notes, count, m_shiftID); }))
        accept();
}
