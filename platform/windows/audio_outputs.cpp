// Audio outputs from the registry's list of render endpoints, read only.

#include "platform/audio_outputs.h"

#include "platform/output_label.h"
#include "platform/windows/registry.h"
#include "platform/windows/render_endpoints.h"

namespace platform {
namespace win {
namespace {

// DEVICE_STATE_ACTIVE; disabled, unplugged and absent endpoints lack it.
constexpr std::uint32_t DEVICE_STATE_ACTIVE = 0x1;
// PKEY_Device_DeviceDesc, the endpoint's own name ("Speakers").
constexpr const wchar_t* DESCRIPTION = L"{a45c254e-df1c-4efd-8020-67d146a850e0},2";
// The name of the audio device the endpoint belongs to ("Realtek(R) Audio").
constexpr const wchar_t* INTERFACE_NAME = L"{b3f8fa53-0004-438e-9003-51a46e139bfc},6";

std::string text_of(const std::map<std::wstring, RegistryValue>& properties, const wchar_t* name) {
    const auto found = properties.find(name);
    return found == properties.end() ? std::string{} : value_text(found->second);
}

} // namespace

std::vector<std::string> render_endpoint_labels(HKEY root, const std::wstring& path) {
    std::vector<std::string> labels;
    const auto list = RegistryKey::open(root, path);
    const auto count = list ? list->subkey_count() : std::nullopt;
    if (!count) {
        return labels;
    }
    for (DWORD index = 0; index < *count; ++index) {
        const auto name = list->subkey_name(index);
        const auto endpoint = name ? RegistryKey::open(list->handle(), *name) : std::nullopt;
        const auto state = endpoint ? endpoint->dword_value(L"DeviceState") : std::nullopt;
        if (!state) {
            return labels;
        }
        if ((*state & DEVICE_STATE_ACTIVE) == 0) {
            continue;
        }
        const auto properties_key = RegistryKey::open(endpoint->handle(), L"Properties");
        const auto properties = properties_key ? properties_key->values() : std::nullopt;
        if (!properties) {
            return labels;
        }
        append_distinct_label(labels, output_label(text_of(*properties, DESCRIPTION),
                                                   text_of(*properties, INTERFACE_NAME)));
    }
    return labels;
}

} // namespace win

std::vector<std::string> audio_output_labels() {
    return win::render_endpoint_labels(HKEY_LOCAL_MACHINE, win::RENDER_ENDPOINTS);
}

AudioOutputListing audio_output_listing() {
    return {true, audio_output_labels()};
}

std::string resolve_output_device(const std::string& label) {
    // The WASAPI driver finds its device by the endpoint's friendly name, which is this
    // label's form ("Speakers (Realtek(R) Audio)"): the label is the device name.
    return label;
}

} // namespace platform
