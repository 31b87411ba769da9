#pragma once
// Read-only access to the Windows registry. Every failure is an absent result: the callers
// (processor name, output discovery) treat an unreadable entry as a missing one.

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::win {

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<unsigned char> data;
};

// The data as text: strings up to their first NUL, REG_DWORD and REG_QWORD in decimal,
// any other type empty.
std::string value_text(const RegistryValue& value);

class RegistryKey {
public:
    // `path` below `parent`, opened for reading; absent when it cannot be opened.
    static std::optional<RegistryKey> open(HKEY parent, const std::wstring& path);

    std::optional<RegistryValue> value(const wchar_t* name) const;
    // A REG_SZ or REG_EXPAND_SZ value (not expanded); absent for any other type.
    std::optional<std::wstring> string_value(const wchar_t* name) const;
    // A REG_DWORD value; absent for any other type.
    std::optional<std::uint32_t> dword_value(const wchar_t* name) const;

    std::optional<DWORD> subkey_count() const;
    std::optional<std::wstring> subkey_name(DWORD index) const;
    // Every value of the key, by name; absent when any of them cannot be read.
    std::optional<std::map<std::wstring, RegistryValue>> values() const;

    HKEY handle() const { return key_.get(); }

private:
    struct Close {
        void operator()(HKEY key) const { RegCloseKey(key); }
    };
    explicit RegistryKey(HKEY key) : key_(key) {}
    std::unique_ptr<std::remove_pointer_t<HKEY>, Close> key_;
};

} // namespace platform::win
