// For the ZIP reader's tests: the archive most of them start from, and a
// listing of bytes held in memory.
#pragma once

#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "archive_writer.h"
#include "member_log.h"

inline std::vector<listed_member> list_zip(const std::string& bytes) {
    return list_members(read_zip_directory, bytes);
}

inline zip_spec three_members() {
    zip_spec spec;
    spec.members = {zip_file("README.TXT", "hello"), zip_file("docs/Manual.txt", "0123456789"),
                    zip_file("b.dat")};
    return spec;
}
