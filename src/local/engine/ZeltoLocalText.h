#pragma once

#include <QString>

// Text rules shared by the local register's inputs.
namespace ZeltoLocalText {

// Without white space and line breaks at either end.
QString trimmed(const QString& text);
// True when a code point of the text is a control or format character
// (general categories Cc and Cf).
bool hasControlCharacter(const QString& text);
// True when a code point is a line break (U+000A to U+000D, U+0085, U+2028,
// U+2029) or a control or format character.
bool hasLineBreakOrControl(const QString& text);
// A new random UUID in its canonical upper-case text form.
QString newIdentifier();

}  // namespace ZeltoLocalText
