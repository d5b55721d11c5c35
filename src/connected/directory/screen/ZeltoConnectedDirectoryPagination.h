#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

class QLabel;
class QToolButton;

// The page navigator of a directory list: "Página 2 de 5" and the previous
// and next buttons. It never changes the page itself: its owner passes the
// page in again after deciding what `select` does.
class ZeltoConnectedDirectoryPagination final : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(int64_t page)>;

    explicit ZeltoConnectedDirectoryPagination(Select select, QWidget* parent = nullptr);

    // `disabled` disables both buttons (a load is running).
    void show(int64_t page, int64_t count, bool disabled);

    QLabel* caption() const { return m_caption; }
    QToolButton* previous() const { return m_previous; }
    QToolButton* next() const { return m_next; }

private:
    Select m_select;
    int64_t m_page = 1;
    QLabel* m_caption;
    QToolButton* m_previous;
    QToolButton* m_next;
};
