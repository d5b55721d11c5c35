/*
 * Decodes the whole tax configuration from one reply, finds its records by resource and
 * identifier, and checks its values. Decoding settles only the JSON's shape and types; it does not
 * run the validation, so a caller that relies on known modes, the precision range or unique
 * identifiers has to ask for that separately. Look-ups go through an index of positions that the
 * first one builds for all four lists, and copies made after that share it.
 */
#include "admin/tax/ZeltoTaxAdminSnapshot.h"

#include <QSet>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "platform/JsonStreamFields.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

ZeltoTaxAdminSnapshot ZeltoTaxAdminSnapshot::decode(const QByteArray& body)
{
    using Value = JsonStreamReader::Value;
    // Read straight into the records, never through a tree: a large
    // company's configuration is thousands of them.
    JsonStreamReader reader(std::string_view(body.constData(), size_t(body.size())));
    ZeltoTaxAdminSnapshot snapshot;
    // Null is refused here like any other type that is not an array, unlike the lists inside a
    // record, where null means absent.
    const auto list = [](Value& value, const char* key, std::vector<ZeltoTaxAdminRow>& rows) {
        if (value.type() != JsonValue::Type::Array)
            JsonStreamFields::refuse(key);
        value.elements([&](Value& item) { rows.push_back(ZeltoTaxAdminRow::read(item)); });
    };
    const auto preferences = [&](Value& value) {
        Preferences& settings = snapshot.settings;
        // The mask covers the bits 1 to 16, so those five preferences are required. The default
        // zone has bit 32, outside the mask, and may be missing.
        JsonStreamFields::members(value, "settings", 0b11111u, [&](std::string_view key, Value& member,
                                                                    unsigned seen) -> unsigned {
            const auto take = [&](unsigned bit, auto&& read) -> unsigned {
                if (seen & bit)
                    return 0;
                read();
                return bit;
            };
            if (key == "pricingMode")
                return take(1u, [&] { settings.pricingMode = JsonStreamFields::text(member, "pricingMode"); });
            if (key == "roundingMode")
                return take(2u, [&] { settings.roundingMode = JsonStreamFields::text(member, "roundingMode"); });
            if (key == "precision")
                return take(4u, [&] { settings.precision = JsonStreamFields::integer(member, "precision"); });
            if (key == "provider")
                return take(8u, [&] { settings.provider = JsonStreamFields::text(member, "provider"); });
            if (key == "appliesToShippingDefault")
                return take(16u, [&] {
                    settings.appliesToShippingDefault = JsonStreamFields::boolean(member, "appliesToShippingDefault");
                });
            if (key == "defaultZone")
                return take(32u, [&] {
                    // A null default zone leaves the field absent, the same result as leaving the
                    // key out.
                    if (!member.isNull())
                        settings.defaultZone = ZeltoTaxAdminReference::read(member);
                });
            return 0;
        });
    };
    // All five sections are required: 1 + 2 + 4 + 8 + 16 is 31, or 0b11111. They may come in any
    // order, since each is known by its key and its bit.
    JsonStreamFields::members(reader.root(), "tax configuration", 0b11111u, [&](std::string_view key, Value& value,
                                                                                 unsigned seen) -> unsigned {
        const auto take = [&](unsigned bit, auto&& read) -> unsigned {
            if (seen & bit)
                return 0;
            read();
            return bit;
        };
        if (key == "settings")
            return take(1u, [&] { preferences(value); });
        if (key == "categories")
            return take(2u, [&] { list(value, "categories", snapshot.categories); });
        if (key == "zones")
            return take(4u, [&] { list(value, "zones", snapshot.zones); });
        if (key == "rates")
            return take(8u, [&] { list(value, "rates", snapshot.rates); });
        if (key == "rules")
            return take(16u, [&] { list(value, "rules", snapshot.rules); });
        return 0;
    });
    reader.finish();
    return snapshot;
}

const std::vector<ZeltoTaxAdminRow>& ZeltoTaxAdminSnapshot::rows(ZeltoTaxAdminResource resource) const
{
    // Static, so that the reference returned for the settings stays valid after the call.
    static const std::vector<ZeltoTaxAdminRow> none;
    switch (resource) {
    case ZeltoTaxAdminResource::settings:
        return none;
    case ZeltoTaxAdminResource::categories:
        return categories;
    case ZeltoTaxAdminResource::zones:
        return zones;
    case ZeltoTaxAdminResource::rates:
        return rates;
    case ZeltoTaxAdminResource::rules:
        return rules;
    }
    // Reached only for a value outside the enum, as each case above returns.
    return none;
}

// The pointer leads into the snapshot's own list, so it must not be kept past a change to that
// list or the end of the snapshot.
const ZeltoTaxAdminRow* ZeltoTaxAdminSnapshot::row(ZeltoTaxAdminResource resource, const QString& documentId) const
{
    if (resource == ZeltoTaxAdminResource::settings)
        return nullptr;
    const std::vector<ZeltoTaxAdminRow>& list = rows(resource);
    if (!m_positions.lists) {
        auto lists = std::make_shared<std::array<std::unordered_map<QString, size_t>, 4>>();
        const std::vector<ZeltoTaxAdminRow>* all[] = {&categories, &zones, &rates, &rules};
        // try_emplace keeps the first position of a repeated identifier: A, B, A gives A at 0 and
        // B at 1. This agrees with the scan below, which also stops at the first match.
        for (size_t l = 0; l < 4; ++l)
            for (size_t i = 0; i < all[l]->size(); ++i)
                (*lists)[l].try_emplace((*all[l])[i].documentId, i);
        // Stored only once it is complete, so an exception while filling it leaves no partial
        // index behind.
        m_positions.lists = std::move(lists);
    }
    // The settings have no list, so the slots start one lower than the enum: categories, value 1,
    // use slot 0 and rules, value 4, use slot 3. The array of lists above must keep this order.
    const auto& positions = (*m_positions.lists)[size_t(resource) - 1];
    // The size is checked before the row is touched: a list cut from five rows to two still has
    // positions up to 4 in the index.
    if (const auto found = positions.find(documentId);
        found != positions.end() && found->second < list.size() && list[found->second].documentId == documentId)
        return &list[found->second];
    // The index is not rebuilt after a miss, so looking up an identifier that is not there walks
    // the whole list each time.
    for (const ZeltoTaxAdminRow& candidate : list)
        if (candidate.documentId == documentId)
            return &candidate;
    return nullptr;
}

void ZeltoTaxAdminSnapshot::validate() const
{
    const ZeltoTaxAdminFailure broken(QStringLiteral("No se pudo verificar la configuración fiscal."));
    if (!ZeltoTaxAdminWire::offers(ZeltoTaxAdminWire::pricingModes, settings.pricingMode) ||
        !ZeltoTaxAdminWire::offers(ZeltoTaxAdminWire::roundingModes, settings.roundingMode) ||
        settings.precision < 0 || settings.precision > 6)
        throw broken;
    for (const auto* list : {&categories, &zones, &rates, &rules}) {
        // A new set for each list: a zone and a rate may share an identifier, two zones may not.
        QSet<QString> seen;
        for (const ZeltoTaxAdminRow& row : *list) {
            if (!ZeltoTaxAdminWire::validID(row.documentId) || seen.contains(row.documentId))
                throw broken;
            seen.insert(row.documentId);
        }
    }
}
