/*
 * Builds the sheet's widgets, fills the list from what m_load returns and turns the confirmed row
 * into a call of m_choose. The choice lives as an identity in m_selection, apart from the list
 * widget, so a rebuilt list can mark the same record again. select() looks that identity up in
 * m_entries and passes its position on, so m_entries and the rows kept behind m_choose have to
 * come from the same load. An exception from the action goes to the error label and the sheet
 * stays open.
 */
#include "local/ZeltoPickerSheet.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTable.h"

// Leaves the list unfilled: m_load and m_choose are still unset here. The public template
// constructor delegates to this one, sets both and then calls refresh().
ZeltoPickerSheet::ZeltoPickerSheet(const QString& title, const QString& action, std::function<void()> onCreate,
                                   QWidget* parent)
    : QDialog(parent), m_onCreate(std::move(onCreate))
{
    setWindowTitle(title);
    setFixedSize(440, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("picker-title"));
    QFont headingFont = heading->font();
    // A font sized in pixels reports a point size of -1, which must not be scaled; such a heading
    // only gets its weight.
    if (headingFont.pointSizeF() > 0)
        headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);

    m_body = new QStackedWidget(this);
    auto* empty = new QLabel(QStringLiteral("Sin registros"), m_body);
    empty->setObjectName(QStringLiteral("picker-empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(140);
    empty->setForegroundRole(QPalette::PlaceholderText);
    m_list = zeltoTable<QTreeWidget>(m_body);
    m_list->setObjectName(QStringLiteral("picker-list"));
    m_list->setAccessibleName(title);
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumHeight(180);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The order of these two calls numbers the pages: 0 is the empty text and 1 the list, as
    // showEntries() selects them.
    m_body->addWidget(empty);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    m_errorLabel = ZeltoOperationWidgets::failureLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("picker-error"));
    column->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("picker-cancel"));
    // Buttons in a dialog are auto-default and take Return while focused; turned off here so that
    // Return stays with the confirm button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    if (m_onCreate) {
        auto* create = new QPushButton(QStringLiteral("Agregar cliente"), this);
        create->setObjectName(QStringLiteral("picker-create"));
        create->setAutoDefault(false);
        connect(create, &QPushButton::clicked, this, [this] { m_onCreate(); });
        buttons->addWidget(create);
    }
    m_confirm = new QPushButton(action, this);
    m_confirm->setObjectName(QStringLiteral("picker-confirm"));
    m_confirm->setDefault(true);
    m_confirm->setEnabled(false);
    ZeltoRegisterStyle::makeProminent(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, &ZeltoPickerSheet::select);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    m_list->installEventFilter(this);
    // An emptied selection leaves m_selection as it was, so the button follows the remembered
    // identity and not the highlighted row.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> chosen = m_list->selectedItems();
        if (!chosen.isEmpty())
            m_selection = chosen.first()->data(0, Qt::UserRole).toString();
        m_confirm->setEnabled(m_selection.has_value());
    });
}

bool ZeltoPickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The list made its first row current when it took the focus, without
    // choosing it: the first arrow chooses the row it stands on (in a list
    // of one it would not move at all, and the action would stay off).
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTreeWidgetItem* current = m_list->currentItem();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && current && m_list->selectedItems().isEmpty()) {
            current->setSelected(true);
            // Consumed, so that the list does not also move on from the row just chosen.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ZeltoPickerSheet::refresh()
{
    if (m_load)
        m_entries = m_load();
    showEntries();
}

void ZeltoPickerSheet::showEntries()
{
    // Keeps clear() and setSelected() from running the selection handler while the rows are half
    // built; the button's state is therefore set at the end.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const Entry& entry : m_entries) {
        auto* item = new QTreeWidgetItem(m_list, {entry.name, entry.detail});
        item->setData(0, Qt::UserRole, entry.identity);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setForeground(1, palette().brush(QPalette::PlaceholderText));
        // An empty optional equals no identity, so nothing is marked before a first choice.
        if (m_selection == entry.identity)
            item->setSelected(true);
    }
    m_body->setCurrentIndex(m_entries.empty() ? 0 : 1);
    m_confirm->setEnabled(m_selection.has_value());
}

void ZeltoPickerSheet::select()
{
    if (!m_selection)
        return;
    const auto chosen = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry& entry) { return entry.identity == *m_selection; });
    // The selected row may have left the list meanwhile.
    if (chosen == m_entries.end())
        return;
    try {
        // The action may lead to refresh(), which replaces m_entries, so `chosen` must not be used
        // after this call.
        m_choose(size_t(chosen - m_entries.begin()));
    } catch (const std::exception& failure) {
        showError(ZeltoOperationWidgets::failureText(failure));
        return;
    }
    accept();
}

void ZeltoPickerSheet::showError(const QString& message)
{
    m_error = message;
    ZeltoOperationWidgets::showFailure(m_errorLabel, message);
}
