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

// Every member, of any level, goes under the path of the archive read; a
// member of an inner archive has a stored path behind that archive's own.
void touch_nested(void* context, const std::string& archive_path, file_entry& member) {
    touch_member(context, archive_path, member);
    if (archive_path.compare(0, 7, "E:\\FUZZ") != 0) __builtin_trap();
    if (archive_path.size() > 7 && member.member_path.find("//") == std::string::npos)
        __builtin_trap();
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
