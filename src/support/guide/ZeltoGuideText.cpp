/*
 * Builds a label without a parent that shows its text literally; the caller has to place it in a
 * layout.
 */
#include "support/guide/ZeltoGuideText.h"

#include <QLabel>

namespace ZeltoGuideText {

QLabel* plainLabel(const QString& text, ZeltoTextStyle style, std::optional<QFont::Weight> weight)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZeltoTypography::zelto(style, weight));
    return label;
}

}  // namespace ZeltoGuideText
