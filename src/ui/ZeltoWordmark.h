#pragma once

#include <QWidget>

// The product's wordmark, drawn in the brand face in the register accent and
// fitted inside its frame; read out as "Quembino Zelto".
class ZeltoWordmark final : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoWordmark(QSize frame, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
