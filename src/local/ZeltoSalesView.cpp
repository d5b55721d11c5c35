/*
 * Lists sales in a table with filters, a summary, a cancellation panel and a CSV export. The sales
 * are first turned into notes; refresh() keeps in m_visible the notes that pass the current
 * filter, and the table model reads that same vector by reference, so it may change only inside
 * the model's reset(). Each filter control stores its value in a member and calls refresh(). The
 * selection is remembered as a sale's id, apart from the table, and m_restoringSelection tells the
 * view's own selection changes from the user's. The notes point to the sales, which therefore have
 * to outlive them.
 */
#include "local/ZeltoSalesView.h"


#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QFileInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoFileFailure.h"
#include "domain/ZeltoMoney.h"
#include "local/ZeltoLocalOperationSearch.h"
#include "local/ZeltoLocalSaleCancellationPanel.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoFiles.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"

using namespace ZeltoOperationWidgets;

// The listed sales as table rows. It reads the pane's visible list, which the
// pane replaces only between a reset's begin and end.
class ZeltoSalesTableModel final : public QAbstractTableModel {
public:
    // The order here is the order on screen. A new column goes before kColumnCount, which counts
    // them, and needs its case in headerData() and data(), since both answer nothing for a column
    // they do not know.
    enum Column { folio, customer, date, method, status, total, kColumnCount };

    explicit ZeltoSalesTableModel(const std::vector<const ZeltoSalesFilter::Noted*>& sales, QObject* parent)
        : QAbstractTableModel(parent),
          m_sales(sales),
          m_paidIcon(QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton)),
          m_canceledIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton))
    {
    }

    // `replace` replaces the list and tells the smallest and the largest
    // total it holds.
    void reset(const std::function<std::optional<std::pair<int64_t, int64_t>>()>& replace)
    {
        // The range is replaced together with the rows, so when the end of the reset makes the
        // table measure its columns again, both describe the same list.
        beginResetModel();
        m_totals = replace();
        endResetModel();
    }

    // The smallest and the largest total listed; nothing while none is.
    const std::optional<std::pair<int64_t, int64_t>>& totalRange() const { return m_totals; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The list is flat: a valid parent is a cell, and a cell has no rows below it.
        return parent.isValid() ? 0 : int(m_sales.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(Column::kColumnCount);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        // Puts the title over the right edge of the amounts, which data() aligns the same way.
        if (role == Qt::TextAlignmentRole && section == Column::total)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (section) {
        case Column::folio:
            return QStringLiteral("Folio");
        case Column::customer:
            return QStringLiteral("Cliente");
        case Column::date:
            return QStringLiteral("Fecha");
        case Column::method:
            return QStringLiteral("Cobro");
        case Column::status:
            return QStringLiteral("Estado");
        case Column::total:
            return QStringLiteral("Total");
        default:
            return {};
        }
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // An index past the end of the list gets an empty answer and does not reach the vector.
        if (!index.isValid() || size_t(index.row()) >= m_sales.size())
            return {};
        const ZeltoSale& sale = *m_sales[size_t(index.row())]->sale;
        switch (index.column()) {
        case Column::folio:
            return folioData(sale, role);
        case Column::customer:
            // The customer column takes whatever width is left, so a long name may be cut; the
            // tooltip gives it whole.
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                return sale.order.customer.name;
            return {};
        case Column::date:
            if (role == Qt::DisplayRole)
                return dayMonthTime(sale.saleDate());
            return {};
        case Column::method:
            if (role == Qt::DisplayRole)
                return title(sale.payment.method);
            return {};
        case Column::status:
            return statusData(sale, role);
        case Column::total:
            if (role == Qt::DisplayRole)
                return ZeltoMoney::formatted(sale.totals.totalCents());
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
        }
    }

private:
    // Looks like a link because a click on this cell opens the sale's receipt; the colour and the
    // font are read at each request, so they follow the application's current ones.
    static QVariant folioData(const ZeltoSale& sale, int role)
    {
        switch (role) {
        case Qt::DisplayRole:
            return sale.order.folio();
        case Qt::ToolTipRole:
            return QStringLiteral("Ver comprobante");
        case Qt::ForegroundRole:
            return QApplication::palette().brush(QPalette::Link);
        case Qt::FontRole: {
            QFont font = QApplication::font();
            font.setWeight(QFont::DemiBold);
            font.setUnderline(true);
            return font;
        }
        default:
            return {};
        }
    }

    // Not static like folioData(), because it hands out the two icons the model keeps. The state
    // shows in the title, the icon and the colour, so it can be read without telling the colours
    // apart.
    QVariant statusData(const ZeltoSale& sale, int role) const
    {
        switch (role) {
        case Qt::DisplayRole:
            return sale.statusTitle();
        case Qt::ToolTipRole:
            // The reason of a cancellation; nothing for a paid sale.
            return sale.cancellation ? sale.cancellation->reason : QString();
        case Qt::DecorationRole:
            return sale.isCanceled() ? m_canceledIcon : m_paidIcon;
        case Qt::ForegroundRole:
            return sale.isCanceled() ? QApplication::palette().brush(QPalette::PlaceholderText)
                                     : QBrush(QColor(0x1f, 0x8a, 0x3d));
        default:
            return {};
        }
    }

    // Owned by the view. Changing it outside reset() would leave the table with a row count and
    // indexes of the former list.
    const std::vector<const ZeltoSalesFilter::Noted*>& m_sales;
    // Made once: a style's icon is read from its file each time it is asked
    // for.
    QIcon m_paidIcon;
    QIcon m_canceledIcon;
    // Gives the table the two amounts that set the width of the total column.
    std::optional<std::pair<int64_t, int64_t>> m_totals;
};

// Measures a cell of a row's column as if it showed another text.
class ZeltoSalesTableDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Takes the font, the icon and the rest from the real cell and swaps only the text, so the
    // width found for a state leaves room for its icon as well. The widget's own style does the
    // measuring when there is one, as it may differ from the application's.
    int widthShowing(const QStyleOptionViewItem& base, const QModelIndex& index, const QString& text) const
    {
        QStyleOptionViewItem option = base;
        initStyleOption(&option, index);
        option.text = text;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), widget).width();
    }
};

// The sales table. Its dates, states and totals are never cut: each of
// those columns is as wide as the widest text it could show for the listed
// sales (any date of a year, either state, the largest and the smallest
// total, their digits at the font's widest), which is known without laying
// out every row, so a year of sales lists as fast as a day's.
class ZeltoSalesTable final : public QTableView {
public:
    using QTableView::QTableView;

    // The view's constructor sets these same columns to ResizeToContents, and the two lists have
    // to agree: a column resized to its contents but not named here is measured by Qt's own
    // method.
    static bool fitted(int column)
    {
        return column == ZeltoSalesTableModel::date || column == ZeltoSalesTableModel::status
               || column == ZeltoSalesTableModel::total;
    }

    // The header asks for this width when a column follows its contents. The first row's cell
    // stands in for the whole column: each candidate text is measured in it and the widest wins.
    // An empty list, another model or delegate, or a column that is not fitted goes to Qt's own
    // measuring.
    int sizeHintForColumn(int column) const override
    {
        const auto* listed = dynamic_cast<const ZeltoSalesTableModel*>(model());
        const QModelIndex first = listed ? listed->index(0, column) : QModelIndex();
        const auto* delegate = dynamic_cast<const ZeltoSalesTableDelegate*>(itemDelegateForIndex(first));
        if (!first.isValid() || !delegate || !fitted(column))
            return QTableView::sizeHintForColumn(column);
        // Before it is first shown, a widget may not yet have its final font and style, and the
        // widths below depend on both.
        ensurePolished();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // Digits can differ in width in a proportional font. If 8 is the widest, 1,234.50 is
        // measured as 8,888.88, which is at least as wide as another amount of the same length.
        const QChar widest = widestDigit(QFontMetrics(option.font));
        int hint = 0;
        for (const QString& text : widestTexts(column, *listed))
            hint = std::max(hint, delegate->widthShowing(option, first, withDigits(text, widest)));
        // The grid line takes one pixel of the column, as in Qt's own hint.
        return showGrid() ? hint + 1 : hint;
    }

private:
    static QChar widestDigit(const QFontMetrics& metrics)
    {
        QChar widest(u'0');
        // Only a strictly wider digit takes over, so a font whose digits are equally wide keeps 0.
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
                widest = QChar(digit);
        return widest;
    }

    // Works on its own copy, so the date texts kept between calls stay unchanged. Other characters
    // remain: with 0 as the widest digit, "28 10:58" becomes "00 00:00".
    static QString withDigits(QString text, QChar digit)
    {
        for (QChar& character : text)
            if (character >= u'0' && character <= u'9')
                character = digit;
        return text;
    }

    // Every text a cell of `column` could need the most room for.
    static QStringList widestTexts(int column, const ZeltoSalesTableModel& listed)
    {
        switch (column) {
        case ZeltoSalesTableModel::date: {
            // Each month's name, before and after noon, with two-digit days
            // and hours.
            static const QStringList dates = [] {
                // Built at the first call and kept: 12 months at 2 hours give 24 texts, which do
                // not depend on the listed sales or on the font.
                QStringList texts;
                const QTimeZone zone = ZeltoTimeZone::local();
                for (int month = 1; month <= 12; ++month)
                    for (const int hour : {10, 22})
                        texts.push_back(dayMonthTime(
                            ZeltoDate::fromDateTime(QDateTime(QDate(2026, month, 28), QTime(hour, 58), zone)), zone));
                return texts;
            }();
            return dates;
        }
        case ZeltoSalesTableModel::status: {
            // Setting a cancellation, even one without a reason, is enough for the other title.
            // Both texts come from statusTitle(), as in the cells, so a changed wording is
            // measured too.
            ZeltoSale canceled;
            canceled.cancellation = ZeltoSale::Cancellation{};
            return {ZeltoSale().statusTitle(), canceled.statusTitle()};
        }
        case ZeltoSalesTableModel::total:
            // With its digits made equal, an amount grows with their number, so the two ends stand
            // for the totals between them. The smaller end counts as well, since below zero its
            // sign could make it the wider text.
            if (const auto& range = listed.totalRange())
                return {ZeltoMoney::formatted(range->first), ZeltoMoney::formatted(range->second)};
            return {};
        default:
            return {};
        }
    }
};

namespace {

// Gives the day picker its starting day, as ZeltoTimeZone counts business days in the local zone.
QDate businessDate(ZeltoDate date)
{
    return ZeltoTimeZone::businessDay(date.toDateTime(), ZeltoTimeZone::local());
}

}  // namespace

// Builds and fills the controls first and connects them after that, so that adding the pickers'
// entries does not call refresh() while the model and the labels are still missing. The refresh()
// at the end gives the view its first content. Exports ask the system's file chooser until
// setExportPathChooser() puts another in its place.
ZeltoSalesView::ZeltoSalesView(const std::deque<ZeltoSale>& sales, OnReceipt onReceipt, OnCancel onCancel,
                               bool canCancel, QWidget* parent, const ZeltoClock& clock)
    : QWidget(parent),
      m_noted(ZeltoSalesFilter::note(sales)),
      m_onReceipt(std::move(onReceipt)),
      m_onCancel(std::move(onCancel)),
      m_canCancel(canCancel),
      m_choosePath(ZeltoLocalFileChooser::system().exportPath),
      m_day(ZeltoDate::now(clock))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);

    // Header.
    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Ventas"), TextSize::largeTitle, this));
    header->addStretch(1);
    m_receiptButton = new QPushButton(QStringLiteral("Ver comprobante"), this);
    m_receiptButton->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    header->addWidget(m_receiptButton);
    m_cancelButton = new QPushButton(QStringLiteral("Cancelar venta"), this);
    m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ZeltoAccessibility::identify(m_cancelButton, QStringLiteral("zelto-local-sale-cancel"));
    header->addWidget(m_cancelButton);
    m_exportButton = new QPushButton(QStringLiteral("Exportar CSV"), this);
    m_exportButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    ZeltoAccessibility::identify(m_exportButton, QStringLiteral("sales-export-csv"));
    header->addWidget(m_exportButton);
    column->addLayout(header);

    // Search.
    m_search = new ZeltoLocalOperationSearch(m_query, QStringLiteral("Buscar por folio, cliente o nota"),
                                             QStringLiteral("zelto-local-sales-search"), this);
    column->addWidget(m_search);

    // Filters.
    auto* filters = new QHBoxLayout;
    m_methodPicker = new QComboBox(this);
    ZeltoAccessibility::label(m_methodPicker, QStringLiteral("Medio de cobro"));
    m_methodPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Entry 0 stands for no filter. The methods follow in the order of kZeltoPaymentMethods, which
    // the handler below relies on to get back from an entry to its method.
    m_methodPicker->addItem(QStringLiteral("Todos"));
    for (ZeltoPayment::Method method : kZeltoPaymentMethods)
        m_methodPicker->addItem(title(method));
    filters->addWidget(new QLabel(QStringLiteral("Medio de cobro"), this));
    filters->addWidget(m_methodPicker);
    m_statusPicker = new QComboBox(this);
    ZeltoAccessibility::label(m_statusPicker, QStringLiteral("Estado"));
    m_statusPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The positions carry the meaning: the handler below reads 1 as paid and 2 as canceled.
    m_statusPicker->addItems({QStringLiteral("Todas"), QStringLiteral("Pagadas"), QStringLiteral("Canceladas")});
    filters->addWidget(new QLabel(QStringLiteral("Estado"), this));
    filters->addWidget(m_statusPicker);
    m_dayToggle = new QCheckBox(QStringLiteral("Filtrar por día"), this);
    filters->addWidget(m_dayToggle);
    m_dayPicker = new QDateEdit(businessDate(m_day), this);
    m_dayPicker->setAccessibleName(QStringLiteral("Día"));
    m_dayPicker->setCalendarPopup(true);
    m_dayPicker->setVisible(false);
    filters->addWidget(m_dayPicker);
    filters->addStretch(1);
    column->addLayout(filters);
    // Where the last export went, on a line of its own that is there before
    // it says anything, so the table does not move when it appears and the
    // filters keep their room.
    m_exportDone = secondaryLine(QString(), this);
    m_exportDone->setObjectName(QStringLiteral("sales-export-done"));
    // An ignored width keeps a long file name from widening the window; showExportNotice() cuts
    // the text to the width the line gets.
    m_exportDone->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_exportDone->setFixedHeight(m_exportDone->fontMetrics().height());
    column->addWidget(m_exportDone);

    // Content: the empty state or the table with its summary.
    m_content = new QStackedWidget(this);
    // Becomes page 0, and the listing added further down page 1; refresh() switches between them
    // by number. The title label is kept because its wording depends on why the list is empty.
    m_content->addWidget(emptyState(QStringLiteral("Aún no hay ventas"), QString(), nullptr, m_content, &m_emptyTitle));
    auto* listing = new QWidget(m_content);
    auto* listingColumn = new QVBoxLayout(listing);
    listingColumn->setContentsMargins(0, 0, 0, 0);
    m_model = new ZeltoSalesTableModel(m_visible, this);
    m_table = zeltoTable<ZeltoSalesTable>(listing);
    // sizeHintForColumn() looks for this delegate type; with another one the columns fall back to
    // Qt's own measuring.
    m_table->setItemDelegate(new ZeltoSalesTableDelegate(m_table));
    ZeltoAccessibility::identify(m_table, QStringLiteral("zelto-local-sales-table"), QStringLiteral("Ventas"));
    // Has to come before the resize modes and the selection connection below: the header gets its
    // sections from the model, and setModel() gives the table a new selection model.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row number is used as a position in m_visible when a sale is opened or selected, so the
    // table must keep the list's order.
    m_table->setSortingEnabled(false);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSectionResizeMode(ZeltoSalesTableModel::customer, QHeaderView::Stretch);
    // Dates, states and amounts are never cut: those columns follow their
    // widest cell; the customer takes what is left.
    for (const int fitted : {int(ZeltoSalesTableModel::date), int(ZeltoSalesTableModel::status),
                             int(ZeltoSalesTableModel::total)})
        m_table->horizontalHeader()->setSectionResizeMode(fitted, QHeaderView::ResizeToContents);
    listingColumn->addWidget(m_table, 1);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(24);
    m_activeCount = label(QString(), TextSize::callout, false, listing);
    m_canceledCount = label(QString(), TextSize::callout, false, listing);
    m_totalLabel = label(QString(), TextSize::callout, false, listing);
    m_paidLabel = label(QString(), TextSize::callout, false, listing);
    for (QLabel* figure : {m_activeCount, m_canceledCount, m_totalLabel, m_paidLabel}) {
        figure->setForegroundRole(QPalette::PlaceholderText);
        summary->addWidget(figure);
    }
    summary->addStretch(1);
    listingColumn->addLayout(summary);
    m_content->addWidget(listing);
    column->addWidget(m_content, 1);

    connect(m_search, &ZeltoLocalOperationSearch::queryChanged, this, [this](const QString& query) {
        m_query = query;
        refresh();
    });
    connect(m_methodPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Entry 3 is kZeltoPaymentMethods[2]; entry 0, and -1 for no entry at all, lift the
        // filter.
        m_method = index <= 0 ? std::nullopt : std::optional(kZeltoPaymentMethods[size_t(index - 1)]);
        refresh();
    });
    connect(m_statusPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Three cases in one optional: none lists both states, false only the paid sales, true
        // only the canceled ones.
        m_canceled = index <= 0 ? std::nullopt : std::optional(index == 2);
        refresh();
    });
    connect(m_dayToggle, &QCheckBox::toggled, this, [this](bool on) {
        // m_day keeps its value while the filter is off, so turning it on again returns to the
        // same day.
        m_filterByDay = on;
        m_dayPicker->setVisible(on);
        refresh();
    });
    connect(m_dayPicker, &QDateEdit::dateChanged, this, [this](QDate day) {
        // Noon of the chosen day: the filter compares calendar days of the
        // same zone.
        m_day = ZeltoDate::fromDateTime(QDateTime(day, QTime(12, 0), ZeltoTimeZone::local()));
        refresh();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZeltoSalesView::selectionChangedByUser);
    // A sale's receipt opens by a click on its folio, or by Return on its row.
    const auto open = [this](const QModelIndex& index) {
        if (size_t(index.row()) < m_visible.size())
            m_onReceipt(*m_visible[size_t(index.row())]->sale);
    };
    // A click elsewhere in the row only selects it.
    connect(m_table, &QTableView::clicked, this, [open](const QModelIndex& index) {
        if (index.column() == ZeltoSalesTableModel::folio)
            open(index);
    });
    // Activation opens the receipt from whichever column holds the cell. Besides Return, some
    // platforms and styles also activate by a double or single click.
    connect(m_table, &QTableView::activated, this, open);
    connect(m_receiptButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<ZeltoSale> sale = selectedSale())
            m_onReceipt(*sale);
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &ZeltoSalesView::presentCancellation);
    connect(m_exportButton, &QPushButton::clicked, this, &ZeltoSalesView::exportCSV);

    refresh();
}

ZeltoSalesView::~ZeltoSalesView() = default;

void ZeltoSalesView::setSales(const std::deque<ZeltoSale>& sales)
{
    // Until refresh() has run, m_visible still points to the notes replaced here, so nothing may
    // read the list in between.
    m_noted = ZeltoSalesFilter::note(sales);
    // Another list: what was kept of the last one no longer stands.
    m_visibleFilter.reset();
    refresh();
}

// The permission affects only the cancel button, whose visibility refresh() works out along with
// the rest.
void ZeltoSalesView::setCanCancel(bool canCancel)
{
    m_canCancel = canCancel;
    refresh();
}

// The chooser must be callable, as exportCSV() calls it without a check; it returns no path when
// there is nothing to save to.
void ZeltoSalesView::setExportPathChooser(ChooseExportPath choose)
{
    m_choosePath = std::move(choose);
}

ZeltoSalesFilter ZeltoSalesView::filter() const
{
    // The chosen day counts only while its checkbox is on; otherwise sales of any day pass.
    return ZeltoSalesFilter{m_query, m_method, m_filterByDay ? std::optional(m_day) : std::nullopt, m_canceled};
}

// Hands out copies, which still stand after the next refresh replaces the list.
std::vector<ZeltoSale> ZeltoSalesView::visibleSales() const
{
    std::vector<ZeltoSale> copies;
    copies.reserve(m_visible.size());
    for (const ZeltoSalesFilter::Noted* sale : m_visible)
        copies.push_back(*sale->sale);
    return copies;
}

// Searches only the listed sales. A remembered sale that the filter hides therefore counts as not
// selected, which hides its buttons, while m_selection keeps the id.
std::optional<ZeltoSale> ZeltoSalesView::selectedSale() const
{
    if (!m_selection)
        return std::nullopt;
    for (const ZeltoSalesFilter::Noted* sale : m_visible)
        if (sale->sale->id == *m_selection)
            return *sale->sale;
    return std::nullopt;
}

void ZeltoSalesView::refresh()
{
    // Covers the reset and the restoring below. Without it, the clearSelection() in
    // restoreSelection() would look like the user's doing and erase the id that method is about to
    // search for.
    m_restoringSelection = true;
    // Cancelled sales leave the total but keep their payments: a
    // cancellation does not give the money back by itself.
    int64_t active = 0;
    int64_t total = 0;
    int64_t paid = 0;
    m_model->reset([&] {
        const ZeltoSalesFilter current = filter();
        // A search typed on keeps some of what the shorter one kept.
        m_visible = m_visibleFilter && current.narrows(*m_visibleFilter) ? current.kept(m_visible)
                                                                          : current.kept(m_noted);
        // Describes what m_visible now holds. The next refresh compares its filter with this one
        // to decide whether it can start from the listed sales or has to go through the full notes
        // again.
        m_visibleFilter = current;
        // The summary and the totals' range in one pass over the list.
        std::optional<std::pair<int64_t, int64_t>> range;
        // Sales of 10000 and 25000 cents and a canceled one of 5000, each paid in full, give 2
        // active, a total of 35000, 40000 paid and a range of 5000 to 25000. The range includes
        // the canceled sale because its amount is listed too.
        for (const ZeltoSalesFilter::Noted* sale : m_visible) {
            const int64_t cents = sale->totalCents;
            range = range ? std::pair(std::min(range->first, cents), std::max(range->second, cents))
                          : std::pair(cents, cents);
            if (!sale->canceled) {
                ++active;
                total += cents;
            }
            paid += sale->paidCents;
        }
        return range;
    });
    // Only after the reset has ended does the table know the new rows, so a row can be selected no
    // earlier.
    restoreSelection();
    m_restoringSelection = false;

    const std::optional<ZeltoSale> selected = selectedSale();
    m_receiptButton->setVisible(selected.has_value());
    // A sale can be canceled once, so the button also goes away for a selected sale that already
    // is.
    m_cancelButton->setVisible(selected && m_canCancel && !selected->isCanceled());
    m_exportButton->setEnabled(!m_visible.empty());

    if (m_visible.empty()) {
        // Tells a list without a single sale from one whose sales are all filtered out.
        m_emptyTitle->setText(m_noted.empty() ? QStringLiteral("Aún no hay ventas")
                                              : QStringLiteral("Sin ventas para estos filtros"));
        m_content->setCurrentIndex(0);
        // The summary is on the page now hidden, so its former figures may stay until there are
        // rows again.
        return;
    }
    m_content->setCurrentIndex(1);

    // What is not active is canceled: 5 listed sales with 4 active leave 1. At zero the label is
    // hidden.
    const int64_t canceled = int64_t(m_visible.size()) - active;
    m_activeCount->setText(ZeltoOperationWidgets::count(active, QStringLiteral("venta"), QStringLiteral("ventas")));
    m_canceledCount->setText(QStringLiteral("Canceladas ") + ZeltoOperationWidgets::displayLocale().toString(qlonglong(canceled)));
    m_canceledCount->setVisible(canceled != 0);
    m_totalLabel->setText(QStringLiteral("Total de ventas ") + ZeltoMoney::formatted(total));
    m_paidLabel->setText(QStringLiteral("Pagos registrados ") + ZeltoMoney::formatted(paid));
}

void ZeltoSalesView::restoreSelection()
{
    // Comes first, so that a remembered sale that is not listed leaves no row selected.
    m_table->clearSelection();
    if (!m_selection)
        return;
    // Searches by id because a sale's row changes with the filter and with each new list.
    for (size_t row = 0; row < m_visible.size(); ++row)
        if (m_visible[row]->sale->id == *m_selection) {
            m_table->selectRow(int(row));
            return;
        }
}

void ZeltoSalesView::selectionChangedByUser()
{
    // A reset or a filter that hides the selected sale keeps the selection,
    // so that it comes back when the sale is listed again.
    if (m_restoringSelection)
        return;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // Reached only for the user's own changes, so an empty selection really means that the sale
    // was let go.
    if (rows.isEmpty())
        m_selection.reset();
    else
        m_selection = m_visible[size_t(rows.front().row())]->sale->id;
    // Sets the two buttons by the same rules as refresh(), but without calling it: that would
    // reset the table in the middle of its own selection change.
    const std::optional<ZeltoSale> selected = selectedSale();
    m_receiptButton->setVisible(selected.has_value());
    m_cancelButton->setVisible(selected && m_canCancel && !selected->isCanceled());
}

// Opens at most one panel at a time: m_cancellation stays set for as long as one is open.
void ZeltoSalesView::presentCancellation()
{
    const std::optional<ZeltoSale> sale = selectedSale();
    if (!sale || m_cancellation)
        return;
    // The callback keeps this id, so the reason goes to the sale the panel was opened for, even if
    // the selection changes meanwhile.
    const QUuid id = sale->id;
    m_cancellation = new ZeltoLocalSaleCancellationPanel(
        *sale, [this, id](const QString& reason) { m_onCancel(id, reason); }, this);
    // Dismissing the panel, whatever closed it, clears the sale to cancel.
    connect(m_cancellation, &QDialog::finished, this,
            [this] { std::exchange(m_cancellation, nullptr)->deleteLater(); });
    // Returns at once, which is why the finished handler does the clearing. It uses deleteLater()
    // because the panel is still sending that signal.
    m_cancellation->open();
}

void ZeltoSalesView::exportCSV()
{
    if (m_visible.empty())
        return;
    // A snapshot of what is listed at the moment of the click.
    std::vector<const ZeltoSale*> listed;
    listed.reserve(m_visible.size());
    for (const ZeltoSalesFilter::Noted* sale : m_visible)
        listed.push_back(sale->sale);
    m_report = ZeltoSalesCSV(listed);
    const std::optional<QString> path = m_choosePath(this, QString::fromLatin1(kExportFileName));
    if (!path)
        return;
    // Cleared only once a path is chosen: backing out of the chooser keeps the last notice, while
    // a failed write does not leave an earlier success on show.
    m_exportNotice.clear();
    showExportNotice();
    try {
        m_report->write(*path);
    } catch (const ZeltoFileError& error) {
        showExportError(ZeltoFileFailure::reason(error));
        return;
    } catch (const std::exception& error) {
        showExportError(ZeltoDescribedError::shown(error));
        return;
    }
    m_exportNotice = QStringLiteral("CSV guardado: %1 en %2.")
                         .arg(ZeltoOperationWidgets::count(int64_t(m_visible.size()), QStringLiteral("venta"),
                                                           QStringLiteral("ventas")),
                              QFileInfo(*path).fileName());
    m_exportDone->setToolTip(*path);
    showExportNotice();
}

void ZeltoSalesView::showExportNotice()
{
    // Whole at any width the window allows; only a file name longer than
    // the line gives up its middle, and the tooltip keeps the whole path.
    m_exportDone->setText(
        m_exportDone->fontMetrics().elidedText(m_exportNotice, Qt::ElideMiddle, m_exportDone->contentsRect().width()));
    // Assistive tools get the whole notice even when the visible text is cut.
    m_exportDone->setAccessibleName(m_exportNotice);
}

void ZeltoSalesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The notice was cut for the former width. It is cut again from the full text in
    // m_exportNotice, so a wider window brings back what a narrow one dropped.
    showExportNotice();
}

void ZeltoSalesView::showExportError(const QString& message)
{
    // Set for as long as the alert is open; the finished handler below resets it.
    m_exportError = message;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("No se pudo guardar el CSV"), message,
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("sales-export-error"));
    // Replaces the message given to the constructor, which moves to the informative text. The
    // title is repeated here because macOS does not show a message box's window title.
    alert->setText(QStringLiteral("No se pudo guardar el CSV"));
    alert->setInformativeText(message);
    alert->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    // Any way of closing the alert clears the error.
    connect(alert, &QDialog::finished, this, [this, alert] {
        m_exportError.reset();
        alert->deleteLater();
    });
    // Does not wait for an answer, so the alert has to live on the heap and is deleted by its
    // finished handler.
    alert->open();
}
