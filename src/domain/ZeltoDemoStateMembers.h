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

// Writes record `index` of the catalog or the sales and answers true, or
// answers false once it has placed that record and every later one of its
// array itself (a writer that lays out text it kept), and is not asked for
// them.
using ZeltoRecordPlacer = std::function<bool(JsonStreamWriter& json, size_t index)>;
// Answers true once it has placed a member's value itself (as
// JsonStreamWriter::valuePlacedApart() says), false to have it written.
using ZeltoMemberPlacer = std::function<bool(JsonStreamWriter& json)>;
// The same, each array's records placed by `placeProduct` and `placeSale`,
// and the closed shifts' value by `placeClosedShifts`.
void writeJsonPlacingRecords(JsonStreamWriter& json, const ZeltoDemoState& value, const ZeltoRecordPlacer& placeProduct,
                             const ZeltoRecordPlacer& placeSale, const ZeltoMemberPlacer& placeClosedShifts,
                             const std::function<void()>& memberStarts, const std::function<void()>& lastMembers = {});
