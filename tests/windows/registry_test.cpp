// Output discovery and the processor name through the registry. The endpoint lists are
// built below a key of the test's own in HKEY_CURRENT_USER and removed afterwards.

#include "platform/system_facts.h"
#include "platform/windows/registry.h"
#include "platform/windows/render_endpoints.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Builds small endpoint lists in the registry and checks which labels the discovery code reads
// back from them. The fixture derives a key path from the process id, add() fills it through set()
// and set_text(), labels() runs the real reader over it, and TearDown() deletes it. Order matters,
// because the reader stops at the first endpoint it cannot read and keeps what it had. The last
// two tests need no such list: one reads the machine's own processor name, the other converts raw
// value bytes in memory.
const wchar_t* const DESCRIPTION = L"{a45c254e-df1c-4efd-8020-67d146a850e0},2";
const wchar_t* const INTERFACE_NAME = L"{b3f8fa53-0004-438e-9003-51a46e139bfc},6";

// Filled by position, so the order of the members matters. An absent optional writes no value at
// all, while an empty string writes a value holding only its terminator.
struct Endpoint {
    std::optional<DWORD> state; // absent: no "DeviceState" value
    std::optional<std::wstring> description;
    std::optional<std::wstring> interface_name;
    bool properties = true; // false: no "Properties" subkey
};

class RenderEndpoints : public testing::Test {
protected:
    const std::wstring list =
        L"Software\\VeltricTest\\" + std::to_wstring(GetCurrentProcessId()) + L"\\Render";

    // Deletes the level above Render, so the process's whole subtree goes, and keys of other test
    // processes under VeltricTest stay.
    void TearDown() override {
        RegDeleteTreeW(
            HKEY_CURRENT_USER,
            (L"Software\\VeltricTest\\" + std::to_wstring(GetCurrentProcessId())).c_str());
    }

    // The size is in bytes. A missing key is created on the way, which add() relies on for
    // Properties. A failed assertion leaves only this helper, not the calling test.
    void set(const std::wstring& key, const wchar_t* name, DWORD type, const void* data,
             std::size_t size) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, type, data,
                                  static_cast<DWORD>(size)),
                  ERROR_SUCCESS);
    }
    void set_text(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
        set(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

    // Endpoint keys are named so that the registry's (alphabetical) order is the list's.
    void add(const std::vector<Endpoint>& endpoints) {
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            const Endpoint& e = endpoints[i];
            // Starting at 10 keeps the numbers two digits wide for up to 90 endpoints; an eleventh
            // counted from 0 would be "10" and sort before "2".
            const std::wstring key =
                list + L"\\{0.0.0.00000000}.{endpoint-" + std::to_wstring(10 + i) + L"}";
            // Created explicitly so that an endpoint with neither a state nor properties still
            // exists in the list.
            HKEY created = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                      nullptr, &created, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(created);
            if (e.state) {
                set(key, L"DeviceState", REG_DWORD, &*e.state, sizeof(DWORD));
            }
            if (!e.properties) {
                continue;
            }
            const std::wstring properties = key + L"\\Properties";
            // Properties hold more than the two that make the label, numbers among them.
            const DWORD form_factor = 1;
            set(properties, L"{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},0", REG_DWORD, &form_factor,
                sizeof form_factor);
            if (e.description) {
                set_text(properties, DESCRIPTION, *e.description);
            }
            if (e.interface_name) {
                set_text(properties, INTERFACE_NAME, *e.interface_name);
            }
        }
    }

    std::vector<std::string> labels() const {
        return platform::win::render_endpoint_labels(HKEY_CURRENT_USER, list);
    }
};

using Labels = std::vector<std::string>;

TEST_F(RenderEndpoints, ListsActiveEndpointsUntilOneWithoutAState) {
    add({
        {1, L"Speakers", L"Realtek(R) Audio"},
        {4, L"Headphones", L"Realtek(R) Audio"}, // not present
        {1, L"  Kopfh\u00f6rer (USB) ", L"USB Codec"},
        {8, L"Line Out", L"Realtek(R) Audio"},    // unplugged
        {2, L"Digital Out", L"Realtek(R) Audio"}, // disabled
        {1, L"Speakers", L"Realtek(R) Audio"},    // same label again
        {1, std::nullopt, L"HDMI"},
        {1, L" ", L""},
        {std::nullopt, L"No State", L"X"},
        {1, L"After The Stop", L"Realtek(R) Audio"},
    });
    // Blank and repeated labels are dropped, and a description that already has parentheses stands
    // without its interface name.
    EXPECT_EQ(labels(), (Labels{"Speakers (Realtek(R) Audio)", "Kopfh\u00f6rer (USB)", " (HDMI)"}));
}

TEST_F(RenderEndpoints, ARegistryFailureKeepsTheLabelsFoundBeforeIt) {
    EXPECT_EQ(labels(), Labels{}) << "missing list";

    add({
        {1, L"Speakers", L"Realtek(R) Audio"},
        {1, L"No Properties", L"X", false},
        {1, L"After The Stop", L"X"},
    });
    // The second endpoint is active but has no Properties subkey, so the third is never reached.
    EXPECT_EQ(labels(), Labels{"Speakers (Realtek(R) Audio)"});
}

TEST_F(RenderEndpoints, AStateThatIsNoNumberStopsTheList) {
    add({{1, L"Speakers", L"A"}, {1, L"Monitor", L"B"}});
    const std::wstring second = list + L"\\{0.0.0.00000000}.{endpoint-11}";
    // Replaces the numeric state of the second endpoint, numbered 11 because add() counts from 10,
    // with text.
    set_text(second, L"DeviceState", L"1");
    EXPECT_EQ(labels(), Labels{"Speakers (A)"});
}

TEST(RegistryProcessorName, IsReadFromTheFirstProcessorsKey) {
    // Windows and wine both describe processor 0 there.
    const auto name = platform::registry_processor_name();
    ASSERT_TRUE(name.has_value());
    EXPECT_NE(name->find_first_not_of(' '), std::string::npos) << '"' << *name << '"';
}

TEST(RegistryValueText, TurnsStringsAndNumbersIntoText) {
    // Without the terminator, "Speakers" gives 16 bytes instead of 18, as registry strings need
    // not be stored terminated.
    const auto bytes = [](const std::wstring& text, bool terminated) {
        const auto* data = reinterpret_cast<const unsigned char*>(text.c_str());
        return std::vector<unsigned char>(data, data + (text.size() + (terminated ? 1 : 0)) *
                                                           sizeof(wchar_t));
    };
    using platform::win::RegistryValue;
    using platform::win::value_text;
    EXPECT_EQ(value_text({REG_SZ, bytes(L" Speakers ", true)}), " Speakers ");
    EXPECT_EQ(value_text({REG_SZ, bytes(L"Speakers", false)}), "Speakers");
    EXPECT_EQ(value_text({REG_EXPAND_SZ, bytes(L"%x%", true)}), "%x%");
    // Little-endian: 7 + 1 * 256 = 263.
    EXPECT_EQ(value_text({REG_DWORD, {7, 1, 0, 0}}), "263");
    EXPECT_EQ(value_text({REG_BINARY, {1, 2}}), "");
    EXPECT_EQ(value_text({REG_DWORD, {7}}), "") << "truncated number";
}

} // namespace
