// Names inside a project archive: how asset entries are named when written and how a reader turns
// entry names back into asset ids, file names and cached file names. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_name.hpp"
#include "common/utf8.hpp"

namespace trelluna::project_io {

// Media that are already compressed are stored; everything else is deflated.
bool is_precompressed_name(std::string_view file_name);

// "assets/" + id + "/" + sanitised file name. The id is sanitised too, so that no id can carry a
// separator or ".." into the archive.
std::string asset_entry_name(std::string_view id, std::string_view file_name);

// Entries that hold asset files, in the given order: "assets/" plus at least one byte, not a folder.
std::vector<std::string> list_archive_asset_entries(const std::vector<std::string>& names);

struct AssetEntryParts {
    std::string id;
    std::string file_name;
};
AssetEntryParts split_asset_entry_name(std::string_view entry_name);

// Sanitised id + "_" + sanitised file name: the file's name in the cache's assets folder.
std::string cached_file_name(const AssetEntryParts& parts);

std::string mime_for_file_name(std::string_view sanitized_name);

}  // namespace trelluna::project_io
