// Fuzzes the reading of archives inside archives: arbitrary bytes read as an
// archive of the type the first byte picks, every member that is an archive
// by its name read too, eight levels down.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_types.h"
#include "archive/memory_source.h"
#include "archive/nesting.h"
#include "member_touch.h"

namespace {

// Each inner archive's members go under its path and behind its stored path.
void touch_nested(void* context, const std::string& archive_path, file_entry& member) {
    touch_member(context, archive_path, member);
    size_t levels = 0;
    for (size_t at = archive_path.find("\\\\"); at != std::string::npos;
         at = archive_path.find("\\\\", at + 2)) {
        ++levels;
    }
    size_t joins = 0;
    for (size_t at = member.member_path.find("//"); at != std::string::npos;
         at = member.member_path.find("//", at + 2)) {
        ++joins;
    }
    // A stored path may hold "//" of its own, never fewer than the levels.
    if (joins < levels || levels >= static_cast<size_t>(nest_depth_max)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto& types = archive_types();
    const archive_type& type = types[data[0] % types.size()];
    memory_archive archive{data + 1, size - 1};
    archive_source source = memory_archive_source(archive);
    file_entry scratch;
    uint64_t sum = 0;
    nest_setup setup{archive_types_all(), nest_depth_max, nullptr};
    read_archive_nested(source, type.reader, "E:\\FUZZ", scratch, touch_nested, &sum, setup);
    return 0;
}
