// The library is opened with RTLD_LOCAL, so that its symbols and those of the
// libraries it brings stay out of the program's namespace, and RTLD_NOW, so
// that a call missing from it shows at the load and not halfway through an
// archive. It stays loaded until the process ends.
#include "host/libarchive_calls.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// The soname of the library the distribution ships (libarchive13).
constexpr const char* library_soname = "libarchive.so.13";

struct loaded_library {
    libarchive_calls calls{};
    bool loaded = false;
    std::string failure;  // the loader's reason when it was not loaded
};

// Fills slot with the address of the function named; false when the library
// has none.
template <typename Function>
bool bind(void* library, const char* name, Function& slot) {
    void* address = dlsym(library, name);
    if (address == nullptr) return false;
    slot = reinterpret_cast<Function>(address);
    return true;
}

// Each call by its name: the same in the library and in the table.
#define VEK_BIND(name) bind(library, #name, c.name)
// clang-format off
bool bind_all(void* library, libarchive_calls& c) {
    return VEK_BIND(archive_read_new) &&
           VEK_BIND(archive_read_free) &&
           VEK_BIND(archive_read_support_filter_gzip) &&
           VEK_BIND(archive_read_support_filter_bzip2) &&
           VEK_BIND(archive_read_support_filter_xz) &&
           VEK_BIND(archive_read_support_filter_lzma) &&
           VEK_BIND(archive_read_support_filter_lzip) &&
           VEK_BIND(archive_read_support_filter_zstd) &&
           VEK_BIND(archive_read_support_filter_lz4) &&
           VEK_BIND(archive_read_support_filter_compress) &&
           VEK_BIND(archive_read_support_filter_lzop) &&
           VEK_BIND(archive_read_support_filter_rpm) &&
           VEK_BIND(archive_read_support_format_tar) &&
           VEK_BIND(archive_read_support_format_cpio) &&
           VEK_BIND(archive_read_support_format_iso9660) &&
           VEK_BIND(archive_read_support_format_rar) &&
           VEK_BIND(archive_read_support_format_rar5) &&
           VEK_BIND(archive_read_support_format_cab) &&
           VEK_BIND(archive_read_support_format_ar) &&
           VEK_BIND(archive_read_support_format_lha) &&
           VEK_BIND(archive_read_set_read_callback) &&
           VEK_BIND(archive_read_set_skip_callback) &&
           VEK_BIND(archive_read_set_seek_callback) &&
           VEK_BIND(archive_read_set_callback_data) &&
           VEK_BIND(archive_read_open1) &&
           VEK_BIND(archive_read_next_header) &&
           VEK_BIND(archive_read_data) &&
           VEK_BIND(archive_read_data_skip) &&
           VEK_BIND(archive_set_error) &&
           VEK_BIND(archive_entry_pathname) &&
           VEK_BIND(archive_entry_pathname_utf8) &&
           VEK_BIND(archive_entry_filetype) &&
           VEK_BIND(archive_entry_hardlink) &&
           VEK_BIND(archive_entry_size_is_set) &&
           VEK_BIND(archive_entry_size) &&
           VEK_BIND(archive_entry_mtime_is_set) &&
           VEK_BIND(archive_entry_mtime);
}
// clang-format on
#undef VEK_BIND

// The reason dlerror gives for the last failed call, or fallback.
std::string loader_reason(const char* fallback) {
    const char* reason = dlerror();
    return reason != nullptr ? reason : fallback;
}

loaded_library load() {
    loaded_library out;
    // Tests point the loader elsewhere, at a library that does not exist.
    const char* named = std::getenv("VEK_TEST_LIBARCHIVE");
    const char* file = named != nullptr && *named != '\0' ? named : library_soname;
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        out.failure = loader_reason("cannot be opened");
        return out;
    }
    if (!bind_all(library, out.calls)) {
        out.failure = loader_reason("a function is missing");
        out.calls = libarchive_calls{};
        dlclose(library);
        return out;
    }
    out.loaded = true;
    return out;
}

// Loaded at the first call, by one thread while the others that call wait.
const loaded_library& library() {
    static const loaded_library once = load();
    return once;
}

}  // namespace

const libarchive_calls* host_libarchive() {
    const loaded_library& loaded = library();
    return loaded.loaded ? &loaded.calls : nullptr;
}

const char* host_libarchive_failure() {
    return library().failure.c_str();
}
