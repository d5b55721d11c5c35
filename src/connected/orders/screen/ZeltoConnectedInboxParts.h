#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Pieces the register's inboxes share.
namespace ZeltoConnectedInboxParts {

// A push button named for tests and assistive technology that never takes
// Return for itself.
QPushButton* button(const QString& text, const QString& identifier, QWidget* parent);

// The placeholder of a failed read: `title`, the failure's own sentence
// under it (`text`, named `identifier` + "-text") and "Reintentar"
// (`retry`, named `retryIdentifier`), centred in the space it is given.
QWidget* failedRead(const QString& title, const QString& identifier, const QString& retryIdentifier, QLabel** text,
                    QPushButton** retry, QWidget* parent);

}  // namespace ZeltoConnectedInboxParts
