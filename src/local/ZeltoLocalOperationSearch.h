#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The search field of the local operation panes (sales, customers): a
// magnifying glass, a borderless text field and, while there is text, a
// clear button. It changes nothing but its text and its own focus; the owner
// keeps the query, given at creation and followed through queryChanged().
// The Find key (Ctrl+F) moves the focus into the field while
// the field is shown.
class ZeltoLocalOperationSearch final : public QWidget {
    Q_OBJECT

public:
    // `identifier` names the text field for tests and assistive tools.
    ZeltoLocalOperationSearch(const QString& query, const QString& prompt, const QString& identifier,
                              QWidget* parent = nullptr);

    QString query() const;
    // Replaces the text without moving the focus; emits queryChanged() when
    // it differs.
    void setQuery(const QString& query);
    QLineEdit* field() const { return m_field; }

Q_SIGNALS:
    void queryChanged(const QString& query);

private:
    void updateClearButton();

    QLineEdit* m_field;
    QToolButton* m_clear;
};
