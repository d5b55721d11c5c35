#pragma once

#include <functional>

#include "domain/ZeltoDemoState.h"

// The local business document as writeJson(json, value, writeProduct,
// writeSale) writes it but for its pictures (see ZeltoDemoPictures), calling
// `memberStarts` before each of its members is written, so that a writer
// storing the document in parts can tell where each member begins in the
// bytes, and `lastMembers`, when given, before the document is closed.
void writeJsonMarkingMembers(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoRecordWriter& writeProduct,
                             const ZeltoRecordWriter& writeSale, const std::function<void()>& memberStarts,
                             const std::function<void()>& lastMembers = {});
