/*
 * Registers the asynchronous resize_image command. It reads base64 image data, a size and a
 * quality from the call's JSON, decodes the image, resizes it and re-encodes it as JPEG, then
 * answers with that JPEG in base64. Argument rejections are returned before any decoding starts.
 */
#include "commands/image_ops/register.hpp"

#include "commands/image_ops/base64.hpp"
#include "commands/image_ops/command_args.hpp"
#include "commands/image_ops/image_ops.hpp"

namespace trelluna {

namespace {

// Base64 in, always JPEG out.
Result<std::string> resize_image_base64(const std::string& data_base64, uint32_t max_size,
                                        uint8_t quality) {
    auto bytes = base64_decode(data_base64);
    if (!bytes) return Error("invalid base64");
    auto out = resize_and_encode_image(*bytes, max_size, quality, "jpeg");
    // A failure to resize or encode passes through with its own error, not the base64 message.
    if (!out) return std::move(out).error();
    return base64_encode(*out);
}

Outcome resize_image(const Json& call_args, CommandContext&) {
    ArgsRecord args(call_args, "resize_image");
    std::string data = args.text("dataBase64");
    auto max_size = static_cast<uint32_t>(args.unsigned_int("maxSize", UINT32_MAX));
    auto quality = static_cast<uint8_t>(args.unsigned_int("quality", UINT8_MAX));
    // Any argument problem recorded while reading the fields above ends the call here, before the
    // image data is touched.
    if (args.rejection()) return *args.rejection();
    auto out = resize_image_base64(data, max_size, quality);
    if (!out) return Outcome(out.error());
    return Json(std::move(out).value());
}

}  // namespace

void register_image_ops_commands(CommandRegistry& registry) {
    registry.add("resize_image", CommandKind::Async, resize_image);
}

}  // namespace trelluna
