#pragma once
// Little-endian byte building for RIFF chunks.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace soundfont {

class Bytes {
public:
    void u8(std::uint8_t value) { data_.push_back(static_cast<char>(value)); }
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    // Four-character code.
    void tag(std::string_view code) { data_.append(code.substr(0, 4)); }
    // A fixed-width name field: the text, cut to `width`, then zero bytes.
    void name(std::string_view text, std::size_t width) {
        const std::size_t used = std::min(text.size(), width);
        data_.append(text.substr(0, used));
        data_.append(width - used, '\0');
    }
    // A whole chunk: code, size, body, and the pad byte RIFF wants after odd bodies.
    void chunk(std::string_view code, const Bytes& body) {
        tag(code);
        u32(static_cast<std::uint32_t>(body.size()));
        data_ += body.data_;
        if (body.size() % 2 != 0) {
            u8(0);
        }
    }
    void append(const Bytes& other) { data_ += other.data_; }

    std::size_t size() const { return data_.size(); }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

// A LIST chunk of the given type holding `body` (sub-chunks already laid out).
inline Bytes list_chunk(std::string_view type, const Bytes& body) {
    Bytes list;
    list.tag(type);
    list.append(body);
    Bytes out;
    out.chunk("LIST", list);
    return out;
}

} // namespace soundfont
