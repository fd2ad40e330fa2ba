#include "commands/image_ops/image_codec.hpp"

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <jerror.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>

#include "commands/image_ops/vips_support.hpp"

namespace trelluna {

namespace {

bool starts_with(std::span<const uint8_t> d, size_t at, const char* sig, size_t n) {
    return d.size() >= at + n && std::memcmp(d.data() + at, sig, n) == 0;
}

std::vector<uint8_t> take_g_buffer(void* buf, size_t len) {
    std::vector<uint8_t> out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
    g_free(buf);
    return out;
}

const char* webp_status_name(WebPEncodingError e) {
    switch (e) {
        case VP8_ENC_OK: return "VP8_ENC_OK";
        case VP8_ENC_ERROR_OUT_OF_MEMORY: return "VP8_ENC_ERROR_OUT_OF_MEMORY";
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY";
        case VP8_ENC_ERROR_NULL_PARAMETER: return "VP8_ENC_ERROR_NULL_PARAMETER";
        case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "VP8_ENC_ERROR_INVALID_CONFIGURATION";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "VP8_ENC_ERROR_BAD_DIMENSION";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "VP8_ENC_ERROR_PARTITION0_OVERFLOW";
        case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "VP8_ENC_ERROR_PARTITION_OVERFLOW";
        case VP8_ENC_ERROR_BAD_WRITE: return "VP8_ENC_ERROR_BAD_WRITE";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "VP8_ENC_ERROR_FILE_TOO_BIG";
        case VP8_ENC_ERROR_USER_ABORT: return "VP8_ENC_ERROR_USER_ABORT";
        case VP8_ENC_ERROR_LAST: break;
    }
    return "VP8_ENC_ERROR_LAST";
}

uint32_t crc32_of(const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), p, n));
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The bytes the IDAT stream inflates to: one filter byte plus the packed samples per row, for each
// of the 7 Adam7 passes when interlaced (an empty pass has no rows at all).
uint64_t png_expected_image_bytes(const uint8_t* ihdr) {
    const uint64_t w = be32(ihdr), h = be32(ihdr + 4);
    const uint8_t depth = ihdr[8], colour = ihdr[9], interlace = ihdr[12];
    const uint64_t samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    auto bytes = [&](uint64_t pw, uint64_t ph) -> uint64_t {
        if (pw == 0 || ph == 0) return 0;
        return ph * (1 + (pw * samples * depth + 7) / 8);
    };
    if (interlace == 0) return bytes(w, h);
    static constexpr uint8_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& p : adam7) {
        uint64_t pw = w > p[0] ? (w - p[0] + p[2] - 1) / p[2] : 0;
        uint64_t ph = h > p[1] ? (h - p[1] + p[3] - 1) / p[3] : 0;
        total += bytes(pw, ph);
    }
    return total;
}

// Inflates the IDAT chunks as they come, into a small scratch buffer, counting what they hold.
// libpng (and so libvips at any fail_on level) decodes a cut or damaged stream as black rows.
class IdatCheck {
public:
    IdatCheck() { ok_ = inflateInit(&z_) == Z_OK; }
    ~IdatCheck() { if (ok_) inflateEnd(&z_); }
    IdatCheck(const IdatCheck&) = delete;
    IdatCheck& operator=(const IdatCheck&) = delete;

    void feed(const uint8_t* p, size_t n) {
        if (!ok_ || ended_ || failed_) return;
        z_.next_in = const_cast<Bytef*>(p);
        z_.avail_in = static_cast<uInt>(n);
        // Until zlib has all input and leaves room in the scratch buffer: a full buffer may
        // mean more output is pending even with no input left.
        for (;;) {
            z_.next_out = scratch_.data();
            z_.avail_out = static_cast<uInt>(scratch_.size());
            int rc = inflate(&z_, Z_NO_FLUSH);
            produced_ += scratch_.size() - z_.avail_out;
            if (rc == Z_STREAM_END) {
                ended_ = true;  // bytes after the stream's end are ignored, as libpng does
                return;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                failed_ = true;
                reason_ = z_.msg ? z_.msg : "inflate error " + std::to_string(rc);
                return;
            }
            if (z_.avail_in == 0 && z_.avail_out > 0) return;  // needs the next chunk
        }
    }

    Status finish(uint64_t expected) const {
        if (!ok_) return Error("out of memory while checking the PNG image data");
        if (failed_) return Error("PNG image data is corrupt (" + reason_ + ")");
        if (!ended_ || produced_ < expected) return Error("PNG image data is truncated");
        return {};
    }

private:
    z_stream z_{};
    bool ok_ = false, ended_ = false, failed_ = false;
    uint64_t produced_ = 0;
    std::string reason_;
    std::array<Bytef, 32 * 1024> scratch_{};
};

// Every chunk whole and intact, up to IEND, and the image data complete: libvips' streaming PNG
// reader can let a truncated file through as a partly black picture.
Status check_png_structure(std::span<const uint8_t> d) {
    const bool has_ihdr = d.size() >= 8 + 8 + 13 && std::memcmp(d.data() + 12, "IHDR", 4) == 0;
    if (has_ihdr) {
        // The decoded size, from the header, before anything is decoded.
        const uint8_t* h = d.data() + 16;
        uint64_t channels = h[9] == 0 ? 1 : h[9] == 4 ? 2 : h[9] == 6 || h[9] == 3 ? 4 : 3;
        uint64_t bytes = uint64_t(be32(h)) * be32(h + 4) * channels * (h[8] == 16 ? 2 : 1);
        if (bytes > kDecodeMemoryLimit)
            return Error("Image of " + std::to_string(be32(h)) + "×" + std::to_string(be32(h + 4)) +
                         " pixels needs " + std::to_string(bytes) +
                         " bytes to decode, above the limit of " + std::to_string(kDecodeMemoryLimit) +
                         " bytes");
    }
    auto idat = std::make_unique<IdatCheck>();
    size_t at = 8;
    while (at + 12 <= d.size()) {
        uint64_t len = be32(d.data() + at);
        if (at + 12 + len > d.size()) break;
        const uint8_t* type = d.data() + at + 4;
        if (crc32_of(type, size_t(len) + 4) != be32(d.data() + at + 8 + len))
            return Error("PNG chunk at offset " + std::to_string(at) + " is corrupt (CRC mismatch)");
        if (std::memcmp(type, "IDAT", 4) == 0) idat->feed(type + 4, size_t(len));
        if (std::memcmp(type, "IEND", 4) == 0) {
            // Without a header libvips refuses the file itself, with its own message.
            if (!has_ihdr) return {};
            return idat->finish(png_expected_image_bytes(d.data() + 16));
        }
        at += 12 + size_t(len);
    }
    return Error("PNG data is truncated");
}

// Segments whole up to the first scan, and an end-of-image marker after it. Stray bytes before
// a marker are skipped, as libjpeg does (some cameras write them).
Status check_jpeg_structure(std::span<const uint8_t> d) {
    size_t at = 2;
    for (;;) {
        while (at < d.size() && d[at] != 0xFF) ++at;
        while (at + 1 < d.size() && d[at + 1] == 0xFF) ++at;
        if (at + 4 > d.size()) return Error("JPEG data is truncated or corrupt");
        uint8_t marker = d[at + 1];
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0x00) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return Error("JPEG data has no image");
        size_t len = size_t(d[at + 2]) << 8 | d[at + 3];
        if (len < 2 || at + 2 + len > d.size()) return Error("JPEG data is truncated");
        at += 2 + len;
        if (marker == 0xDA) break;
    }
    for (size_t i = at; i + 1 < d.size(); ++i)
        if (d[i] == 0xFF && d[i + 1] == 0xD9) return {};
    return Error("JPEG data is truncated");
}

// libjpeg reports missing or undecodable scan data only as a warning, and libvips then decodes the
// rest as flat grey (at any fail_on level short of refusing every warning, which also refuses
// harmless ones such as stray bytes before a marker). These warnings, and only these, mean the
// picture is damaged or cut short.
bool is_scan_damage(int code) {
    return code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF || code == JWRN_HUFF_BAD_CODE ||
           code == JWRN_MUST_RESYNC;
}

struct ScanCheckErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void scan_check_exit(j_common_ptr c) {
    auto* e = reinterpret_cast<ScanCheckErrors*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void scan_check_message(j_common_ptr c, int level) {
    if (level < 0 && is_scan_damage(c->err->msg_code)) scan_check_exit(c);
}

// Decodes every scan at 1/8 scale (entropy decoding in full, almost no IDCT) and fails on the
// first sign of missing or damaged data. Holds only libjpeg objects: nothing to unwind on longjmp.
Status check_jpeg_scan(std::span<const uint8_t> d) {
    jpeg_decompress_struct cinfo;
    ScanCheckErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = scan_check_exit;
    errors.pub.emit_message = scan_check_message;
    errors.message[0] = '\0';
    uint64_t too_large = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Error(std::string("JPEG image data is corrupt: ") + errors.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, d.data(), static_cast<unsigned long>(d.size()));
    jpeg_read_header(&cinfo, TRUE);
    too_large = uint64_t(cinfo.image_width) * cinfo.image_height * uint64_t(cinfo.num_components);
    if (too_large > kDecodeMemoryLimit) {
        jpeg_destroy_decompress(&cinfo);
        return {};  // refused by the size check after opening, with its own message
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components,
                                                 cinfo.rec_outbuf_height);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, cinfo.rec_outbuf_height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return {};
}

Status check_webp_structure(std::span<const uint8_t> d) {
    uint32_t riff = uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24;
    if (uint64_t(riff) + 8 > d.size()) return Error("WebP data is truncated");
    return {};
}

}  // namespace

void ensure_vips_started() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("trelluna360") != 0) vips_error_clear();
        // Every call decodes a new buffer once: caching operations would only hold memory.
        vips_cache_set_max(0);
    });
}

ImageFormat detect_image_format(std::span<const uint8_t> d) {
    if (starts_with(d, 0, "\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
    if (starts_with(d, 0, "\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
    if (starts_with(d, 0, "RIFF", 4) && starts_with(d, 8, "WEBP", 4)) return ImageFormat::Webp;
    if (starts_with(d, 0, "GIF87a", 6) || starts_with(d, 0, "GIF89a", 6)) return ImageFormat::Gif;
    if (starts_with(d, 0, "BM", 2)) return ImageFormat::Bmp;
    if (starts_with(d, 0, "II*\0", 4) || starts_with(d, 0, "MM\0*", 4)) return ImageFormat::Tiff;
    if (starts_with(d, 0, "\0\0\1\0", 4)) return ImageFormat::Ico;
    if (starts_with(d, 4, "ftypavif", 8) || starts_with(d, 4, "ftypavis", 8)) return ImageFormat::Avif;
    if (starts_with(d, 4, "ftypheic", 8) || starts_with(d, 4, "ftypheix", 8) ||
        starts_with(d, 4, "ftypmif1", 8) || starts_with(d, 4, "ftypmsf1", 8))
        return ImageFormat::Heif;
    if (starts_with(d, 0, "\xFF\x0A", 2) || starts_with(d, 0, "\0\0\0\x0CJXL \r\n\x87\n", 12))
        return ImageFormat::Jxl;
    if (starts_with(d, 0, "8BPS", 4)) return ImageFormat::Psd;
    return ImageFormat::Unknown;
}

const char* image_format_name(ImageFormat f) {
    switch (f) {
        case ImageFormat::Jpeg: return "Jpeg";
        case ImageFormat::Png: return "Png";
        case ImageFormat::Webp: return "WebP";
        case ImageFormat::Gif: return "Gif";
        case ImageFormat::Bmp: return "Bmp";
        case ImageFormat::Tiff: return "Tiff";
        case ImageFormat::Ico: return "Ico";
        case ImageFormat::Heif: return "Heif";
        case ImageFormat::Avif: return "Avif";
        case ImageFormat::Jxl: return "Jxl";
        case ImageFormat::Psd: return "Psd";
        case ImageFormat::Unknown: break;
    }
    return "Unknown";
}

void RgbImage::Free::operator()(uint8_t* p) const { g_free(p); }

Result<RgbImage> RgbImage::allocate(uint32_t width, uint32_t height) {
    size_t bytes = size_t(width) * height * 3;
    auto* p = static_cast<uint8_t*>(g_try_malloc0(bytes ? bytes : 1));
    if (!p) return Error("out of memory for a " + std::to_string(width) + "×" + std::to_string(height) +
                         " picture");
    return adopt(width, height, p);
}

RgbImage RgbImage::adopt(uint32_t width, uint32_t height, uint8_t* malloced_pixels) {
    RgbImage img;
    img.width_ = width;
    img.height_ = height;
    img.pixels_.reset(malloced_pixels);
    return img;
}

namespace vips_support {

std::string take_error(const char* fallback, bool* from_saver) {
    std::string text = vips_error_buffer();
    vips_error_clear();
    if (from_saver) *from_saver = text.find("save") != std::string::npos;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // libvips stacks one line per failing layer; the first names the cause.
    if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text.empty() ? fallback : text;
}

Status check_image_data(std::span<const uint8_t> data, ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg:
            return check_jpeg_scan(data);
        case ImageFormat::Png:
            return check_png_structure(data);
        default:
            return {};
    }
}

Result<ImageRef> open(std::span<const uint8_t> data, ImageFormat format, int shrink,
                      bool data_checked) {
    ensure_vips_started();
    void* buf = const_cast<uint8_t*>(data.data());
    ImageRef img;
    int rc = -1;
    switch (format) {
        case ImageFormat::Jpeg:
            if (auto st = check_jpeg_structure(data); !st) return std::move(st).error();
            if (!data_checked)
                if (auto st = check_jpeg_scan(data); !st) return std::move(st).error();
            rc = vips_jpegload_buffer(buf, data.size(), img.out(), "shrink", shrink, "access",
                                      VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        case ImageFormat::Png:
            if (!data_checked)
                if (auto st = check_png_structure(data); !st) return std::move(st).error();
            rc = vips_pngload_buffer(buf, data.size(), img.out(), "access", VIPS_ACCESS_SEQUENTIAL,
                                     "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        case ImageFormat::Webp:
            if (auto st = check_webp_structure(data); !st) return std::move(st).error();
            rc = vips_webpload_buffer(buf, data.size(), img.out(), "scale", 1.0 / shrink, "access",
                                      VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        default:
            break;
    }
    if (rc != 0) return Error(take_error("the image could not be decoded"));
    return img;
}

Status check_memory_limit(VipsImage* image) {
    uint64_t bytes = uint64_t(vips_image_get_width(image)) * uint64_t(vips_image_get_height(image)) *
                     uint64_t(vips_image_get_bands(image)) *
                     uint64_t(vips_format_sizeof(vips_image_get_format(image)));
    if (bytes > kDecodeMemoryLimit)
        return Error("Image of " + std::to_string(vips_image_get_width(image)) + "×" +
                     std::to_string(vips_image_get_height(image)) + " pixels needs " +
                     std::to_string(bytes) + " bytes to decode, above the limit of " +
                     std::to_string(kDecodeMemoryLimit) + " bytes");
    return {};
}

int orientation_of(VipsImage* image) {
    int v = 1;
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION) &&
        vips_image_get_int(image, VIPS_META_ORIENTATION, &v) == 0 && v >= 1 && v <= 8)
        return v;
    vips_error_clear();
    return 1;
}

Result<ImageRef> apply_orientation(ImageRef image) {
    int o = orientation_of(image.get());
    if (o == 1) return image;
    ImageRef held(vips_image_copy_memory(image.get()));
    if (!held.get()) return Error(take_error("the image could not be decoded"));
    ImageRef upright;
    if (vips_autorot(held.get(), upright.out(), nullptr) != 0)
        return Error(take_error("the image could not be turned upright"));
    return upright;
}

Result<ImageRef> to_rgb8(ImageRef image) {
    auto step = [](ImageRef&, int rc) -> Status {
        if (rc != 0) return Error(take_error("the image could not be converted to RGB"));
        return {};
    };
    ImageRef next;
    if (vips_image_get_interpretation(image.get()) == VIPS_INTERPRETATION_CMYK &&
        vips_image_get_bands(image.get()) >= 4) {
        TRY_STATUS(step(image, vips_colourspace(image.get(), next.out(), VIPS_INTERPRETATION_sRGB,
                                                nullptr)));
        image = std::move(next);
    }
    int bands = vips_image_get_bands(image.get());
    bool alpha = vips_image_hasalpha(image.get());
    int colour_bands = alpha ? bands - 1 : bands;
    if (colour_bands >= 3 && bands != 3) {
        TRY_STATUS(step(image, vips_extract_band(image.get(), next.out(), 0, "n", 3, nullptr)));
        image = std::move(next);
    } else if (colour_bands < 3 && bands != 1) {
        TRY_STATUS(step(image, vips_extract_band(image.get(), next.out(), 0, nullptr)));
        image = std::move(next);
    }
    VipsBandFormat fmt = vips_image_get_format(image.get());
    if (fmt == VIPS_FORMAT_USHORT) {
        TRY_STATUS(step(image, vips_rshift_const1(image.get(), next.out(), 8, nullptr)));
        image = std::move(next);
    }
    if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        TRY_STATUS(step(image, vips_cast(image.get(), next.out(), VIPS_FORMAT_UCHAR, nullptr)));
        image = std::move(next);
    }
    if (vips_image_get_bands(image.get()) == 1) {
        VipsImage* grey[3] = {image.get(), image.get(), image.get()};
        TRY_STATUS(step(image, vips_bandjoin(grey, next.out(), 3, nullptr)));
        image = std::move(next);
    }
    return image;
}

Result<RgbImage> realize_rgb(VipsImage* rgb8) {
    size_t size = 0;
    void* mem = vips_image_write_to_memory(rgb8, &size);
    if (!mem) return Error(take_error("the image could not be decoded"));
    uint32_t w = static_cast<uint32_t>(vips_image_get_width(rgb8));
    uint32_t h = static_cast<uint32_t>(vips_image_get_height(rgb8));
    if (size != size_t(w) * h * 3) {
        g_free(mem);
        return Error("the decoded picture has an unexpected size");
    }
    return RgbImage::adopt(w, h, static_cast<uint8_t*>(mem));
}

ImageRef wrap(const RgbImage& image) {
    ensure_vips_started();
    return ImageRef(vips_image_new_from_memory(image.data(), image.size_bytes(),
                                               static_cast<int>(image.width()),
                                               static_cast<int>(image.height()), 3,
                                               VIPS_FORMAT_UCHAR));
}

Result<std::vector<uint8_t>> save_jpeg(VipsImage* rgb8, unsigned quality) {
    uint32_t w = static_cast<uint32_t>(vips_image_get_width(rgb8));
    uint32_t h = static_cast<uint32_t>(vips_image_get_height(rgb8));
    if (w > kJpegMaxSide || h > kJpegMaxSide)
        return Error("JPEG cannot record a picture of " + std::to_string(w) + "×" + std::to_string(h) +
                     " pixels: each side may be at most 65535 pixels");
    int q = static_cast<int>(std::clamp(quality, 1u, 100u));
    VipsForeignSubsample sub = quality < 90 ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF;
    void* buf = nullptr;
    size_t len = 0;
    if (vips_jpegsave_buffer(rgb8, &buf, &len, "Q", q, "subsample_mode", sub, "optimize_coding",
                             FALSE, "interlace", FALSE, "strip", TRUE, nullptr) != 0) {
        bool from_saver = false;
        std::string text = take_error("the JPEG encoder failed", &from_saver);
        if (!from_saver) return Error(text);
        return Error("JPEG エンコードに失敗しました: " + text);
    }
    return take_g_buffer(buf, len);
}

}  // namespace vips_support

using namespace vips_support;

Result<RgbImage> decode_rgb(std::span<const uint8_t> data, const DecodeOptions& options) {
    ImageFormat format = detect_image_format(data);
    if (format == ImageFormat::Unknown) return Error("The image format could not be determined");
    if (format != ImageFormat::Jpeg && format != ImageFormat::Png && format != ImageFormat::Webp)
        return Error(std::string("The image format ") + image_format_name(format) + " is not supported");
    auto opened = open(data, format);
    if (!opened) return std::move(opened).error();
    ImageRef img = std::move(opened).value();
    TRY_STATUS(check_memory_limit(img.get()));
    if (options.apply_orientation) {
        auto upright = apply_orientation(std::move(img));
        if (!upright) return std::move(upright).error();
        img = std::move(upright).value();
    }
    auto rgb = to_rgb8(std::move(img));
    if (!rgb) return std::move(rgb).error();
    return realize_rgb(rgb->get());
}

Result<std::vector<uint8_t>> encode_jpeg(const RgbImage& image, unsigned quality) {
    ImageRef view = wrap(image);
    if (!view.get()) return Error(take_error("the JPEG encoder failed"));
    return save_jpeg(view.get(), quality);
}

Result<std::vector<uint8_t>> encode_png(const RgbImage& image) {
    ImageRef view = wrap(image);
    if (!view.get()) return Error(take_error("the PNG encoder failed"));
    void* buf = nullptr;
    size_t len = 0;
    if (vips_pngsave_buffer(view.get(), &buf, &len, "compression", 6, "filter",
                            VIPS_FOREIGN_PNG_FILTER_ALL, "strip", TRUE, nullptr) != 0)
        return Error(take_error("the PNG encoder failed"));
    return take_g_buffer(buf, len);
}

Result<std::vector<uint8_t>> encode_webp(const RgbImage& image, unsigned quality) {
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f))
        return Error("WebPConfig の初期化に失敗しました");
    config.quality = static_cast<float>(quality);
    config.method = 3;
    auto fail = [](WebPEncodingError e) {
        return Error(std::string("WebP エンコードに失敗しました: ") + webp_status_name(e));
    };
    if (!WebPValidateConfig(&config)) return fail(VP8_ENC_ERROR_INVALID_CONFIGURATION);

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return fail(VP8_ENC_ERROR_INVALID_CONFIGURATION);
    picture.use_argb = 1;
    if (image.width() > uint32_t(WEBP_MAX_DIMENSION) || image.height() > uint32_t(WEBP_MAX_DIMENSION))
        return fail(VP8_ENC_ERROR_BAD_DIMENSION);
    picture.width = static_cast<int>(image.width());
    picture.height = static_cast<int>(image.height());
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;

    Result<std::vector<uint8_t>> out = std::vector<uint8_t>{};
    if (!WebPPictureImportRGB(&picture, image.data(), static_cast<int>(image.stride()))) {
        out = fail(picture.error_code != VP8_ENC_OK ? picture.error_code
                                                    : VP8_ENC_ERROR_OUT_OF_MEMORY);
    } else if (!WebPEncode(&config, &picture)) {
        out = fail(picture.error_code);
    } else {
        out = std::vector<uint8_t>(writer.mem, writer.mem + writer.size);
    }
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return out;
}

}  // namespace trelluna
