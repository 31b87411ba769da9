#pragma once
// Tolerant reads of record members for the display side. The wording and the visual must
// never fail on a record: a missing key, a null or a value of another type gives the
// caller's default instead of an exception.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace veltric::fields {

// The member `key` of `record`, or nullptr when `record` is no object or lacks it.
template <class J> const J* member(const J& record, const char* key) {
    if (!record.is_object()) {
        return nullptr;
    }
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

template <class J> bool has_value(const J& record, const char* key) {
    const J* value = member(record, key);
    return value != nullptr && !value->is_null();
}

// Whole numbers; a double is truncated toward zero (the worker writes integers).
template <class J> std::int64_t integer(const J& record, const char* key, std::int64_t fallback) {
    const J* value = member(record, key);
    if (value == nullptr || !value->is_number()) {
        return fallback;
    }
    if (value->is_number_float()) {
        const double d = value->template get<double>();
        return (d > -9.2e18 && d < 9.2e18) ? static_cast<std::int64_t>(d) : fallback;
    }
    if (value->is_number_unsigned()) {
        const auto u = value->template get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT64_MAX) ? fallback : static_cast<std::int64_t>(u);
    }
    return value->template get<std::int64_t>();
}

template <class J> double number(const J& record, const char* key, double fallback) {
    const J* value = member(record, key);
    return value != nullptr && value->is_number() ? value->template get<double>() : fallback;
}

template <class J> bool flag(const J& record, const char* key, bool fallback) {
    const J* value = member(record, key);
    return value != nullptr && value->is_boolean() ? value->template get<bool>() : fallback;
}

template <class J> std::string text(const J& record, const char* key, const std::string& fallback) {
    const J* value = member(record, key);
    return value != nullptr && value->is_string() ? value->template get<std::string>() : fallback;
}

} // namespace veltric::fields
