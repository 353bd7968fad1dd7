#include "host/charset.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "host/utf8_locale.h"

namespace {

// iconv_open's failure: the descriptor (iconv_t)-1.
bool failed_open(iconv_t descriptor) {
    return reinterpret_cast<intptr_t>(descriptor) == -1;
}

}  // namespace

bool charset_to_utf8(charset_converter& converter, std::string_view text, std::string& out) {
    if (converter.unavailable || converter.charset == nullptr) return false;
    if (converter.handle == nullptr) {
        iconv_t descriptor = iconv_open("UTF-8", converter.charset);
        if (failed_open(descriptor)) {
            converter.unavailable = true;
            return false;
        }
        converter.handle = descriptor;
    }
    iconv_t descriptor = static_cast<iconv_t>(converter.handle);
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the initial shift state

    // A character of a legacy set never takes more than 4 bytes of UTF-8 per byte.
    std::string converted(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* put = converted.data();
    size_t out_left = converted.size();
    if (iconv(descriptor, &in, &in_left, &put, &out_left) == static_cast<size_t>(-1)) {
        return false;
    }
    // Back to the initial state, for character sets that shift.
    if (iconv(descriptor, nullptr, nullptr, &put, &out_left) == static_cast<size_t>(-1)) {
        return false;
    }
    converted.resize(converted.size() - out_left);
    out = std::move(converted);
    return true;
}

void charset_converter_close(charset_converter& converter) {
    if (converter.handle != nullptr) iconv_close(static_cast<iconv_t>(converter.handle));
    converter.handle = nullptr;
}

void charset_preload(const char* const* charsets, size_t count) {
    // Each converter opened once and never closed: while one is open the
    // library keeps its module loaded. Kept where they stay reachable to the
    // end of the process, never destroyed; guarded by the contract of one
    // caller at a time, before the threads that convert start.
    struct held_converter {
        const char* charset;
        iconv_t descriptor;
    };
    static std::vector<held_converter>& held = *new std::vector<held_converter>;
    host_utf8_scope scope;
    host_utf8_scope_enter(scope);
    host_utf8_scope_leave(scope);
    for (size_t i = 0; i < count; ++i) {
        bool known = false;
        for (const held_converter& done : held) {
            known = known || std::strcmp(done.charset, charsets[i]) == 0;
        }
        if (known) continue;
        iconv_t descriptor = iconv_open("UTF-8", charsets[i]);
        // One that cannot be had now is tried again by the next call.
        if (!failed_open(descriptor)) held.push_back({charsets[i], descriptor});
    }
}
