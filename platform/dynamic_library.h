#pragma once
// A shared library opened at run time by its full path. The synthesizer library is loaded
// this way so that the program starts (and can say what is wrong) even where the library is
// missing or broken.

#include <filesystem>
#include <memory>

namespace platform {

class DynamicLibrary {
public:
    // Address of an exported function as the loader hands it out; callers cast it to the
    // function type they declare for that entry point.
    using Symbol = void (*)();

    // Opens the library at `path`. Libraries it depends on are looked up in its own
    // directory (where the platform keeps a list of added directories, that directory is
    // added and never removed) and in the process's default places. Opening a library that
    // is already loaded yields a new object over the same loaded image. Throws
    // std::runtime_error carrying the platform loader's own message.
    static std::shared_ptr<DynamicLibrary> open(const std::filesystem::path& path);

    // The exported function `name`, or nullptr when the library does not export it.
    Symbol symbol(const char* name) const;

    const std::filesystem::path& path() const { return path_; }

    // The library is never unloaded: bindings made from it (and threads it started) may
    // outlive this object, so the image stays until the process ends.
    ~DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Only open() can make the key, so every object comes from a successful open.
    class Key {
        friend class DynamicLibrary;
        Key() = default;
    };
    DynamicLibrary(Key, std::filesystem::path path, void* handle)
        : path_(std::move(path)), handle_(handle) {}

private:
    std::filesystem::path path_;
    void* handle_ = nullptr; // dlopen handle / HMODULE
};

} // namespace platform
