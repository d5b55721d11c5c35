#pragma once

#include <optional>

#include <QFont>
#include <QString>

#include "ui/ZeltoTypography.h"

class QLabel;

// The guide's texts are placed as they stand: a lesson's words never turn
// into markup.
namespace ZeltoGuideText {

QLabel* plainLabel(const QString& text, ZeltoTextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

}  // namespace ZeltoGuideText
