/*
 * Streams a planned SoundFont to disk and recognises a file already written from an equal plan.
 * write_soundfont builds the INFO and preset chunks first, because their sizes count towards the
 * RIFF size at the very start; it then writes head, samples and presets in that order to a
 * temporary file and renames it. Samples pass through one reused buffer instead of being held in
 * memory together. is_current compares the file's size, then two INFO texts, and never looks at
 * the sample points.
 */
#include "soundfont_file.h"

#include "base/errno_error.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sample_synthesis.h"
#include "soundfont_chunks.h"

namespace soundfont {

namespace {

namespace fs = std::filesystem;

// Sample data is synthesised into and written from this much memory at a time.
constexpr std::size_t WRITE_BUFFER_POINTS = 4 * 1024 * 1024;

// Bytes of the headers that precede the sample points: "RIFF" size "sfbk", the INFO list,
// then "LIST" size "sdta" "smpl" size.
constexpr std::uint64_t SDTA_HEADER_BYTES = 8 + 4 + 8;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    base::throw_errno("cannot " + what + " " + path.string(), error);
}

// Borrows the file and the path, so both must outlive the writer. Destruction does not flush:
// points still buffered are lost unless flush is called last.
class SampleWriter {
public:
    SampleWriter(std::FILE* file, const fs::path& path) : file_(file), path_(path) {
        buffer_.reserve(WRITE_BUFFER_POINTS);
    }

    // Room for `points` more points at the end of the buffer, flushing first if needed.
    std::span<std::int16_t> reserve(std::size_t points) {
        if (buffer_.size() + points > buffer_.capacity()) {
            flush();
        }
        // The buffer is empty here, since a request above the capacity also triggers the flush
        // above. A sample larger than the buffer enlarges it for the rest of the run.
        if (points > buffer_.capacity()) {
            buffer_.reserve(points);
        }
        // The span points into the buffer, so it must be filled before the next call, which may
        // flush or reallocate.
        const std::size_t used = buffer_.size();
        buffer_.resize(used + points);
        return std::span<std::int16_t>(buffer_).subspan(used, points);
    }

    void flush() {
        if (buffer_.empty()) {
            return;
        }
        if constexpr (std::endian::native == std::endian::big) {
            for (std::int16_t& point : buffer_) {
                const auto bits = static_cast<std::uint16_t>(point);
                point = static_cast<std::int16_t>((bits >> 8) | (bits << 8));
            }
        }
        if (std::fwrite(buffer_.data(), sizeof(std::int16_t), buffer_.size(), file_) !=
            buffer_.size()) {
            fail("write", path_, errno);
        }
        buffer_.clear();
    }

private:
    std::FILE* file_;
    const fs::path& path_;
    std::vector<std::int16_t> buffer_;
};

void write_bytes(std::FILE* file, const fs::path& path, const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        fail("write", path, errno);
    }
}

Bytes file_head(const SoundFontPlan& plan, std::uint64_t file_size, const Bytes& info) {
    const std::uint64_t sample_bytes = plan.sample_points() * 2;
    Bytes head;
    head.tag("RIFF");
    head.u32(static_cast<std::uint32_t>(file_size - 8));
    head.tag("sfbk");
    head.append(info);
    head.tag("LIST");
    // 4 for the "sdta" type and 8 for the smpl header. With a 1 MiB plan sample_bytes is 524288 *
    // 2 = 1048576, so this size is 1048588.
    head.u32(static_cast<std::uint32_t>(4 + 8 + sample_bytes));
    head.tag("sdta");
    head.tag("smpl");
    head.u32(static_cast<std::uint32_t>(sample_bytes));
    return head;
}

// Points go out in plan order without seeking, so the slots must be sorted by start, each one's
// length plus padding reaching exactly to the next.
void write_samples(const SoundFontPlan& plan, std::FILE* file, const fs::path& path) {
    SampleWriter writer(file, path);
    for (const SampleSlot& slot : plan.samples) {
        synthesize_sample(slot, writer.reserve(slot.length));
        const std::span<std::int16_t> zeros = writer.reserve(slot.padding);
        std::fill(zeros.begin(), zeros.end(), std::int16_t{0});
    }
    writer.flush();
}

std::uint32_t read_u32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

// The text of an INFO sub-chunk, up to its first zero byte.
std::string info_field(const std::string& info, const char* code) {
    std::size_t at = 4; // after the list type "INFO"
    while (at + 8 <= info.size()) {
        const std::uint32_t size = read_u32(info.data() + at + 4);
        if (info.compare(at, 4, code) == 0) {
            // substr cuts off a size that runs past the end of the list. Without a zero byte, find
            // returns npos and the whole body is kept.
            const std::string body = info.substr(at + 8, size);
            return body.substr(0, body.find('\0'));
        }
        // The pad byte after an odd body is not part of its size: size 5 advances 8 + 5 + 1 = 14.
        at += 8 + size + size % 2;
    }
    return {};
}

} // namespace

// Must stay the same sum as in write_soundfont, or is_current would reject finished files.
std::uint64_t file_size_of(const SoundFontPlan& plan) {
    return 12 + info_list(plan).size() + SDTA_HEADER_BYTES + plan.sample_points() * 2 +
           preset_list(plan).size();
}

void write_soundfont(const SoundFontPlan& plan, const fs::path& path) {
    const Bytes info = info_list(plan);
    const Bytes presets = preset_list(plan);
    const std::uint64_t file_size =
        12 + info.size() + SDTA_HEADER_BYTES + plan.sample_points() * 2 + presets.size();

    std::error_code error;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error) {
            throw std::runtime_error("cannot create the folder of " + path.string() + ": " +
                                     error.message());
        }
    }
    // A fixed temporary name: a run that was killed leaves at most one stale file, which
    // the next run overwrites.
    fs::path temporary = path;
    temporary += ".partial";
    try {
        File file(std::fopen(temporary.string().c_str(), "wb"));
        if (!file) {
            fail("create", temporary, errno);
        }
        write_bytes(file.get(), temporary, file_head(plan, file_size, info).str());
        write_samples(plan, file.get(), temporary);
        write_bytes(file.get(), temporary, presets.str());
        // release comes first so the deleter cannot close the file twice. Closing by hand also
        // catches write errors that surface only when buffered bytes are flushed, before the
        // rename replaces the target.
        if (std::fclose(file.release()) != 0) {
            fail("write", temporary, errno);
        }
        fs::rename(temporary, path, error);
        if (error) {
            throw std::runtime_error("cannot replace " + path.string() + ": " + error.message());
        }
    } catch (...) {
        // Unwinding has already closed the file. The removal's own error is ignored, so the first
        // failure is the one rethrown.
        fs::remove(temporary, error);
        throw;
    }
}

bool is_current(const fs::path& path, const SoundFontPlan& plan) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size != file_size_of(plan)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    char head[20];
    if (!in.read(head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0 || std::memcmp(head + 12, "LIST", 4) != 0) {
        return false;
    }
    const std::uint32_t info_size = read_u32(head + 16);
    // Bounds the allocation below when a foreign file claims a huge list.
    if (info_size > 4096) {
        return false;
    }
    std::string info(info_size, '\0');
    if (!in.read(info.data(), info_size) || info.compare(0, 4, "INFO") != 0) {
        return false;
    }
    return info_field(info, "ISFT") == GENERATOR_TAG &&
           info_field(info, "ICMT") == info_comment(plan.size_mib);
}

} // namespace soundfont
