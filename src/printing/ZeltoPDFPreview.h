#pragma once

#include <QWidget>

class QPdfDocument;

// A PDF document on screen: pages one under the other, scaled to the width
// of the view. Showing the same document again keeps the reader's place.
// The view comes from the PDF table; without it, the preview says in its
// place that documents cannot be shown. The view is a stop of Tab, where
// the keys scroll the pages: a screen reader names it by `spokenName`, what
// the document is ("Factura").
class ZeltoPDFPreview : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoPDFPreview(const QString& spokenName, QPdfDocument* document = nullptr, QWidget* parent = nullptr);

    // Replaces the shown document only when `document` is another object.
    void show(QPdfDocument* document);

private:
    // The table's view; nullptr when the table cannot be loaded.
    QWidget* m_view = nullptr;
};
