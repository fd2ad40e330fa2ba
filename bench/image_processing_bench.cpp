// Whole-job timings of the image processing behind export and mosaic baking, beside reference
// tools run on the same generated 16384 × 8192 JPEG and the same cores, printed as ratios:
//   resize to 8192 at quality 85   vs  `vips thumbnail`      (goal ≤ 1.2×)
//                                  vs  ImageMagick `convert` (goal: at least 4× faster)
//   bake of 10 regions of each kind vs  plain decode + re-encode (goal ≤ 1.5×)
//   peak memory of the 16K bake     vs  the decoded image     (goal ≤ 3×)
// Usage: image_processing_bench [work folder]   (needs `vips` and `convert` on PATH)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tbb/parallel_for.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/image_ops/image_codec.hpp"
#include "commands/image_ops/image_ops.hpp"
#include "commands/mosaic_bake/mosaic_bake.hpp"
#include "common/child_process.hpp"

namespace fs = std::filesystem;
using namespace trelluna;

namespace {

constexpr uint32_t kW = 16384, kH = 8192;

double seconds(const std::function<void()>& job, int runs) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        job();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Smooth gradients with fine noise: compresses like a photograph, not like a flat test card.
std::vector<uint8_t> make_panorama_jpeg() {
    RgbImage img = RgbImage::allocate(kW, kH).value();
    tbb::parallel_for(uint32_t(0), kH, [&](uint32_t y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < kW; ++x) {
            uint32_t h = (x * 2654435761u) ^ (y * 40503u);
            h ^= h >> 13;
            int noise = int(h & 31) - 16;
            double a = std::sin(x * 0.0011) * 60 + std::cos(y * 0.0023) * 50;
            row[x * 3 + 0] = uint8_t(std::clamp(120 + a + noise, 0.0, 255.0));
            row[x * 3 + 1] = uint8_t(std::clamp(110 + a * 0.6 + noise, 0.0, 255.0));
            row[x * 3 + 2] = uint8_t(std::clamp(100 - a * 0.5 + noise, 0.0, 255.0));
        }
    });
    return encode_jpeg(img, 90).value();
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

bool run_tool(const fs::path& program, const std::vector<std::string>& args,
              std::vector<std::string> env = {}) {
    ChildOptions o;
    o.timeout = std::chrono::minutes(5);
    o.env_overrides = std::move(env);
    auto r = run_child(program, args, o);
    return r && r->exited && r->exit_code == 0;
}

// Debian's ImageMagick policy refuses a 16K panorama; the reference run gets limits that fit it.
void write_imagemagick_policy(const fs::path& dir) {
    std::ofstream(dir / "policy.xml") << R"(<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
)";
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Child mode for the memory figure: one bake of the given file, in a process of its own.
    if (argc == 3 && std::string(argv[1]) == "--bake-once")
        return bake_mosaic_regions(read_file(argv[2]), thirty_regions(), "image/jpeg").ok() ? 0 : 1;
    fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "trelluna-image-bench";
    fs::create_directories(work);
    const fs::path src = work / "pano16k.jpg";
    std::printf("generating a %u × %u JPEG in %s …\n", kW, kH, work.c_str());
    write_file(src, make_panorama_jpeg());
    std::printf("source: %.1f MB, %u cores\n\n", fs::file_size(src) / 1e6, unsigned(std::thread::hardware_concurrency()));

    // First, before any other child ends, so the children's peak is the bake's own.
    run_tool(fs::canonical("/proc/self/exe"), {"--bake-once", src.string()});
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const long peak = children.ru_maxrss * 1024L;
    write_imagemagick_policy(work);

    auto vips = find_on_path("vips");
    auto convert = fs::exists("/usr/bin/convert") ? std::optional<fs::path>("/usr/bin/convert") : find_on_path("convert");

    // Each job reads the file and writes its result, as the tools do.
    double ours = seconds([&] {
        auto out = resize_and_encode_image(read_file(src), 8192, 85, "jpeg");
        if (!out) std::fprintf(stderr, "resize failed: %s\n", out.error().message().c_str()), std::exit(1);
        write_file(work / "ours.jpg", *out);
    }, 3);
    std::printf("%-44s %8.2f s\n", "resize 16384→8192 q85 (ours)", ours);
    if (vips) {
        double t = seconds([&] {
            run_tool(*vips, {"thumbnail", src.string(), (work / "vips.jpg[Q=85]").string(), "8192"});
        }, 3);
        std::printf("%-44s %8.2f s   ours/vips    = %.2f× (goal ≤ 1.2×)\n", "vips thumbnail", t, ours / t);
    }
    if (convert) {
        double t = seconds([&] {
            run_tool(*convert, {src.string(), "-resize", "8192x8192", "-quality", "85", (work / "im.jpg").string()},
                     {"MAGICK_CONFIGURE_PATH=" + work.string()});
        }, 1);
        std::printf("%-44s %8.2f s   convert/ours = %.2f× faster (goal ≥ 4×)\n", "ImageMagick convert -resize", t, t / ours);
    }

    const std::vector<uint8_t> bytes = read_file(src);
    const std::string regions = thirty_regions();
    double plain = seconds([&] { (void)bake_mosaic_regions(bytes, "[]", "image/jpeg").value(); }, 3);
    double bake = seconds([&] {
        auto out = bake_mosaic_regions(bytes, regions, "image/jpeg");
        if (!out) std::fprintf(stderr, "bake failed: %s\n", out.error().message().c_str()), std::exit(1);
    }, 3);
    std::printf("\n%-44s %8.2f s\n", "decode + re-encode q92 (no regions)", plain);
    std::printf("%-44s %8.2f s   bake/plain   = %.2f× (goal ≤ 1.5×)\n", "bake, 10 blur + 10 pixelate + 10 solid", bake, bake / plain);

    const double decoded = double(kW) * kH * 3;
    std::printf("%-44s %8.0f MB  peak/decoded = %.2f× (goal ≤ 3×)\n", "peak memory of the 16K bake", peak / 1e6, peak / decoded);
    fs::remove_all(work);
    return 0;
}
