#pragma once

#include <cstddef>

// The pictures of a business document's products are most of its bytes when
// it has photos, and twice that once decoded. A reader that checks or sums
// up a document rather than shows it or stores it leaves them out first.
namespace ZeltoDemoPictures {

// Turns every "image" member whose value is a string into null, padded with
// spaces to the string's length, in a document that is valid JSON: the same
// document to its readers, but for the pictures. In valid JSON the bytes
// `"image":"` after `{` or `,` are always such a member, since a quote
// inside a string is escaped.
void leaveOut(char* data, size_t size);

}  // namespace ZeltoDemoPictures
