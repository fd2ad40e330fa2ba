#include "commands/export/image_source.hpp"

namespace trelluna {

ImageDecoder default_image_decoder() {
    return [](std::string_view) -> Result<std::unique_ptr<DecodedImage>> {
        return Error("image decoding is not available");
    };
}

}  // namespace trelluna
