#pragma once

#include <vector>

#include <QListView>
#include <QString>

class QStandardItemModel;

// A list of records, each with its title, an optional detail line, an
// optional badge and either an edit and a delete button or a note in their
// place. Only the rows on screen carry widgets, so a list of thousands costs
// one screen of buttons; the others are created as they scroll into view.
class ZeltoRowActionList final : public QListView {
    Q_OBJECT
public:
    struct Row {
        QString title;
        QString detail;
        // Shown instead of the buttons when not empty.
        QString note;
        // A short mark before the buttons ("Global") when not empty.
        QString badge;
    };

    explicit ZeltoRowActionList(QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    // The row's widget while it is on screen (for tests and focus).
    QWidget* rowWidget(int row) const;

Q_SIGNALS:
    void editRequested(int row);
    void deleteRequested(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillVisible();
    QWidget* makeRow(int row);

    QStandardItemModel* m_model;
    std::vector<Row> m_rows;
    int m_rowHeight;
    // The rows that carry widgets now.
    int m_first = 0;
    int m_last = -1;
};
