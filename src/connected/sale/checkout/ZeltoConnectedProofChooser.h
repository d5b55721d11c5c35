#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

// Where the checkout asks the cashier for a transfer proof: the system's
// file dialog in the program, a given path in tests.
class ZeltoConnectedProofChooser {
public:
    virtual ~ZeltoConnectedProofChooser() = default;

    // The chosen file's path; nothing when the cashier cancelled.
    virtual std::optional<QString> choose(QWidget* parent) = 0;
};

// The file dialog limited to the proof types.
class ZeltoConnectedProofDialog final : public ZeltoConnectedProofChooser {
public:
    // PDF, JPEG, PNG, GIF, WebP and AVIF, in this order, as MIME types; a
    // type this system does not know is left out.
    static QStringList attachmentTypes();

    std::optional<QString> choose(QWidget* parent) override;
};
