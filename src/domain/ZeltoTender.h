#pragma once

#include <array>

#include "domain/ZeltoJsonRecord.h"

// How one part of a payment is made.
enum class ZeltoTender { cash, card, transfer };

inline constexpr std::array<ZeltoTender, 3> kZeltoTenders{ZeltoTender::cash, ZeltoTender::card, ZeltoTender::transfer};

std::string_view rawValue(ZeltoTender tender);
template <> std::optional<ZeltoTender> fromRaw<ZeltoTender>(std::string_view raw);
// "Efectivo", "Tarjeta", "Transferencia".
QString title(ZeltoTender tender);
// Name of the symbol shown beside the tender.
QString symbol(ZeltoTender tender);

void writeJson(JsonStreamWriter& json, ZeltoTender tender);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoTender& value);
