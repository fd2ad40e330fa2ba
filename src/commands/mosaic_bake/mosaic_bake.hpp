// Burning privacy mosaics into panorama images: the core shared by both bake commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

// Decodes the image (JPEG, PNG or WebP by signature, turned upright by its EXIF orientation),
// applies the regions of `regions_json` one after another and encodes PNG for `mime`
// "image/png", else JPEG at quality 92. Failures carry one of the fixed texts.
Result<std::vector<uint8_t>> bake_mosaic_regions(std::span<const uint8_t> data,
                                                 std::string_view regions_json,
                                                 std::string_view mime);

// File to file. Both paths must lie inside `allowed_root` (symlinks resolved). The source is read
// whole first, so `dst` may name it; the result goes to a temporary file beside `dst` that is
// renamed over it only once complete, so a failure leaves both files as they were.
Status bake_mosaics_file_to_file(const std::string& src, const std::string& dst,
                                 std::string_view regions_json, std::string_view mime,
                                 const std::filesystem::path& allowed_root);

}  // namespace trelluna
