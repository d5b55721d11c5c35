#pragma once

#include <QWidget>

// A busy indicator with a caption, centred in the space of the pane that is
// still loading.
class ZeltoCenteredLoading : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoCenteredLoading(const QString& title, QWidget* parent = nullptr);
};
