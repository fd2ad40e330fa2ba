// The jobs of the image benchmark, each as a whole process of its own, so bench/image_processing.sh
// can time them beside the reference tools' processes on the same files:
//   image_processing_bench make-photo OUT WIDTH HEIGHT   photo-like JPEG at Q90; prints its bits a pixel
//   image_processing_bench resize SRC DST MAX QUALITY     resize_image's routine, file to file
//   image_processing_bench bake SRC                        a bake with 10 blur, 10 pixelate, 10 solid regions
//   image_processing_bench plain SRC                       the same bake with no regions: decode + re-encode
//   image_processing_bench vips-thumbnails OUT THREADS SRC…  libvips in-process: each source to the
//       export's three JPEGs (6144 px Q85, 2048 px Q70, 320 px Q70, no metadata) with vips_thumbnail,
//       THREADS sources at a time: the reference for the export's peak memory
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <vips/vips.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "photo_texture.hpp"
#include "commands/image_ops/image_codec.hpp"
#include "commands/image_ops/image_ops.hpp"
#include "commands/mosaic_bake/mosaic_bake.hpp"
#include "common/regular_file.hpp"

namespace fs = std::filesystem;
using namespace trelluna;

namespace {

// Read as the export reads its sources (no zero-filled buffer first).
std::string read_file(const fs::path& p) {
    auto bytes = read_regular_file(p);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().message().c_str());
        std::exit(1);
    }
    return std::move(*bytes);
}

std::span<const uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool write_file(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

std::string thirty_regions() {
    std::string out = "[";
    const char* kinds[] = {"blur", "pixelate", "solid"};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 10; ++i) {
            if (out.size() > 1) out += ",";
            double lng = -170 + i * 34 + k * 9, lat = -40 + k * 35;
            out += "{\"lat\":" + std::to_string(lat) + ",\"lng\":" + std::to_string(lng) +
                   ",\"widthDeg\":20,\"heightDeg\":15,\"kind\":\"" + kinds[k] +
                   "\",\"strength\":16,\"color\":\"#202020\"}";
        }
    return out + "]";
}

int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 4 && a[0] == "make-photo") {
        const uint32_t w = std::stoul(a[2]), h = std::stoul(a[3]);
        auto jpeg = encode_jpeg(bench::photo_texture(w, h), 90);
        if (!jpeg || !write_file(a[1], *jpeg)) return fail("could not write " + a[1]);
        std::printf("%u x %u photo-like JPEG at Q90: %.1f MB, %.2f bits a pixel\n", w, h, jpeg->size() / 1e6,
                    jpeg->size() * 8.0 / (double(w) * h));
        return 0;
    }
    if (a.size() == 5 && a[0] == "resize") {
        auto out = resize_and_encode_image(as_bytes(read_file(a[1])), std::stoul(a[3]), uint8_t(std::stoul(a[4])), "jpeg");
        if (!out) return fail("resize failed: " + out.error().message());
        return write_file(a[2], *out) ? 0 : fail("could not write " + a[2]);
    }
    if (a.size() == 2 && (a[0] == "bake" || a[0] == "plain")) {
        auto out = bake_mosaic_regions(as_bytes(read_file(a[1])), a[0] == "bake" ? thirty_regions() : "[]", "image/jpeg");
        return out ? 0 : fail("bake failed: " + out.error().message());
    }
    if (a.size() >= 4 && a[0] == "vips-thumbnails") {
        ensure_vips_started();
        const fs::path out = a[1];
        const std::vector<std::string> sources(a.begin() + 3, a.end());
        std::atomic<bool> failed{false};
        tbb::task_arena arena(std::stoi(a[2]));
        arena.execute([&] {
            tbb::parallel_for(size_t(0), sources.size(), [&](size_t i) {
                const struct { const char* prefix; int side; int q; } kOutputs[] = {
                    {"main_", 6144, 85}, {"mobile_", 2048, 70}, {"thumb_", 320, 70}};
                for (const auto& o : kOutputs) {
                    VipsImage* img = nullptr;
                    const std::string target = (out / (o.prefix + std::to_string(i) + ".jpg")).string();
                    if (vips_thumbnail(sources[i].c_str(), &img, o.side, "size", VIPS_SIZE_DOWN, nullptr) != 0 ||
                        vips_jpegsave(img, target.c_str(), "Q", o.q, "strip", TRUE, nullptr) != 0)
                        failed = true;
                    if (img) g_object_unref(img);
                }
            }, tbb::simple_partitioner());
        });
        return failed ? fail("vips-thumbnails failed: " + std::string(vips_error_buffer())) : 0;
    }
    std::fprintf(stderr, "usage: see the head of bench/image_processing_bench.cpp\n");
    return 2;
}
