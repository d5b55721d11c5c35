#pragma once

#include <QString>

// How text is measured and compared wherever people type it: lengths count
// the characters a person sees, and searches ignore case and accents, so
// "publico" finds "Público general" and "CAFE" finds "café".
namespace ZeltoText {

// The text decomposed, without its nonspacing marks (the accents) and
// case-folded: the form both sides of a comparison are brought to.
QString folded(const QString& text);

// Whether `text` contains `query` under that comparison. An empty query is
// contained in every text; callers trim the query first where they should.
bool contains(const QString& text, const QString& query);

// Orders two texts the way a Mexican reader does, ignoring case and accents
// only: "éclair" and "Eclair" compare equal, "ñ" still sorts after "n".
// Negative when `a` comes first, zero when the order cannot tell them apart,
// positive when `b` comes first.
int compareIgnoringCaseAndAccents(const QString& a, const QString& b);

// User-perceived characters (grapheme clusters): "é" written as "e" and a
// combining accent is one, as is an emoji with its modifiers.
qsizetype characterCount(const QString& text);

// The first `count` user-perceived characters of `text`: a cut never splits
// an accent from its letter.
QString leadingCharacters(const QString& text, qsizetype count);

}  // namespace ZeltoText
