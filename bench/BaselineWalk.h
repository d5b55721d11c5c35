#pragma once

#include <cstddef>
#include <stdexcept>

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <simdjson.h>

// The baseline of the decoding benchmarks: a document walked with simdjson
// on demand, reading every key, every string and the exact text of every
// number, and keeping nothing. Adds to `touched` what it read.
inline void baselineWalk(simdjson::ondemand::value value, size_t& touched)
{
    switch (value.type().value()) {
    case simdjson::ondemand::json_type::object:
        for (auto member : value.get_object()) {
            simdjson::ondemand::field field;
            if (std::move(member).get(field))
                throw std::runtime_error("malformed document");
            touched += field.unescaped_key().value().size();
            baselineWalk(field.value(), touched);
        }
        break;
    case simdjson::ondemand::json_type::array:
        for (auto element : value.get_array())
            baselineWalk(element.value(), touched);
        break;
    case simdjson::ondemand::json_type::number:
        touched += value.raw_json_token().size();
        break;
    case simdjson::ondemand::json_type::string:
        touched += value.get_string().value().size();
        break;
    case simdjson::ondemand::json_type::boolean:
        touched += value.get_bool().value();
        break;
    case simdjson::ondemand::json_type::null:
        touched += value.is_null().value();
        break;
    }
}

// One document ready to be walked again and again, for a measure that runs
// its baseline in the same loop.
class BaselineWalker {
public:
    explicit BaselineWalker(const QByteArray& body) : m_text(body.constData(), size_t(body.size())) {}

    size_t once()
    {
        size_t touched = 0;
        simdjson::ondemand::document document = m_parser.iterate(m_text).value();
        baselineWalk(document.get_value().value(), touched);
        return touched;
    }

private:
    simdjson::padded_string m_text;
    simdjson::ondemand::parser m_parser;
};

// The walk of one reply as a benchmark's whole loop, its bytes counted.
inline void runBaselineWalk(benchmark::State& run, const QByteArray& body)
{
    BaselineWalker walker(body);
    for (auto _ : run)
        benchmark::DoNotOptimize(walker.once());
    run.counters["bytes"] = double(body.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * body.size());
}
