#pragma once

#include <QString>

// Search text matching of the local panes: a query is found in a text when
// the text contains it with case and diacritics ignored, so "publico" finds
// "Público general" and "CAFE" finds "café".
namespace ZeltoLocalizedSearch {

// The text decomposed, without its combining marks and case-folded: the form
// both sides of a comparison are brought to.
QString folded(const QString& text);

// Whether `text` contains `query` under that comparison. An empty query is
// contained in every text; callers trim the query first where they should.
bool contains(const QString& text, const QString& query);

}  // namespace ZeltoLocalizedSearch
