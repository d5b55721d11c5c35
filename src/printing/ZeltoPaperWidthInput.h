#pragma once

#include <optional>

#include <QString>

// Paper widths in millimetres as people type and read them. Typed text takes
// "." or "," before the decimals; what is shown is written in es_MX without
// digit grouping. No range is checked here: the thermal profile does that.
namespace ZeltoPaperWidthInput {

// Digits, optionally one "." or "," and more digits, with white space around:
// "57,5" and "57.5" give 57.5, " 80 " gives 80. "57.", ".5", "1,000.5",
// "-58" and "" give nothing.
std::optional<double> parse(const QString& text);
// The shortest text that reads back as the same value, without a trailing
// ".0": what fills an input (80 -> "80", 57.5 -> "57.5").
QString editable(double width);
// Up to eight decimals, no grouping: what labels and test pages print.
QString display(double width);

}  // namespace ZeltoPaperWidthInput
