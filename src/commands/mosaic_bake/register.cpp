/*
 * Exposes two async commands that apply the regions described by a JSON text to an image, passing
 * the mime type along. One takes and returns the image as base64 text; the other reads from
 * srcPath and writes to dstPath, using the effective cache folder. Both read their arguments
 * through ArgsRecord and return its rejection before doing any work.
 */
#include "commands/mosaic_bake/register.hpp"

#include "commands/app_settings/cache_dir.hpp"
#include "commands/image_ops/base64.hpp"
#include "commands/image_ops/command_args.hpp"
#include "commands/mosaic_bake/mosaic_bake.hpp"

namespace trelluna {

namespace {

Outcome bake_mosaics(const Json& call_args, CommandContext&) {
    ArgsRecord args(call_args, "bake_mosaics");
    std::string data = args.text("dataBase64");
    std::string regions = args.text("regionsJson");
    std::string mime = args.text("mime");
    if (args.rejection()) return *args.rejection();

    auto bytes = base64_decode(data);
    if (!bytes) return Outcome::failure("Base64デコード失敗: " + bytes.error().message());
    // The base64 text is cleared and asked to release its memory before baking, so the encoded and
    // decoded copies of a large image are not both kept through the bake.
    data.clear();
    data.shrink_to_fit();
    auto baked = bake_mosaic_regions(*bytes, regions, mime);
    if (!baked) return Outcome(baked.error());
    return Json(base64_encode(*baked));
}

Outcome bake_mosaics_to_file(const Json& call_args, CommandContext&) {
    ArgsRecord args(call_args, "bake_mosaics_to_file");
    std::string src = args.text("srcPath");
    std::string regions = args.text("regionsJson");
    std::string mime = args.text("mime");
    std::string dst = args.text("dstPath");
    if (args.rejection()) return *args.rejection();

    auto cache = effective_cache_dir();
    if (!cache) return Outcome(cache.error());
    auto st = bake_mosaics_file_to_file(src, dst, regions, mime, *cache);
    if (!st) return Outcome(st.error());
    // Success carries no value; the baked image is the file at dstPath.
    return Json(nullptr);
}

}  // namespace

void register_mosaic_bake_commands(CommandRegistry& registry) {
    registry.add("bake_mosaics", CommandKind::Async, bake_mosaics);
    registry.add("bake_mosaics_to_file", CommandKind::Async, bake_mosaics_to_file);
}

}  // namespace trelluna
