/*
 * Declares the status and priority of a support ticket, the lists of their values, and the
 * functions that turn them into service words, screen titles and back. The ticket structs hold
 * these enums, and their JSON readers rely on the readJson() overloads here.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QString>

#include "domain/ZeltoJsonRecord.h"

// Where a support ticket stands, as the service names it.
enum class ZeltoSupportStatus { open, in_progress, waiting_customer, waiting_internal, resolved, closed };

// Lists the enumerators in declaration order. A new one needs an entry and a larger size: an entry
// left out would be filled with value 0, a second open.
constexpr std::array<ZeltoSupportStatus, 6> kZeltoSupportStatuses{
    ZeltoSupportStatus::open,     ZeltoSupportStatus::in_progress, ZeltoSupportStatus::waiting_customer,
    ZeltoSupportStatus::waiting_internal, ZeltoSupportStatus::resolved, ZeltoSupportStatus::closed};

std::string_view rawValue(ZeltoSupportStatus status);
// The specialization has to be declared before anything uses it, or the general template could be
// instantiated instead.
template <>
std::optional<ZeltoSupportStatus> fromRaw<ZeltoSupportStatus>(std::string_view raw);
QString title(ZeltoSupportStatus status);
// Resolved and closed tickets take no more messages.
bool acceptsReply(ZeltoSupportStatus status);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportStatus& value);

// The priority the customer gave a ticket.
enum class ZeltoSupportPriority { low, medium, high, critical };

constexpr std::array<ZeltoSupportPriority, 4> kZeltoSupportPriorities{
    ZeltoSupportPriority::low, ZeltoSupportPriority::medium, ZeltoSupportPriority::high, ZeltoSupportPriority::critical};

std::string_view rawValue(ZeltoSupportPriority priority);
template <>
std::optional<ZeltoSupportPriority> fromRaw<ZeltoSupportPriority>(std::string_view raw);
QString title(ZeltoSupportPriority priority);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportPriority& value);
