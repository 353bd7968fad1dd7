// Placeholder until this piece is built.
#include "archive/zip_reader.h"

void read_zip_directory(const archive_source&, const std::string&, file_entry&, member_sink, void*) {}
