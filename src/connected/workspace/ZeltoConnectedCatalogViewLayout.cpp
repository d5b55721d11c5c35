/*
 * Builds the widgets of the selling catalog, from the title and search down to the results and the
 * page buttons. Each build method keeps its widgets in members and appends to the column it is
 * given, so the order of the calls is the order on screen. Some handlers change m_state and redraw
 * through sync; others start one of the view's coroutines with a QPointer, since the view may go
 * while a read is pending. The helpers at the top supply icon buttons, chip rows that wrap, and
 * controls that keep their space while hidden.
 */
#include "connected/workspace/ZeltoConnectedCatalogView.h"

#include <algorithm>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/catalog/ZeltoConnectedCatalogPictures.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogLayoutPicker.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoKeyNames.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

// The search field's and the code field's least widths side by side.
constexpr int kSearchMinimumWidth = 205;
constexpr int kCodeMinimumWidth = 160;

// The parent must not be null: the icon is taken from its style, and it owns the button. The label
// is for accessibility and help is the tooltip, so the two may differ, as on the refresh button.
QToolButton* iconButton(const QString& label, QStyle::StandardPixmap icon, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setToolTip(help);
    ZeltoAccessibility::label(button, label);
    return button;
}

// A row of chips that goes on to further lines where the width ends, so
// that every chip shows whole; past a few lines it scrolls down rather than
// push the articles away.
class ChipStrip final : public QScrollArea {
public:
    explicit ChipStrip(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Sizes the chips' widget to the strip's width, which is what makes the chips wrap. With
        // the horizontal bar off, chips past the right edge would otherwise be out of sight with
        // no bar to reach them.
        setWidgetResizable(true);
        // One line until the first fit; a strip whose layout does not trade width for height stays
        // at this.
        setFixedHeight(kChipsHeight);
        viewport()->setAutoFillBackground(false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The base class goes first because it resizes the chips' widget in answer to these
        // events, and its result is returned unchanged. QScrollArea installs itself as a filter on
        // its widget, so no further hookup is needed. A change among the chips arrives as
        // LayoutRequest, a new size as Resize.
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
            fitLater();
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // The number of lines depends on the width, so a resize asks for a new fit. The resize
        // that fit itself causes lands here too, but the height is worked out from the strip's own
        // width, which neither its height nor the scroll bar changes. The second fit therefore
        // sets the same value and the chain ends.
        fitLater();
    }

private:
    static constexpr int kChipsHeight = 31;
    static constexpr int kMostLines = 3;

    // Never while a resize of the strip or of its chips is being handed
    // out: Qt would then deliver the size the chips had before, lay them
    // out for it, and drop the resize to the new height, leaving them cut.
    // That is what a strip made while hidden met when it was first shown.
    void fitLater()
    {
        // Several events before the event loop turns share one fit.
        if (m_fitAsked)
            return;
        m_fitAsked = true;
        // Queued, so fit runs only after the present event has been handled. The strip is the
        // context object, so the call is dropped if the strip is destroyed first.
        QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
    }
    void fit()
    {
        // Cleared before anything else: the early return must not leave it set, and a resize
        // raised by setFixedHeight below must be able to ask for another fit.
        m_fitAsked = false;
        const QLayout* row = widget() ? widget()->layout() : nullptr;
        if (!row || !row->hasHeightForWidth())
            return;
        // The chips' height at the strip's whole width, as many lines as
        // they take up to the most it shows.
        const int lines = std::max(kChipsHeight, row->heightForWidth(width()));
        // The cap is one full strip plus two further lines with their spacing. With no margins and
        // a spacing of 8, lineHeight is 31 and the cap is 31 + 2 * (31 + 8) = 109: chips that need
        // 70 get 70, chips that need 148 get 109 and the vertical bar.
        const int lineHeight = kChipsHeight - row->contentsMargins().top() - row->contentsMargins().bottom();
        setFixedHeight(std::min(lines, kChipsHeight + (kMostLines - 1) * (lineHeight + row->spacing())));
    }

    bool m_fitAsked = false;
};

QScrollArea* chipStrip(const QString& identifier, QWidget* parent)
{
    auto* area = new ChipStrip(parent);
    ZeltoAccessibility::identify(area, identifier);
    return area;
}

// Space kept for a control that comes and goes, so nothing beside it moves.
void keepSpaceWhenHidden(QWidget* widget)
{
    // sizePolicy returns a copy, so the changed policy has to be set back on the widget.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

void ZeltoConnectedCatalogView::buildHeader(QVBoxLayout* column)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QLabel* title = ZeltoOperationWidgets::heading(QStringLiteral("Catálogo"), ZeltoOperationWidgets::TextSize::largeTitle, this);
    title->setAccessibleDescription(QStringLiteral("Encabezado"));
    header->addWidget(title);
    header->addStretch(1);
    header->addSpacing(4);
    m_refreshButton = iconButton(QStringLiteral("Actualizar catálogo"), QStyle::SP_BrowserReload,
                                 QStringLiteral("Actualizar catálogo y turno"), this);
    m_refreshButton->setObjectName(QStringLiteral("zelto-connected-catalog-refresh"));
    m_refreshButton->setFixedSize(30, 30);
    QPointer<ZeltoConnectedCatalogView> self(this);
    // Not the view's task: a refresh asked by hand runs to its end.
    connect(m_refreshButton, &QToolButton::clicked, this, [self] { refresh(self, ZeltoCancelToken()); });
    header->addWidget(m_refreshButton);
    column->addLayout(header);
}

void ZeltoConnectedCatalogView::buildSearch(QVBoxLayout* column)
{
    m_searchControls = new QBoxLayout(QBoxLayout::LeftToRight);
    m_searchControls->setSpacing(8);
    m_searchField = new QFrame(this);
    m_searchField->setObjectName(QStringLiteral("zelto-connected-search-field"));
    m_searchField->setFixedHeight(36);
    auto* row = new QHBoxLayout(m_searchField);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto* glass = new QLabel(QStringLiteral("⌕"), m_searchField);
    ZeltoAccessibility::hide(glass);
    row->addWidget(glass);
    m_search = new QLineEdit(m_searchField);
    m_search->setPlaceholderText(QStringLiteral("Buscar producto por nombre o SKU"));
    ZeltoAccessibility::identify(m_search, QStringLiteral("zelto-connected-search"), m_search->placeholderText());
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    ZeltoOperationWidgets::keepPlaceholderWhole(m_search);
    QPointer<ZeltoConnectedCatalogView> self(this);
    // Typing only records the text and redraws. Page reads go on using appliedQuery until a search
    // is asked for, so a half-typed word does not alter what the page buttons fetch.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.query = text;
        sync();
    });
    connect(m_search, &QLineEdit::returnPressed, this, [self] { searchAndOpen(self); });
    row->addWidget(m_search, 1);
    // The border is that of the frame around the field, not of the field itself, so the
    // application's focus signal is watched for the field gaining or losing the keyboard. Focus
    // moves between other widgets are passed over.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        if (before == m_search || now == m_search)
            showSearchBorder();
    });
    m_clearButton = iconButton(QStringLiteral("Borrar búsqueda"), QStyle::SP_LineEditClearButton,
                               QStringLiteral("Borrar búsqueda"), m_searchField);
    m_clearButton->setObjectName(QStringLiteral("zelto-connected-search-clear"));
    connect(m_clearButton, &QToolButton::clicked, this, &ZeltoConnectedCatalogView::clearSearch);
    row->addWidget(m_clearButton);
    m_searchButton = new QToolButton(m_searchField);
    m_searchButton->setObjectName(QStringLiteral("zelto-connected-search-button"));
    // One key sequence feeds the button's text, its accessible name and the shortcut, so the keys
    // shown stay the keys that work.
    const QKeySequence searchKeys(Qt::CTRL | Qt::Key_F);
    m_searchButton->setText(ZeltoKeyNames::of(searchKeys));
    m_searchButton->setAccessibleName(ZeltoKeyNames::withKeys(QStringLiteral("Buscar productos"), searchKeys));
    m_searchButton->setToolTip(m_searchButton->accessibleName());
    m_searchButton->setAutoRaise(true);
    connect(m_searchButton, &QToolButton::clicked, this, &ZeltoConnectedCatalogView::searchOrFocus);
    // Anywhere in the window, as long as the catalog is on screen.
    auto* shortcut = new QShortcut(searchKeys, this);
    shortcut->setContext(Qt::WindowShortcut);
    // While a load runs the keys do nothing at all, not even move the focus to the field.
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (!m_state.busy)
            searchOrFocus();
    });
    row->addWidget(m_searchButton);
    m_searchControls->addWidget(m_searchField, 1);
    // The row's constructor already asks isBusy through these inputs, while m_codeRow is still
    // null, so that answer must not reach for the code row.
    m_codeRow = new ZeltoConnectedCodeRow(codeRowInputs(self), this);
    // Neither row narrower than its prompt and buttons.
    m_searchField->setMinimumWidth(std::max(kSearchMinimumWidth, m_searchField->minimumSizeHint().width()));
    m_codeRow->setMinimumWidth(std::max(kCodeMinimumWidth, m_codeRow->minimumSizeHint().width()));
    m_searchControls->addWidget(m_codeRow, 1);
    column->addLayout(m_searchControls);
}

void ZeltoConnectedCatalogView::buildControls(QVBoxLayout* column)
{
    auto* controls = new QVBoxLayout;
    controls->setSpacing(8);
    // The chips, then the count and the layout beside them; the chips on a
    // line of their own when they would not fit there whole (fitControls).
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(10);
    m_controlsRow = row;
    m_categories = chipStrip(QStringLiteral("zelto-connected-categories"), this);
    row->addWidget(m_categories, 1);
    // Has the same stretch as the strip, so when the row runs sideways and only one of the two is
    // shown, that one fills the width before the tail.
    m_categorySpace = new QWidget(this);
    m_categorySpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_categorySpace, 1);
    auto* tail = new QHBoxLayout;
    tail->setSpacing(10);
    // At the right end on a line of their own too.
    tail->addStretch(1);
    m_controlsTail = tail;
    auto* progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("zelto-connected-catalog-progress"));
    ZeltoAccessibility::label(progress, QStringLiteral("Actualizando catálogo"));
    // A range from 0 to 0 makes Qt show a busy indicator instead of a share done.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(16, 16);
    // If the bar gave up its width when hidden, the strip beside it would change width and its
    // chips could wrap differently each time.
    keepSpaceWhenHidden(progress);
    m_miniProgress = progress;
    tail->addWidget(m_miniProgress);
    m_count = new QLabel(this);
    ZeltoAccessibility::identify(m_count, QStringLiteral("zelto-connected-result-count"));
    m_count->setStyleSheet(QStringLiteral("QLabel { color: palette(placeholder-text); font-weight: 500; }"));
    keepSpaceWhenHidden(m_count);
    tail->addWidget(m_count);
    m_layoutPicker = new ZeltoCatalogLayoutPicker(m_settings, m_uiTesting, this);
    connect(m_layoutPicker, &ZeltoCatalogLayoutPicker::useGridChanged, this, &ZeltoConnectedCatalogView::sync);
    tail->addWidget(m_layoutPicker);
    row->addLayout(tail);
    controls->addLayout(row);
    // Added below the row and not in it, so this strip has the whole width whichever way the row
    // runs.
    m_subcategories = chipStrip(QStringLiteral("zelto-connected-subcategories"), this);
    controls->addWidget(m_subcategories);
    column->addLayout(controls);
}

void ZeltoConnectedCatalogView::buildResults(QVBoxLayout* column)
{
    auto* results = new QWidget(this);
    // Both layers go into cell 0, 0, so the waiting sign lies over the content without taking
    // height from it.
    auto* layers = new QGridLayout(results);
    layers->setContentsMargins(0, 0, 0, 0);
    m_content = new QStackedWidget(results);
    QPointer<ZeltoConnectedCatalogView> self(this);
    m_items = new ZeltoCatalogItemsView(
        [self](const ZeltoCatalogItem& tile) {
            // This is a plain callback rather than a Qt connection, so nothing disconnects it when
            // the view goes; the QPointer tells whether the view still lives. A press during a
            // load is dropped.
            if (!self || self->m_state.busy)
                return;
            // The article the tile was built from, copied: adding redraws
            // the rows it lives in.
            const auto rows = self->rows();
            // The tile is matched by document id against what is shown now, which is the scanned
            // article alone or the page. If its article has left the rows in the meantime, nothing
            // is added.
            const auto found = std::find_if(rows.begin(), rows.end(), [&](const ZeltoConnectedProduct& product) {
                return product.documentID == tile.id;
            });
            if (found == rows.end())
                return;
            const ZeltoConnectedProduct product = *found;
            self->addProduct(product);
        },
        m_settings, m_uiTesting, m_content);
    m_items->setObjectName(QStringLiteral("zelto-connected-catalog"));
    m_items->setAccessibleName(QStringLiteral("Catálogo"));
    m_items->setPictureSource(new ZeltoConnectedCatalogPictures(m_items));
    m_content->addWidget(m_items);
    m_loading = new ZeltoCenteredLoading(QStringLiteral("Consultando catálogo…"), m_content);
    m_content->addWidget(m_loading);
    m_emptyDetail = ZeltoOperationWidgets::secondary(QString());
    m_emptyDetail->setAlignment(Qt::AlignCenter);
    // The address of m_emptyTitle goes along so that the title label can be handed back, next to
    // the detail label made above; both texts can then be changed later.
    m_empty = ZeltoOperationWidgets::emptyState(QStringLiteral("Sin productos ni servicios"), QString(), m_emptyDetail,
                                                m_content, &m_emptyTitle);
    m_empty->setObjectName(QStringLiteral("zelto-connected-catalog-empty"));
    m_content->addWidget(m_empty);
    m_blank = new QWidget(m_content);
    m_content->addWidget(m_blank);
    // Dims the stack alone: the waiting sign is a sibling and stays at full strength. The effect
    // starts disabled, so the content is drawn normally until it is switched on. setGraphicsEffect
    // passes ownership to the stack.
    m_dimming = new QGraphicsOpacityEffect(m_content);
    m_dimming->setOpacity(0.28);
    m_dimming->setEnabled(false);
    m_content->setGraphicsEffect(m_dimming);
    layers->addWidget(m_content, 0, 0);

    // Created after m_content under the same parent, because later siblings are drawn over earlier
    // ones. In the other order the results would cover the sign.
    m_filterLoading = new QFrame(results);
    ZeltoAccessibility::identify(m_filterLoading, QStringLiteral("zelto-connected-catalog-filter-loading"),
                                 QStringLiteral("Actualizando catálogo…"));
    m_filterLoading->setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the background and the rounded corners to this frame; without it
    // the widgets inside would take them on as well.
    m_filterLoading->setStyleSheet(QStringLiteral(
        "#zelto-connected-catalog-filter-loading { background: palette(base); border-radius: 10px; }"));
    auto* status = new QHBoxLayout(m_filterLoading);
    status->setContentsMargins(14, 10, 14, 10);
    status->setSpacing(10);
    // The text beside it says what it waits for.
    auto* spinner = new QProgressBar(m_filterLoading);
    ZeltoAccessibility::hide(spinner);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    status->addWidget(spinner);
    status->addWidget(ZeltoOperationWidgets::label(QStringLiteral("Actualizando catálogo…"),
                                                   ZeltoOperationWidgets::TextSize::callout, true, m_filterLoading));
    // Hidden explicitly, since a child that is not would appear together with the view.
    m_filterLoading->hide();
    auto* overlay = new QVBoxLayout;
    overlay->setContentsMargins(0, 32, 0, 0);
    overlay->addWidget(m_filterLoading, 0, Qt::AlignHCenter | Qt::AlignTop);
    overlay->addStretch(1);
    layers->addLayout(overlay, 0, 0);
    // The stretch gives the results the spare height, while the controls and the paging are added
    // without one.
    column->addWidget(results, 1);
}

void ZeltoConnectedCatalogView::buildPagination(QVBoxLayout* column)
{
    m_pagination = new QWidget(this);
    m_pagination->setObjectName(QStringLiteral("zelto-connected-pagination"));
    auto* area = new QHBoxLayout(m_pagination);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(10);
    m_backButton = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Volver al catálogo"),
                                   m_pagination);
    ZeltoAccessibility::identify(m_backButton, QStringLiteral("zelto-connected-back-to-catalog"));
    m_backButton->setFlat(true);
    // Nothing is read from the service here: the page stays in the state while a lookup covers it,
    // and rows falls back to it once the lookup is empty.
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        // The page on screen before the scan comes back as it was.
        m_state.lookup.reset();
        m_state.notice.reset();
        sync();
    });
    area->addWidget(m_backButton);
    m_pagingRow = new QWidget(m_pagination);
    auto* paging = new QHBoxLayout(m_pagingRow);
    paging->setContentsMargins(0, 0, 0, 0);
    paging->setSpacing(10);
    m_pageLabel = new QLabel(m_pagingRow);
    ZeltoAccessibility::identify(m_pageLabel, QStringLiteral("zelto-connected-page"));
    paging->addWidget(m_pageLabel);
    paging->addStretch(1);
    QPointer<ZeltoConnectedCatalogView> self(this);
    m_previousButton = iconButton(QStringLiteral("Página anterior"), QStyle::SP_ArrowLeft,
                                  QStringLiteral("Página anterior"), m_pagingRow);
    m_previousButton->setObjectName(QStringLiteral("zelto-connected-previous-page"));
    // The target is worked out at the press from the page number then in the state: on page 3 this
    // asks for 2 and the next button for 4.
    connect(m_previousButton, &QToolButton::clicked, this,
            [self] { loadPage(self, self->m_state.pageNumber - 1); });
    paging->addWidget(m_previousButton);
    m_nextButton = iconButton(QStringLiteral("Página siguiente"), QStyle::SP_ArrowRight,
                              QStringLiteral("Página siguiente"), m_pagingRow);
    m_nextButton->setObjectName(QStringLiteral("zelto-connected-next-page"));
    connect(m_nextButton, &QToolButton::clicked, this, [self] { loadPage(self, self->m_state.pageNumber + 1); });
    paging->addWidget(m_nextButton);
    area->addWidget(m_pagingRow, 1);
    // The paging is hidden while a filter loads. Without its space kept, the results above would
    // grow and then shrink back.
    keepSpaceWhenHidden(m_pagination);
    column->addWidget(m_pagination);
}
