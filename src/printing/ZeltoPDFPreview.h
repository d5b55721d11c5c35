#pragma once

#include <QWidget>

class QPdfDocument;

// A PDF document on screen: pages one under the other, scaled to the width
// of the view. Showing the same document again keeps the reader's place.
// The view comes from the PDF table; without it, the preview says in its
// place that documents cannot be shown.
class ZeltoPDFPreview : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoPDFPreview(QPdfDocument* document = nullptr, QWidget* parent = nullptr);

    // Replaces the shown document only when `document` is another object.
    void show(QPdfDocument* document);

private:
    // The table's view; nullptr when the table cannot be loaded.
    QWidget* m_view = nullptr;
};
