/*
 * Lets the user search customers by text and pick one, or the general public, for the order. Each
 * edit goes through `setQuery`, which clears the old results, redraws and, for long enough text,
 * starts `load`; that pauses, searches and redraws with the answer. The run number ties an answer
 * to the text it was asked for, so late ones are dropped. A pick is only reported through
 * `m_choose`: the check marks keep showing the selection given at construction.
 */
#include "connected/sale/checkout/ZeltoConnectedSaleCustomers.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

namespace {

// A plain row: the name on one line, a check when it is the order's.
QPushButton* row(const QString& text, bool selected, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    // A checkable button toggles itself when clicked, which is why the click handlers set the mark
    // back.
    button->setCheckable(true);
    button->setChecked(selected);
    // Return picks the row the keyboard is on.
    button->setAutoDefault(true);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 0px;"));
    if (selected)
        button->setIcon(button->style()->standardIcon(QStyle::SP_DialogApplyButton));
    // Right-to-left layout puts the check icon after the name instead of before it.
    button->setLayoutDirection(Qt::RightToLeft);
    return button;
}

}  // namespace

ZeltoConnectedSaleCustomers::ZeltoConnectedSaleCustomers(std::optional<ZeltoConnectedCheckoutCustomer> selection,
                                                         Search search, Choose choose, ZeltoClock& clock,
                                                         QWidget* parent)
    : QWidget(parent), m_selection(std::move(selection)), m_search(std::move(search)), m_choose(std::move(choose)),
      m_clock(clock)
{
    setObjectName(QStringLiteral("zelto-connected-sale-customers"));
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    setFixedWidth(325);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Buscar por nombre, correo o teléfono"));
    ZeltoAccessibility::identify(m_field, QStringLiteral("zelto-connected-sale-customer-search"),
                                 m_field->placeholderText());
    connect(m_field, &QLineEdit::textChanged, this, &ZeltoConnectedSaleCustomers::setQuery);
    column->addWidget(m_field);
    m_general = row(QStringLiteral("Público general"), !m_selection, this);
    m_general->setObjectName(QStringLiteral("zelto-connected-sale-customer-general"));
    connect(m_general, &QPushButton::clicked, this, [this] {
        // Undoes the click's own toggle: with a customer selected, the click would leave this row
        // checked too. It comes before `m_choose`, so nothing of the panel is touched once the
        // choice is reported.
        m_general->setChecked(!m_selection);
        m_choose(std::nullopt);
    });
    column->addWidget(m_general);
    column->addWidget(ZeltoOperationWidgets::divider(this));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("zelto-connected-sale-customer-status"));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setMaximumHeight(210);
    ZeltoTabOrder::keepFocusInSight(m_scroll);
    column->addWidget(m_scroll);
    column->addStretch(1);

    setFocusProxy(m_field);
    m_field->setFocus();
    // An empty field sends no `textChanged`, so the first hint is drawn by hand. `refresh` needs
    // `m_status` and `m_scroll`, so this must stay after they are made.
    setQuery(QString());
}

void ZeltoConnectedSaleCustomers::setQuery(const QString& query)
{
    m_query = query;
    const QString trimmed = query.trimmed();
    m_customers.clear();
    m_failure.reset();
    // Spaces at the ends do not count: " a " has one character and starts no search, "an" has two
    // and does.
    m_loading = ZeltoText::characterCount(trimmed) > 1;
    // Raised for short text too, so deleting from "an" to "a" also makes the pending search stale.
    const quint64 run = ++m_run;
    refresh();
    if (m_loading)
        load(this, trimmed, run);
}

QCoro::Task<> ZeltoConnectedSaleCustomers::load(QPointer<ZeltoConnectedSaleCustomers> panel, QString query, quint64 run)
{
    auto pausing = panel->m_clock.sleep(kPause);
    co_await pausing;
    // Typing meanwhile started a newer run: this one never searches.
    if (!panel || panel->m_run != run)
        co_return;
    std::optional<QString> failure;
    std::vector<ZeltoConnectedCheckoutCustomer> found;
    try {
        auto searching = panel->m_search(query);
        found = co_await searching;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // Answers can arrive out of order. If "an" was run 5 and "ana" is run 6, a late answer to "an"
    // stops here instead of replacing the newer results.
    if (!panel || panel->m_run != run)
        co_return;
    panel->m_customers = std::move(found);
    panel->m_failure = failure;
    panel->m_loading = false;
    panel->refresh();
}

// Shows either a status line or the list, not both. Loading comes before a failure, and a failure
// before an empty result.
void ZeltoConnectedSaleCustomers::refresh()
{
    if (m_list) {
        m_scroll->takeWidget();
        // `takeWidget` hands the old list back to us, where `setWidget` would delete it at once.
        // Deleting it later spares a row whose click is still being handled.
        m_list->deleteLater();
        m_list = nullptr;
    }
    QString status;
    QColor colour = palette().color(QPalette::PlaceholderText);
    if (m_loading) {
        status = QStringLiteral("Buscando clientes…");
    } else if (m_failure) {
        status = *m_failure;
        colour = Qt::red;
    } else if (m_customers.empty()) {
        status = ZeltoText::characterCount(m_query) > 1 ? QStringLiteral("Sin resultados.") : QStringLiteral("Escribe al menos dos caracteres.");
    }
    m_status->setText(status);
    QPalette tinted = m_status->palette();
    tinted.setColor(QPalette::WindowText, colour);
    m_status->setPalette(tinted);
    m_status->setVisible(!status.isEmpty());
    m_scroll->setVisible(status.isEmpty());
    if (!status.isEmpty())
        return;

    m_list = new QWidget;
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(7);
    for (const auto& customer : m_customers) {
        // Compared by id, so the order's customer is still marked if the search returns a
        // different name for it.
        const bool selected = m_selection && m_selection->id == customer.id;
        auto* button = row(customer.name, selected, m_list);
        button->setObjectName(customer.id);
        // The customer is captured by value, because the next edit clears `m_customers`.
        connect(button, &QPushButton::clicked, this, [this, customer, selected, button] {
            button->setChecked(selected);
            m_choose(customer);
        });
        rows->addWidget(button);
    }
    rows->addStretch(1);
    // Set only once the layout is in place, as `QScrollArea` requires; from here it owns the list,
    // which was made without a parent.
    m_scroll->setWidget(m_list);
    // The rows found come right after the general public, as listed.
    ZeltoTabOrder::follow(m_general, {m_list});
}
