#include "local/ZeltoCatalogTabStrip.h"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>

#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTabOrder.h"

namespace {

constexpr int kTabHeight = 29;
constexpr int kSpacing = 5;
// The style sheet's 10 points on either side, and a little room: a tab is as
// wide as its title in the heavier weight of a chosen tab, so choosing it
// cuts nothing off.
constexpr int kTabPadding = 2 * 10 + 4;

QFont heavier(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

ZeltoCatalogTabStrip::ZeltoCatalogTabStrip(QScrollArea* area, QString allTitle, Choose choose)
    : m_area(area), m_allTitle(std::move(allTitle)), m_choose(std::move(choose)), m_metrics(heavier(font()))
{
    m_widths.push_back(measured(m_allTitle));
    m_lefts.push_back(0);
    m_length = m_widths.front();
    // The row draws nothing of its own and its tabs sit where their lefts
    // put them: a name added or removed past sight grows or shrinks the row
    // without drawing again the tabs that stayed in place.
    setAttribute(Qt::WA_StaticContents);
    area->setWidget(this);
    // A scroll area fills its view and the widget it is given with the
    // window's grey; the row lies on the catalog's own background instead.
    setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->viewport()->installEventFilter(this);
    // The tabs are the stops, not the area that scrolls them.
    area->setFocusPolicy(Qt::ClickFocus);
}

void ZeltoCatalogTabStrip::setTabs(const QStringList& names, const std::optional<QString>& selection)
{
    m_selection = selection;
    // The same list as before (a store change that left the names alone)
    // costs nothing more than marking the chosen tab.
    if (names.size() == m_names.size() && names.constBegin() == m_names.constBegin()) {
        placeButtons();
        return;
    }
    // Names that came and went over time are measured again if they return.
    if (m_measured.size() > 2 * (names.size() + 64)) {
        m_measured.clear();
        m_measured.insert(m_allTitle, m_widths.front());
    }
    // A change adds or removes a few names: the tabs before and after them
    // keep their widths.
    const qsizetype common = std::min(names.size(), m_names.size());
    qsizetype front = 0;
    while (front < common && names[front] == m_names[front])
        ++front;
    qsizetype back = 0;
    while (back < common - front && names[names.size() - 1 - back] == m_names[m_names.size() - 1 - back])
        ++back;
    std::vector<int> middle;
    middle.reserve(size_t(names.size() - front - back));
    for (qsizetype index = front; index < names.size() - back; ++index)
        middle.push_back(measured(names[index]));
    const auto from = m_widths.begin() + 1 + front;
    m_widths.insert(m_widths.erase(from, from + (m_names.size() - front - back)), middle.begin(), middle.end());
    m_names = names;
    placeAll();
}

QSize ZeltoCatalogTabStrip::sizeHint() const
{
    return {m_length, kTabHeight};
}

QSize ZeltoCatalogTabStrip::minimumSizeHint() const
{
    return sizeHint();
}

void ZeltoCatalogTabStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    m_metrics = QFontMetrics(heavier(font()));
    m_measured.clear();
    measureAll();
    placeAll();
}

void ZeltoCatalogTabStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ZeltoCatalogTabStrip::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeButtons();
}

bool ZeltoCatalogTabStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area->viewport() && event->type() == QEvent::Resize)
        placeButtons();
    return QWidget::eventFilter(watched, event);
}

std::optional<QString> ZeltoCatalogTabStrip::valueAt(qsizetype index) const
{
    if (index == 0)
        return std::nullopt;
    return m_names[index - 1];
}

QString ZeltoCatalogTabStrip::titleAt(qsizetype index) const
{
    return index == 0 ? m_allTitle : m_names[index - 1];
}

int ZeltoCatalogTabStrip::measured(const QString& title)
{
    const auto found = m_measured.constFind(title);
    if (found != m_measured.cend())
        return *found;
    const int width = m_metrics.horizontalAdvance(title) + kTabPadding;
    m_measured.insert(title, width);
    return width;
}

void ZeltoCatalogTabStrip::measureAll()
{
    m_widths.resize(size_t(m_names.size()) + 1);
    m_widths.front() = measured(m_allTitle);
    for (qsizetype index = 0; index < m_names.size(); ++index)
        m_widths[size_t(index) + 1] = measured(m_names[index]);
}

void ZeltoCatalogTabStrip::placeAll()
{
    m_lefts.resize(m_widths.size());
    int left = 0;
    for (size_t index = 0; index < m_widths.size(); ++index) {
        m_lefts[index] = left;
        left += m_widths[index] + kSpacing;
    }
    const int length = left - kSpacing;
    if (length != m_length) {
        m_length = length;
        updateGeometry();
        // At once rather than when the scroll area next lays out: the
        // buttons placed below must fall within the row.
        resize(std::max(length, m_area->viewport()->width()), height());
    }
    placeButtons();
}

void ZeltoCatalogTabStrip::placeButtons()
{
    // Letting a button go may move the keyboard focus to another tab, which
    // the scroll area brings into sight, which places the buttons again:
    // that second placing waits for this one to end.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    do {
        m_placeAgain = false;
        placeButtonsOnce();
    } while (m_placeAgain);
    m_placing = false;
}

void ZeltoCatalogTabStrip::placeButtonsOnce()
{
    // In sight, and a screen on either side, so that a scroll or the next
    // tab reached by the keyboard finds its button made.
    const int view = m_area->viewport()->width();
    const int from = -x() - view;
    const int to = -x() + 2 * view;
    const auto firstPast = std::upper_bound(m_lefts.cbegin(), m_lefts.cend(), from);
    qsizetype first = std::max<qsizetype>(0, firstPast - m_lefts.cbegin() - 1);
    if (m_lefts[size_t(first)] + m_widths[size_t(first)] <= from)
        ++first;
    const qsizetype last = std::lower_bound(m_lefts.cbegin(), m_lefts.cend(), to) - m_lefts.cbegin() - 1;

    QPushButton* all = nullptr;
    QHash<QString, QPushButton*> kept;
    std::vector<QPushButton*> placed;
    bool made = false;
    const auto place = [&](qsizetype index, QPushButton* button) {
        button->setGeometry(m_lefts[size_t(index)], (height() - kTabHeight) / 2, m_widths[size_t(index)], kTabHeight);
        // A press on the chosen tab unchecked it on its way here.
        button->setChecked(valueAt(index) == m_selection);
        if (index == 0)
            all = button;
        else
            kept.insert(m_names[index - 1], button);
    };
    for (qsizetype index = first; index <= last; ++index) {
        QPushButton* button = index == 0 ? std::exchange(m_all, nullptr) : m_buttons.take(m_names[index - 1]);
        const bool fresh = !button;
        if (fresh)
            button = makeButton(index);
        place(index, button);
        if (fresh)
            button->show();
        made = made || fresh;
        placed.push_back(button);
    }
    // The tab with the keyboard focus stays a button while its name stays:
    // letting it go would move the focus, and the scroll with it.
    std::vector<QPushButton*> gone;
    if (m_all) {
        if (m_all->hasFocus())
            place(0, m_all);
        else
            gone.push_back(m_all);
    }
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const qsizetype index = it.value()->hasFocus() ? m_names.indexOf(it.key()) : -1;
        if (index >= 0)
            place(index + 1, it.value());
        else
            gone.push_back(it.value());
    }
    m_all = all;
    m_buttons = std::move(kept);
    for (QPushButton* button : gone)
        ZeltoOperationWidgets::discard(button);
    if (!made && gone.empty())
        return;
    // Children listed, and reached by the keyboard, in the order shown,
    // where the row lies among the catalog's controls.
    for (QPushButton* button : placed)
        button->raise();
    ZeltoTabOrder::follow(m_area, std::vector<QWidget*>(placed.begin(), placed.end()));
}

QPushButton* ZeltoCatalogTabStrip::makeButton(qsizetype index)
{
    auto* button = new QPushButton(titleAt(index), this);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setFixedHeight(kTabHeight);
    connect(button, &QPushButton::clicked, this, [this, value = valueAt(index)] { m_choose(value); });
    return button;
}
