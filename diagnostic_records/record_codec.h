#pragma once
// One reading and writing rule for the member lists of every record file: tolerant reading, so
// a member missing, null or of another kind keeps its default. Internal to diagnostic_records.
//
// Overloads for a file's own types (an enum, a number with a form) go in namespace diagnostic,
// where the templates here find them by argument-dependent lookup.

#include "diagnostic_records/json_text.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace diagnostic::record_codec {

template <class T>
concept Record = requires(const T& record, const Json& json) {
    { record.to_json() } -> std::same_as<Json>;
    { T::from_json(json) } -> std::same_as<T>;
};

// Writing: every value in the JSON kind its record fixes.

inline Json encode(const std::string& value) {
    return value;
}
inline Json encode(bool value) {
    return value;
}
inline Json encode(int value) {
    return value;
}
inline Json encode(std::int64_t value) {
    return value;
}
inline Json encode(std::uint64_t value) {
    return value;
}
inline Json encode(std::uint32_t value) {
    return value;
}
inline Json encode(double value) {
    return value;
}
template <Record T> Json encode(const T& record) {
    return record.to_json();
}
template <class T> Json encode(const std::optional<T>& value) {
    return value ? encode(*value) : Json(nullptr);
}
template <class T> Json encode(const std::vector<T>& values) {
    Json array = Json::array();
    for (const T& value : values) {
        array.push_back(encode(value));
    }
    return array;
}

// Reading: true when `json` held a usable value, which then replaces `value`. Whole numbers
// accept a double, truncated toward zero (the worker writes integers); a number out of the
// target's range counts as unusable.

inline bool whole_number(const Json& json, std::int64_t& out) {
    if (json.is_number_unsigned()) {
        const auto u = json.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (json.is_number_integer()) {
        out = json.get<std::int64_t>();
        return true;
    }
    if (json.is_number_float()) {
        const double d = json.get<double>();
        if (!(d > -9.2e18 && d < 9.2e18)) {
            return false;
        }
        out = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

inline bool decode(const Json& json, std::string& value) {
    if (!json.is_string()) {
        return false;
    }
    value = json.get<std::string>();
    return true;
}
inline bool decode(const Json& json, bool& value) {
    if (!json.is_boolean()) {
        return false;
    }
    value = json.get<bool>();
    return true;
}
template <std::integral T> bool decode(const Json& json, T& value) {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (json.is_number_unsigned()) {
            value = json.get<std::uint64_t>();
            return true;
        }
    }
    std::int64_t whole = 0;
    if (!whole_number(json, whole) || !std::in_range<T>(whole)) {
        return false;
    }
    value = static_cast<T>(whole);
    return true;
}
inline bool decode(const Json& json, double& value) {
    if (!json.is_number()) {
        return false;
    }
    value = json.get<double>();
    return true;
}
// Any value but null is a record; one that is no object gives every member its fallback.
template <Record T> bool decode(const Json& json, T& value) {
    value = T::from_json(json);
    return true;
}
template <class T> bool decode(const Json& json, std::optional<T>& value) {
    T decoded{};
    if (json.is_null() || !decode(json, decoded)) {
        return false;
    }
    value = std::move(decoded);
    return true;
}
// A list keeps the elements it can read. Texts keep their count in any case: a value that is
// no text stands as its JSON text, so a list of errors is never read as empty.
template <class T> bool decode(const Json& json, std::vector<T>& values) {
    if (!json.is_array()) {
        return false;
    }
    values.clear();
    for (const Json& element : json) {
        T value{};
        if (decode(element, value)) {
            values.push_back(std::move(value));
        } else if constexpr (std::is_same_v<T, std::string>) {
            values.push_back(to_log_json(element));
        }
    }
    return true;
}

class Writer {
public:
    template <class T> void operator()(const char* key, const T& value) {
        json[key] = encode(value);
    }
    // A member that the record holds only in some cases, written only then.
    template <class T> void optional_member(const char* key, const std::optional<T>& value) {
        if (value) {
            json[key] = encode(*value);
        }
    }

    Json json = Json::object();
};

class Reader {
public:
    explicit Reader(const Json& json) : json_(json) {}

    template <class T> void operator()(const char* key, T& value) {
        if (!json_.is_object()) {
            return;
        }
        if (const auto it = json_.find(key); it != json_.end()) {
            decode(*it, value);
        }
    }
    template <class T> void optional_member(const char* key, std::optional<T>& value) {
        (*this)(key, value);
    }
    // A member that may be there as null: being there is kept apart from its value.
    template <class T>
    void optional_member(const char* key, std::optional<std::optional<T>>& value) {
        if (!json_.is_object()) {
            return;
        }
        if (const auto it = json_.find(key); it != json_.end()) {
            std::optional<T> inner;
            decode(*it, inner);
            value = std::move(inner);
        }
    }

private:
    const Json& json_;
};

// A record's member list names each member once, for both directions: an overload
//   template <record_codec::Of<T> R, class V> static void members(R& r, V& v)
// in namespace diagnostic (static, so that a combined compile of several record files holds
// no second definition), found by argument-dependent lookup. A record's pair is then
//   Json T::to_json() const { return record_codec::write(*this); }
//   T T::from_json(const Json& json) { return record_codec::read<T>(json); }

// R is the record type T, const (for writing) or not (for reading).
template <class R, class T>
concept Of = std::same_as<std::remove_const_t<R>, T>;

template <class T> Json write(const T& record) {
    Writer writer;
    members(record, writer);
    return std::move(writer.json);
}

template <class T> T read(const Json& json) {
    T record;
    Reader reader(json);
    members(record, reader);
    return record;
}

} // namespace diagnostic::record_codec
