// The file-type filters of the native file choosers, and the extension a typed save name takes
// from them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace trelluna {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" admits every name
};

// The dialog's `filters: [{name, extensions}]` in order; entries that are not objects, and
// extensions that are not strings, are passed over.
std::vector<FileFilter> read_file_filters(const Json& args);

// `chosen` with the first extension of `filters[selected]` appended, when its file name ends in
// none of the extensions of any filter (ASCII letters in any case). "villa.v2" has no filter's
// extension, so it becomes "villa.v2.trelluna"; a trailing dot is where the extension goes.
// Unchanged without filters, or when the selected filter admits every name or names no extension.
// A `selected` past the end stands for the first filter.
std::filesystem::path complete_save_path(const std::filesystem::path& chosen,
                                         const std::vector<FileFilter>& filters,
                                         std::size_t selected);

}  // namespace trelluna
