#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QFontMetrics>
#include <QHash>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QScrollArea;

// A row of the catalog's tabs, shown and scrolled by a scroll area: the
// first tab stands for every name ("Todos", "Todas"), then one tab per
// name. A catalog may carry tens of thousands of names, so only the tabs in
// sight and a screen on either side are buttons; the others are places in
// the row, made into buttons as they come near. A change of names keeps the
// buttons of the names that stay and measures only the names that came.
class ZeltoCatalogTabStrip final : public QWidget {
    Q_OBJECT

public:
    using Choose = std::function<void(const std::optional<QString>& name)>;

    // Becomes `area`'s widget; `choose` is called with the name of the tab
    // pressed (none for the first).
    ZeltoCatalogTabStrip(QScrollArea* area, QString allTitle, Choose choose);

    // The names, in order, and the chosen one (none: the first tab).
    void setTabs(const QStringList& names, const std::optional<QString>& selection);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tab `index` (0: the first) and the name it stands for.
    std::optional<QString> valueAt(qsizetype index) const;
    QString titleAt(qsizetype index) const;
    int measured(const QString& title);
    void measureAll();
    void placeAll();
    // Makes buttons of the tabs near sight, lets the others go, and puts
    // each where it belongs with the chosen one checked.
    void placeButtons();
    void placeButtonsOnce();
    QPushButton* makeButton(qsizetype index);

    QScrollArea* m_area = nullptr;
    QString m_allTitle;
    Choose m_choose;
    QStringList m_names;
    std::optional<QString> m_selection;
    // Every tab's width (the first tab's first) and where each one starts.
    std::vector<int> m_widths;
    std::vector<int> m_lefts;
    int m_length = 0;
    // Widths by title in the heavier weight a chosen tab is drawn in.
    QFontMetrics m_metrics;
    QHash<QString, int> m_measured;
    QPushButton* m_all = nullptr;
    QHash<QString, QPushButton*> m_buttons;
    bool m_placing = false;
    bool m_placeAgain = false;
};
