#include "commands/export/export_assets.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <span>

#include "commands/export/export_writers.hpp"
#include "common/base64.hpp"
#include "common/cancel_flags.hpp"
#include "common/file_name.hpp"
#include "common/regular_file.hpp"

namespace trelluna {

namespace {

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

uint8_t clamp_quality(uint8_t q) { return q == 0 ? 1 : std::min<uint8_t>(q, 100); }

}  // namespace

bool is_reencodable_image(std::string_view name) {
    return ends_with_ci(name, ".jpg") || ends_with_ci(name, ".jpeg") || ends_with_ci(name, ".png") ||
           ends_with_ci(name, ".webp");
}

std::string encoded_file_name(std::string_view name, std::string_view format) {
    size_t dot = name.rfind('.');
    std::string stem(dot == std::string_view::npos ? name : name.substr(0, dot));
    return stem + (format == "webp" ? ".webp" : ".jpg");
}

bool is_safe_asset_id(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

AssetPassSettings AssetPassSettings::from(const ExportArgs& a) {
    AssetPassSettings s;
    s.resize = a.max_image_size != 0;
    s.reduce_quality = a.jpeg_quality < 100;
    s.webp = a.image_format == "webp";
    s.max_image_size = a.max_image_size;
    s.quality = clamp_quality(a.jpeg_quality);
    s.image_format = a.image_format;
    s.generate_mobile = a.generate_mobile_images;
    s.mobile_max_size = a.mobile_image_max_size;
    s.mobile_quality = clamp_quality(a.mobile_image_quality);
    s.panorama_ids.insert(a.panorama_asset_ids.begin(), a.panorama_asset_ids.end());
    s.thumbnail_ids.insert(a.thumbnail_needed_asset_ids.begin(), a.thumbnail_needed_asset_ids.end());
    return s;
}

Error asset_codec_error(const char* step, const ExportAssetInput& in, const Error& cause) {
    std::string why = cause.message();
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) why.pop_back();
    return cause.context(std::string(step) + " failed for asset " + in.id + " (" + in.file_name +
                         "): " + why);
}

Result<AssetOutput> process_export_asset(const ExportAssetInput& in, AssetPassContext& ctx) {
    if (export_cancel_flag().load()) return Error(kExportCancelled);
    const AssetPassSettings& s = ctx.settings;
    const std::string own_name = sanitize_file_name(in.file_name);
    const std::string name = published_file_name(own_name);
    const std::string ref = "images/" + in.id + "_" + name;
    const bool image = is_reencodable_image(name);
    const bool reencode_main = image && (s.resize || s.reduce_quality || s.webp);
    const bool mobile = image && s.generate_mobile && s.panorama_ids.count(in.id);
    const bool thumb = image && s.thumbnail_ids.count(in.id);

    AssetOutput out;
    std::string bytes;
    if (in.source_path) {
        // Checked now, before any writing: a missing file, or one that is not a regular file
        // (a FIFO would block the read, a device would never end it), fails the asset pass.
        auto probe = open_regular_file(*in.source_path, 0, [&](int) {
            return Error("failed to read asset " + in.id + " from " + *in.source_path);
        });
        if (!probe) return std::move(probe).error();
    }
    if (in.data_base64) {
        auto decoded = base64_decode_to_string(*in.data_base64);
        if (!decoded) return Error("invalid base64 for asset " + in.id);
        bytes = std::move(*decoded);
    } else if (reencode_main || mobile || thumb) {
        auto read = read_export_source(*in.source_path);
        if (!read)
            return read.error().context("failed to read asset " + in.id + " from " + *in.source_path);
        bytes = std::move(*read);
    }

    // Every output of an image comes from one decode. The encodes run one after the other: each
    // has a libvips pipeline of its own, and the pass's peak memory grows with every one at once.
    struct Encode {
        const char* step;
        uint32_t max_side;
        uint8_t quality;
        Result<std::string> data = std::string();
    };
    std::vector<Encode> encodes;
    if (reencode_main) encodes.push_back({"resize/encode", s.max_image_size, s.quality});
    if (mobile) encodes.push_back({"mobile resize/encode", s.mobile_max_size, s.mobile_quality});
    if (thumb) encodes.push_back({"thumbnail resize/encode", 320, 70});
    // The longest side any of `list` will have; 0 when one keeps the full size (or none is left).
    auto largest_of = [](std::span<const Encode> list) -> uint32_t {
        uint32_t side = 0;
        for (const Encode& e : list) {
            if (e.max_side == 0) return 0;
            side = std::max(side, e.max_side);
        }
        return side;
    };
    if (!encodes.empty()) {
        // The largest output decides how far the one decode may shrink.
        auto picture = ctx.decoder(bytes, largest_of(encodes));
        if (!picture) return asset_codec_error(encodes.front().step, in, picture.error());
        if (reencode_main || !in.data_base64) std::string().swap(bytes);  // no longer needed
        for (size_t i = 0; i < encodes.size(); ++i) {
            Encode& e = encodes[i];
            e.data = (*picture)->encode(e.max_side, e.quality, s.image_format);
            if (!e.data) return asset_codec_error(e.step, in, e.data.error());
            // The full picture goes as soon as the outputs still to come can do without it.
            if (uint32_t rest = largest_of(std::span(encodes).subspan(i + 1)); rest != 0)
                (*picture)->expect_at_most(rest);
        }
    }

    // Written out at once: the pass holds no output past the asset that made it.
    auto add_spilled = [&](std::string file_name, std::string_view data) -> Status {
        auto path = ctx.spill.put(data);
        if (!path) return std::move(path).error();
        out.files.push_back({in.id, std::move(file_name), {}, std::move(*path), true});
        return {};
    };
    size_t next = 0;
    if (reencode_main) {
        std::string new_name = encoded_file_name(name, s.image_format);
        std::string new_ref = "images/" + in.id + "_" + new_name;
        if (new_ref != ref) out.replacements.push_back({ref, new_ref});
        TRY_STATUS(add_spilled(std::move(new_name), *encodes[next++].data));
    } else {
        if (in.data_base64) TRY_STATUS(add_spilled(name, bytes));
        else out.files.push_back({in.id, name, {}, std::filesystem::path(*in.source_path), false});
        if (name != own_name) {
            out.files.back().own_name = own_name;
            // A document that names the file as it was still finds it.
            out.replacements.push_back({"images/" + in.id + "_" + own_name, ref});
        }
    }
    auto variant = [&](const char* prefix) -> Status {
        std::string expected = std::string(prefix) + name;
        std::string actual = encoded_file_name(expected, s.image_format);
        std::string from = "images/" + in.id + "_" + expected;
        std::string to = "images/" + in.id + "_" + actual;
        if (from != to) out.replacements.push_back({from, to});
        return add_spilled(std::move(actual), *encodes[next++].data);
    };
    if (mobile) TRY_STATUS(variant("mobile_"));
    if (thumb) TRY_STATUS(variant("thumb_"));

    uint64_t n = ctx.finished.fetch_add(1) + 1;
    if (n % 10 == 0 || n == ctx.total)
        emit_export_progress(ctx.events, "processing", n, ctx.total, out.files.front().file_name);
    return out;
}

}  // namespace trelluna
