// Writing an exported tour: one HTML file, a ZIP archive or viewer package, or a folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/export/export_types.hpp"

namespace trelluna {

// Refuses absolute paths, drive letters and ".." components; the message ends with the path.
std::optional<std::string> validate_extra_file_path(std::string_view path);

// The whole content of a source file of the export; the error names the path.
Result<std::string> read_export_source(const std::filesystem::path& path);

std::string data_uri_mime_type(std::string_view file_name);
bool is_stored_media(std::string_view file_name);

// "tour" → "tour.<ext>"; a name that already has an extension (a dot after its first character)
// is left alone.
std::string with_default_extension(const std::string& path, const char* ext);

Result<std::string> write_singlefile_export(const ExportArgs& record,
                                            const std::vector<ExportedFile>& files);
Result<std::string> write_export_archive(const ExportArgs& record,
                                         const std::vector<ExportedFile>& files, EventSink& events);
Result<std::string> write_export_folder(const ExportArgs& record,
                                        const std::vector<ExportedFile>& files, EventSink& events);
Status write_extra_files(const std::string& output_path, const std::vector<ExtraFile>& files);

}  // namespace trelluna
