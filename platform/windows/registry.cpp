/*
 * Opens a registry key first and then answers queries through the handle that the key object owns.
 * A value is fetched as raw bytes with its type; string_value, dword_value and value_text then
 * decode those bytes. value() asks for the size again for each read, while values() measures the
 * key once and reuses those limits for all entries.
 */
#include "platform/windows/registry.h"

#include "platform/windows/wide_text.h"

#include <cstring>
#include <iterator>

namespace platform::win {
namespace {

std::wstring string_data(const std::vector<unsigned char>& data) {
    // Stored strings need not end with a NUL; some carry several.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    // The division above drops an odd last byte: 7 bytes give 3 characters, and 6 bytes are
    // copied.
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    const auto end = text.find(L'\0');
    if (end != std::wstring::npos) {
        text.resize(end);
    }
    return text;
}

bool is_string(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

std::string value_text(const RegistryValue& value) {
    if (is_string(value.type)) {
        return to_utf8(string_data(value.data));
    }
    // Longer data is accepted here and its first four bytes are used, while dword_value insists on
    // exactly four. Shorter data falls through to the empty text.
    if (value.type == REG_DWORD && value.data.size() >= sizeof(std::uint32_t)) {
        std::uint32_t number = 0;
        std::memcpy(&number, value.data.data(), sizeof number);
        return std::to_string(number);
    }
    if (value.type == REG_QWORD && value.data.size() >= sizeof(std::uint64_t)) {
        std::uint64_t number = 0;
        std::memcpy(&number, value.data.data(), sizeof number);
        return std::to_string(number);
    }
    return {};
}

std::optional<RegistryKey> RegistryKey::open(HKEY parent, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return RegistryKey(key);
}

std::optional<RegistryValue> RegistryKey::value(const wchar_t* name) const {
    RegistryValue value;
    DWORD size = 0;
    // The value may grow between asking for its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Without a data buffer the call only reports the type and the size in bytes.
        LSTATUS status = RegQueryValueExW(handle(), name, nullptr, &value.type, nullptr, &size);
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        value.data.resize(size);
        status = RegQueryValueExW(handle(), name, nullptr, &value.type,
                                  size > 0 ? value.data.data() : nullptr, &size);
        if (status == ERROR_SUCCESS) {
            // The read may return fewer bytes than the first call announced, so the unused tail is
            // cut off.
            value.data.resize(size);
            return value;
        }
        // Only a buffer that has become too small is worth another round, which asks for the size
        // anew. After four rounds the value counts as unreadable.
        if (status != ERROR_MORE_DATA) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> RegistryKey::string_value(const wchar_t* name) const {
    const auto read = value(name);
    if (!read || !is_string(read->type)) {
        return std::nullopt;
    }
    return string_data(read->data);
}

std::optional<std::uint32_t> RegistryKey::dword_value(const wchar_t* name) const {
    const auto read = value(name);
    if (!read || read->type != REG_DWORD || read->data.size() != sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    std::memcpy(&number, read->data.data(), sizeof number);
    return number;
}

std::optional<DWORD> RegistryKey::subkey_count() const {
    DWORD count = 0;
    if (RegQueryInfoKeyW(handle(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return count;
}

std::optional<std::wstring> RegistryKey::subkey_name(DWORD index) const {
    wchar_t name[256] = {}; // key names hold at most 255 characters
    // Passed in as the room including the NUL, handed back as the length without it.
    DWORD length = static_cast<DWORD>(std::size(name));
    // An index past the last subkey fails as well, so absence also marks the end of the list.
    if (RegEnumKeyExW(handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(name, length);
}

std::optional<std::map<std::wstring, RegistryValue>> RegistryKey::values() const {
    DWORD count = 0;
    DWORD longest_name = 0;
    DWORD largest_data = 0;
    if (RegQueryInfoKeyW(handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longest_name, &largest_data, nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::map<std::wstring, RegistryValue> values;
    // The reported longest name leaves out its NUL: a name of 5 characters needs room for 6.
    std::wstring name(longest_name + 1, L'\0');
    for (DWORD index = 0; index < count; ++index) {
        RegistryValue value;
        value.data.resize(largest_data);
        // The call overwrites both sizes with what it stored, so they are set again for each
        // entry. Otherwise a short name would shrink the room for the next one.
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD data_size = largest_data;
        // A value that has outgrown the measured maximum since the query fails here, and the
        // entries read so far are dropped with it.
        if (RegEnumValueW(handle(), index, name.data(), &name_length, nullptr, &value.type,
                          largest_data > 0 ? value.data.data() : nullptr,
                          &data_size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        value.data.resize(data_size);
        values[std::wstring(name.data(), name_length)] = std::move(value);
    }
    return values;
}

} // namespace platform::win
