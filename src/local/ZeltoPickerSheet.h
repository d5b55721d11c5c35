#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

// A small sheet in which the operator picks one record from a list and
// confirms it with a named action (the customer of the order, a held order).
// It only shows, selects and confirms: what a confirmation does is the action
// it was created with, whose failure is shown inside the sheet, which stays
// open.
class ZeltoPickerSheet final : public QDialog {
    Q_OBJECT

public:
    // Creates the sheet over rows of any type. `rows` is read now and again
    // at every refresh() (the window calls it when the store publishes), so
    // the list follows the document; `identity` tells rows apart (the
    // selection follows it, not the name); `onSelect` may throw, and its
    // message is shown under the list. With `onCreate` the sheet offers
    // "Agregar cliente", which calls it without closing the sheet.
    template <class Row>
    ZeltoPickerSheet(const QString& title, std::function<std::vector<Row>()> rows,
                     std::function<QString(const Row&)> identity, std::function<QString(const Row&)> name,
                     std::function<QString(const Row&)> detail, const QString& action,
                     std::function<void(const Row&)> onSelect, std::function<void()> onCreate = {},
                     QWidget* parent = nullptr);

    // Reads the rows again; the selection and the error stay.
    void refresh();

    std::optional<QString> selection() const { return m_selection; }
    std::optional<QString> error() const { return m_error; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QString identity;
        QString name;
        QString detail;
    };

    ZeltoPickerSheet(const QString& title, const QString& action, std::function<void()> onCreate, QWidget* parent);
    void select();
    void showEntries();
    void showError(const QString& message);

    // Reads the rows, keeps them for m_choose and describes them.
    std::function<std::vector<Entry>()> m_load;
    // Calls onSelect with the kept row at that position.
    std::function<void(size_t index)> m_choose;
    std::function<void()> m_onCreate;
    std::vector<Entry> m_entries;
    std::optional<QString> m_selection;
    std::optional<QString> m_error;
    QStackedWidget* m_body = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_confirm = nullptr;
};

template <class Row>
ZeltoPickerSheet::ZeltoPickerSheet(const QString& title, std::function<std::vector<Row>()> rows,
                                   std::function<QString(const Row&)> identity, std::function<QString(const Row&)> name,
                                   std::function<QString(const Row&)> detail, const QString& action,
                                   std::function<void(const Row&)> onSelect, std::function<void()> onCreate,
                                   QWidget* parent)
    : ZeltoPickerSheet(title, action, std::move(onCreate), parent)
{
    auto kept = std::make_shared<std::vector<Row>>();
    m_load = [kept, rows = std::move(rows), identity = std::move(identity), name = std::move(name),
              detail = std::move(detail)] {
        *kept = rows ? rows() : std::vector<Row>{};
        std::vector<Entry> entries;
        entries.reserve(kept->size());
        for (const Row& row : *kept)
            entries.push_back(Entry{identity(row), name(row), detail(row)});
        return entries;
    };
    m_choose = [kept, onSelect = std::move(onSelect)](size_t index) {
        if (index >= kept->size() || !onSelect)
            return;
        // The action may change the store, whose answer refreshes the rows.
        const Row chosen = (*kept)[index];
        onSelect(chosen);
    };
    refresh();
}
