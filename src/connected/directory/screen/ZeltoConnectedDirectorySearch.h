#pragma once

#include <functional>

#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

// The search bar of a directory list. The field keeps the text as typed;
// only `search` sees it trimmed, and only when it is submitted (Return,
// "Buscar" or the clear button): typing alone searches nothing.
class ZeltoConnectedDirectorySearch final : public QWidget {
    Q_OBJECT
public:
    using Search = std::function<void(const QString& query)>;

    // `identifier` names the text field for accessibility and tests.
    ZeltoConnectedDirectorySearch(const QString& prompt, const QString& identifier, Search search,
                                  QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* clear() const { return m_clear; }
    QPushButton* submitButton() const { return m_submit; }

private:
    void submit();

    Search m_search;
    QLineEdit* m_field;
    QToolButton* m_clear;
    QPushButton* m_submit;
};
