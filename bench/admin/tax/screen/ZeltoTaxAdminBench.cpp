/*
 * Times three jobs over one large generated tax configuration: a full reload with its worked
 * examples, the search for rows that match a rule request, and a plain simdjson walk as the
 * baseline. largeConfiguration() builds the JSON text once, and reply() hands the same bytes to
 * all three. The reload and the walk also report bytes per second, so their throughput can be
 * compared directly. Generated ids link rules to categories, zones and rates, so the counts and
 * formulas in the builder must change together.
 */
#include <benchmark/benchmark.h>

#include "BaselineWalk.h"
#include "admin/tax/ZeltoTaxAdminExample.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"
#include "admin/tax/ZeltoTaxAdminWire.h"
#include "admin/tax/screen/ZeltoTaxAdminSettingsModel.h"

namespace {

// A large company: 2,000 treatments, 100 zones, 2,000 taxes and 5,000
// rules, every treatment with two or three rules in the default zone.
QByteArray largeConfiguration()
{
    JsonValue root = JsonValue::emptyObject();
    root.append("settings", parseJson(R"({"pricingMode":"taxExclusive","roundingMode":"perLine","precision":2,
        "provider":"internal","defaultZone":{"documentId":"zone-0","code":"Z0","name":"Zona 0"},
        "appliesToShippingDefault":true})"));
    // Makes the short form in which one row refers to another. The code is also used as the name,
    // so a reference does not carry the full name of the row it points to.
    const auto ref = [](const QString& id, const QString& code) {
        JsonValue value = JsonValue::emptyObject();
        value.append("documentId", JsonValue(id));
        value.append("code", JsonValue(code));
        value.append("name", JsonValue(code));
        return value;
    };
    JsonValue categories = JsonValue::emptyArray(), zones = JsonValue::emptyArray(), rates = JsonValue::emptyArray(),
              rules = JsonValue::emptyArray();
    for (int i = 0; i < 2000; ++i) {
        JsonValue row = JsonValue::emptyObject();
        row.append("documentId", JsonValue(QStringLiteral("cat-%1").arg(i)));
        row.append("code", JsonValue(QStringLiteral("t%1").arg(i)));
        row.append("name", JsonValue(QStringLiteral("Tratamiento %1").arg(i)));
        row.append("description", JsonValue(QStringLiteral("Descripción del tratamiento %1").arg(i)));
        categories.push(row);
    }
    for (int i = 0; i < 100; ++i) {
        JsonValue row = JsonValue::emptyObject();
        row.append("documentId", JsonValue(QStringLiteral("zone-%1").arg(i)));
        row.append("code", JsonValue(QStringLiteral("Z%1").arg(i)));
        row.append("name", JsonValue(QStringLiteral("Zona %1").arg(i)));
        row.append("countries", parseJson(R"(["MX"])"));
        row.append("subdivisions", parseJson(R"(["MX-NLE","MX-CMX"])"));
        zones.push(row);
    }
    for (int i = 0; i < 2000; ++i) {
        JsonValue row = JsonValue::emptyObject();
        row.append("documentId", JsonValue(QStringLiteral("rate-%1").arg(i)));
        row.append("code", JsonValue(QStringLiteral("R%1").arg(i)));
        row.append("name", JsonValue(QStringLiteral("Impuesto %1").arg(i)));
        // Even rates are 8 % and odd ones 16 %. Independently of that, every fifth is inclusive,
        // so both percentages occur with and without the flag: rate-0 is 8 % inclusive, rate-5 is
        // 16 % inclusive.
        row.append("percentage", JsonValue::number(i % 2 ? "0.16" : "0.08"));
        row.append("type", JsonValue("vat"));
        row.append("inclusive", JsonValue(i % 5 == 0));
        row.append("appliesToShipping", JsonValue(true));
        JsonValue list = JsonValue::emptyArray();
        list.push(ref(QStringLiteral("zone-0"), QStringLiteral("Z0")));
        row.append("zones", list);
        // Earlier than the moment BM_Reload calculates for, so every rate has already started by
        // then.
        row.append("validFrom", JsonValue("2025-01-01T06:00:00.000Z"));
        rates.push(row);
    }
    for (int i = 0; i < 5000; ++i) {
        // Rules go round the treatments: i / 2000 is the round, 0 to 2. The third round stops at
        // rule 4999, so treatments 0 to 999 get three rules and the others two.
        const int treatment = i % 2000;
        // Each round moves seven taxes on, so a treatment never gets the same tax twice. Rule 4500
        // is treatment 500 in round 2 and takes tax 514; rule 3995 is treatment 1995 in round 1
        // and wraps to tax 2. Seven is odd, so successive rounds alternate between 8 % and 16 %.
        const int tax = (treatment + (i / 2000) * 7) % 2000;
        JsonValue row = JsonValue::emptyObject();
        row.append("documentId", JsonValue(QStringLiteral("rule-%1").arg(i)));
        // One rule in fifty goes to zone-1. As 2000 is a multiple of 50, all rules of a treatment
        // land in the same zone: treatments 49, 99, 149 and so on have theirs in zone-1.
        row.append("zone", ref(QStringLiteral("zone-%1").arg(i % 50 == 49 ? 1 : 0), QStringLiteral("Z0")));
        row.append("productCategory", ref(QStringLiteral("cat-%1").arg(treatment), QStringLiteral("t%1").arg(treatment)));
        row.append("rate", ref(QStringLiteral("rate-%1").arg(tax), QStringLiteral("R%1").arg(tax)));
        row.append("customerType", JsonValue("any"));
        // The round serves as priority, so the rules of one treatment have distinct priorities,
        // and those after the first round are compound.
        row.append("priority", JsonValue(i / 2000));
        row.append("active", JsonValue(true));
        row.append("compound", JsonValue(i >= 2000));
        row.append("appliesToShipping", JsonValue(true));
        rules.push(row);
    }
    root.append("categories", categories);
    root.append("zones", zones);
    root.append("rates", rates);
    root.append("rules", rules);
    return writeJsonBytes(root);
}

const QByteArray& reply()
{
    static const QByteArray bytes = largeConfiguration();
    return bytes;
}

// What the pane does with a read: decode, validate, and the worked example
// of every treatment, computed once per snapshot.
void BM_Reload(benchmark::State& state)
{
    // A fixed moment, so the rates in force do not depend on the day of the run. The result is
    // dereferenced without a check, so the literal has to parse.
    const QDateTime now = *ZeltoTaxAdminWire::date(QStringLiteral("2026-06-01T12:00:00Z"));
    size_t worked = 0;
    for (auto _ : state) {
        const ZeltoTaxAdminSnapshot snapshot = ZeltoTaxAdminSnapshot::decode(reply());
        snapshot.validate();
        // Built once per snapshot and passed to every calculation below; its cost is part of the
        // measured reload.
        const ZeltoTaxAdminExample::RuleIndex index(snapshot);
        for (const ZeltoTaxAdminRow& treatment : snapshot.categories) {
            try {
                worked += size_t(ZeltoTaxAdminExample::calculate(snapshot, treatment.documentId, now, index).totalCents);
            } catch (const std::exception&) {
                // A treatment whose example cannot be calculated counts as one and the loop goes
                // on, so a single failure does not end the run.
                ++worked;
            }
        }
        benchmark::DoNotOptimize(worked);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply().size());
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

// Verifying a new rule: the content of every rule of the large company
// compared with the request, none of them known before it.
void BM_MatchingRows(benchmark::State& state)
{
    const ZeltoTaxAdminSnapshot snapshot = ZeltoTaxAdminSnapshot::decode(reply());
    ZeltoTaxAdminIntent intent;
    intent.resource = QStringLiteral("rules");
    intent.method = QStringLiteral("POST");
    // The request is made from a rule already in the snapshot, so the search compares against
    // content that is really there. Decoding and drafting stay outside the loop and are not timed.
    intent.body = ZeltoTaxAdminDraft(snapshot.rules.back(), snapshot.settings).payload(ZeltoTaxAdminResource::rules, snapshot);
    size_t found = 0;
    for (auto _ : state) {
        found += ZeltoTaxAdminSettingsModel::matchingRows(intent, ZeltoTaxAdminResource::rules, snapshot).size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MatchingRows)->Unit(benchmark::kMillisecond);

void BM_BaselineWalk(benchmark::State& state)
{
    // Parser and padded copy are made once, so the loop times only the walk and not the allocation
    // or the copying.
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(reply().constData(), size_t(reply().size()));
    for (auto _ : state) {
        size_t touched = 0;
        // An on-demand document is read forwards once, so each pass has to start a new one over
        // the same buffer.
        auto document = parser.iterate(padded);
        baselineWalk(document.get_value().value(), touched);
        benchmark::DoNotOptimize(touched);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply().size());
}
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
