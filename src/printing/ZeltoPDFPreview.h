#pragma once

#include <QPdfView>

// A PDF document on screen: pages one under the other, scaled to the width
// of the view. Showing the same document again keeps the reader's place.
class ZeltoPDFPreview : public QPdfView {
    Q_OBJECT
public:
    explicit ZeltoPDFPreview(QPdfDocument* document = nullptr, QWidget* parent = nullptr);

    // Replaces the shown document only when `document` is another object.
    void show(QPdfDocument* document);
};
