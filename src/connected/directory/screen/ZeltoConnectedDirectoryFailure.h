#pragma once

#include <functional>

#include <QWidget>

class QPushButton;

// The failure panel of a directory list: a headline, the failure's message
// as it is, and "Reintentar", centred in all the space it is given.
class ZeltoConnectedDirectoryFailure final : public QWidget {
    Q_OBJECT
public:
    ZeltoConnectedDirectoryFailure(const QString& title, const QString& detail, std::function<void()> retry,
                                   QWidget* parent = nullptr);

    QPushButton* retryButton() const { return m_retry; }

private:
    QPushButton* m_retry;
};
