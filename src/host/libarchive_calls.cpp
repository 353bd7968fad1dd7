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

bool bind_all(void* library, libarchive_calls& c) {
    return bind(library, "archive_read_new", c.archive_read_new) &&
           bind(library, "archive_read_free", c.archive_read_free) &&
           bind(library, "archive_read_support_filter_gzip", c.archive_read_support_filter_gzip) &&
           bind(library, "archive_read_support_filter_bzip2",
                c.archive_read_support_filter_bzip2) &&
           bind(library, "archive_read_support_filter_xz", c.archive_read_support_filter_xz) &&
           bind(library, "archive_read_support_filter_lzma", c.archive_read_support_filter_lzma) &&
           bind(library, "archive_read_support_filter_lzip", c.archive_read_support_filter_lzip) &&
           bind(library, "archive_read_support_filter_zstd", c.archive_read_support_filter_zstd) &&
           bind(library, "archive_read_support_filter_lz4", c.archive_read_support_filter_lz4) &&
           bind(library, "archive_read_support_filter_compress",
                c.archive_read_support_filter_compress) &&
           bind(library, "archive_read_support_filter_lzop", c.archive_read_support_filter_lzop) &&
           bind(library, "archive_read_support_filter_rpm", c.archive_read_support_filter_rpm) &&
           bind(library, "archive_read_support_format_tar", c.archive_read_support_format_tar) &&
           bind(library, "archive_read_support_format_cpio", c.archive_read_support_format_cpio) &&
           bind(library, "archive_read_support_format_iso9660",
                c.archive_read_support_format_iso9660) &&
           bind(library, "archive_read_support_format_rar", c.archive_read_support_format_rar) &&
           bind(library, "archive_read_support_format_rar5", c.archive_read_support_format_rar5) &&
           bind(library, "archive_read_support_format_cab", c.archive_read_support_format_cab) &&
           bind(library, "archive_read_support_format_ar", c.archive_read_support_format_ar) &&
           bind(library, "archive_read_support_format_lha", c.archive_read_support_format_lha) &&
           bind(library, "archive_read_set_read_callback", c.archive_read_set_read_callback) &&
           bind(library, "archive_read_set_skip_callback", c.archive_read_set_skip_callback) &&
           bind(library, "archive_read_set_seek_callback", c.archive_read_set_seek_callback) &&
           bind(library, "archive_read_set_callback_data", c.archive_read_set_callback_data) &&
           bind(library, "archive_read_open1", c.archive_read_open1) &&
           bind(library, "archive_read_next_header", c.archive_read_next_header) &&
           bind(library, "archive_read_data", c.archive_read_data) &&
           bind(library, "archive_read_data_skip", c.archive_read_data_skip) &&
           bind(library, "archive_set_error", c.archive_set_error) &&
           bind(library, "archive_entry_pathname", c.archive_entry_pathname) &&
           bind(library, "archive_entry_pathname_utf8", c.archive_entry_pathname_utf8) &&
           bind(library, "archive_entry_filetype", c.archive_entry_filetype) &&
           bind(library, "archive_entry_hardlink", c.archive_entry_hardlink) &&
           bind(library, "archive_entry_size_is_set", c.archive_entry_size_is_set) &&
           bind(library, "archive_entry_size", c.archive_entry_size) &&
           bind(library, "archive_entry_mtime_is_set", c.archive_entry_mtime_is_set) &&
           bind(library, "archive_entry_mtime", c.archive_entry_mtime);
}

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
