/*
 * Bakes mosaic regions into an image and writes the result from one file to another under a root
 * folder. bake_mosaic_regions decodes the image and applies each region in list order to the same
 * working image, so later regions see earlier ones; it then re-encodes. bake_mosaics_file_to_file
 * first checks both paths against the canonical root, then reads the source whole and bakes it.
 * Finally it replaces the destination through a temporary file in the same directory.
 */
#include "commands/mosaic_bake/mosaic_bake.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "commands/image_ops/image_codec.hpp"
#include "commands/mosaic_bake/filters.hpp"
#include "commands/mosaic_bake/regions.hpp"
#include "common/regular_file.hpp"

namespace fs = std::filesystem;

namespace trelluna {

namespace {

constexpr unsigned kBakeJpegQuality = 92;

// strerror text (ENOENT gives "No such file or directory") ends up in the returned messages.
std::string system_detail(int err) { return std::strerror(err); }

Result<std::string> read_whole_file(const fs::path& path) {
    return read_regular_file(path, [](int err) { return Error(system_detail(err)); });
}

// Writes beside the target and renames over it once flushed; the target keeps its old content
// on any failure.
Status write_file_replacing(const fs::path& target, std::span<const uint8_t> bytes) {
    // The temporary file sits in the target's own directory so the final rename stays on one
    // filesystem and replaces the target in one step.
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".bake-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return Error(system_detail(errno));
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return Error(system_detail(err));
    };
    struct stat st {};
    // mkstemp creates the file with mode 0600; it takes the old target's permission bits instead,
    // or 0644 when the target cannot be stat'ed.
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return fail(errno);
    size_t done = 0;
    // write may accept fewer bytes than asked, so the loop resumes at the current offset, and
    // EINTR retries having written nothing.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += size_t(n);
    }
    // The data is flushed to disk before the rename, so the target name never points at partly
    // written data.
    if (::fsync(fd) != 0) return fail(errno);
    // The descriptor is released by close whatever the outcome, so fail, which would close it
    // again, is not used here.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return Error(system_detail(err));
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return Error(system_detail(err));
    }
    return {};
}

// The path with symlinks of its existing part resolved, when it lies inside `root`.
std::optional<fs::path> resolve_inside(const std::string& path, const fs::path& root) {
    std::error_code ec;
    // absolute resolves a relative path against the working directory. weakly_canonical then
    // resolves symlinks and ".." in the part that exists and keeps any tail that does not exist
    // yet, such as a new output file.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec || path.empty()) return std::nullopt;
    auto r = root.begin(), p = resolved.begin();
    // A component-wise prefix test: root /a/cache accepts /a/cache/x but rejects /a/cache2/x,
    // which a plain string prefix would accept.
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // trailing separator of the root
        if (p == resolved.end() || *p != *r) return std::nullopt;
    }
    return resolved;
}

}  // namespace

Result<std::vector<uint8_t>> bake_mosaic_regions(std::span<const uint8_t> data,
                                                 std::string_view regions_json,
                                                 std::string_view mime) {
    // The picture is decoded before the list is read: a bad image is reported first.
    auto decoded = decode_rgb(data, DecodeOptions{.apply_orientation = true});
    if (!decoded) return Error("画像デコード失敗");
    RgbImage image = std::move(decoded).value();

    auto regions = parse_regions_json(regions_json);
    if (!regions) return Error("regions JSON のパース失敗");

    for (const Region& region : *regions) {
        const PixelBox box = region_pixel_box(region, image.width(), image.height());
        // Regions that map to no pixels are skipped before any patch is built.
        if (box.empty()) continue;
        // The patch is built before this region's rows are written, so a blur reads pixels
        // untouched by itself but possibly changed by earlier regions.
        std::optional<Patch> patch = build_region_patch(image, region, box);
        const Rgb color = parse_solid_color(region.color);
        bake_region_rows(image, region, box, color, patch ? &*patch : nullptr);
    }

    // The match is exact, so "IMAGE/PNG", "image/webp" or an empty mime all give JPEG.
    if (mime == "image/png") {
        auto png = encode_png(image);
        if (!png) return Error("PNG エンコード失敗");
        return png;
    }
    // Checked before encoding, so an oversized picture fails with this fixed text rather than the
    // encoder's message.
    if (image.width() > kJpegMaxSide || image.height() > kJpegMaxSide)
        return Error("JPEG フォールバックエンコード失敗");
    auto jpeg = encode_jpeg(image, kBakeJpegQuality);
    if (!jpeg) return Error("JPEG エンコード失敗");
    return jpeg;
}

Status bake_mosaics_file_to_file(const std::string& src, const std::string& dst,
                                 std::string_view regions_json, std::string_view mime,
                                 const fs::path& allowed_root) {
    std::error_code ec;
    // The root is canonicalised in the same way as the paths, so the component comparison lines
    // up.
    fs::path root = fs::weakly_canonical(allowed_root, ec);
    if (ec) return Error("キャッシュフォルダを確認できません (" + allowed_root.string() + "): " + ec.message());
    auto src_resolved = resolve_inside(src, root);
    if (!src_resolved)
        return Error("キャッシュフォルダの外にあるファイルは読み込めません (" + src + ")");
    auto dst_resolved = resolve_inside(dst, root);
    if (!dst_resolved)
        return Error("キャッシュフォルダの外には書き込めません (" + dst + ")");

    auto bytes = read_whole_file(*src_resolved);
    if (!bytes) return Error("元画像読み込み失敗 (" + src + "): " + bytes.error().message());
    auto baked = bake_mosaic_regions(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), regions_json, mime);
    // Decode, JSON and encode failures pass through with their fixed texts unchanged.
    if (!baked) return std::move(baked).error();
    // Asks to release the source bytes before the write, so the source and the result need not
    // both be held during it.
    bytes.value().clear();
    bytes.value().shrink_to_fit();
    if (auto st = write_file_replacing(*dst_resolved, *baked); !st)
        return Error("焼き込み結果の書き込み失敗 (" + dst + "): " + st.error().message());
    return {};
}

}  // namespace trelluna
