#include "commands/image_ops/image_codec.hpp"

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <jerror.h>
#include <malloc.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "commands/image_ops/vips_support.hpp"

namespace trelluna {

namespace {

using vips_support::DataFault;
using vips_support::ImageRef;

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

// Every chunk whole and intact, up to IEND (the image data itself is checked as it is decoded).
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
    size_t at = 8;
    while (at + 12 <= d.size()) {
        uint64_t len = be32(d.data() + at);
        if (at + 12 + len > d.size()) break;
        const uint8_t* type = d.data() + at + 4;
        if (crc32_of(type, size_t(len) + 4) != be32(d.data() + at + 8 + len))
            return Error("PNG chunk at offset " + std::to_string(at) + " is corrupt (CRC mismatch)");
        if (std::memcmp(type, "IEND", 4) == 0) return {};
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
    // Looked for from the end, where it normally is, rather than through the whole scan data.
    for (size_t i = d.size() - 1; i > at; --i)
        if (d[i] == 0xD9 && d[i - 1] == 0xFF) return {};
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

// The pixels of a JPEG for a lazily evaluated image, read strip by strip top to bottom, with the
// data check riding on the same decode: the warnings that mean missing or broken scan data fail
// the read (libvips' own loader would fill the rest with grey). Decoding is the one step of a
// resize that cannot be shared between threads, so a reader thread of its own decodes ahead into
// a small ring of rows while the pipeline's workers resample and encode what it has already made;
// the strips are copied out of the ring in order.
struct JpegRows {
    std::shared_ptr<DataFault> fault = std::make_shared<DataFault>();
    jpeg_decompress_struct cinfo{};
    ScanCheckErrors errors{};
    bool created = false, started = false, invert = false;
    int next_row = 0;

    JpegRows() = default;
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;
    ~JpegRows() {
        if (reader.joinable()) {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            reader.join();
        }
        if (created) jpeg_destroy_decompress(&cinfo);
    }

    // Reads the header; scaled by 1/`shrink` when decoding. Holds only libjpeg objects while a
    // longjmp can leave it.
    Status begin(std::span<const uint8_t> d, int shrink) {
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = scan_check_exit;
        errors.pub.emit_message = scan_check_message;
        errors.message[0] = '\0';
        if (setjmp(errors.jump)) return Error(std::string("JPEG image data is corrupt: ") + errors.message);
        jpeg_create_decompress(&cinfo);
        created = true;
        jpeg_mem_src(&cinfo, d.data(), static_cast<unsigned long>(d.size()));
        jpeg_read_header(&cinfo, TRUE);
        // As libvips' loader reads it: CMYK with Adobe's inverted ink, grey, everything else RGB.
        if (cinfo.num_components == 4) {
            cinfo.out_color_space = JCS_CMYK;
            invert = cinfo.saw_Adobe_marker;
        } else if (cinfo.num_components == 1) {
            cinfo.out_color_space = JCS_GRAYSCALE;
        } else {
            cinfo.out_color_space = JCS_RGB;
        }
        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned>(shrink);
        return {};
    }

    static int generate(VipsRegion* out, void*, void* a, void*, gboolean*) {
        auto* s = static_cast<JpegRows*>(a);
        return s->rows(out);
    }

private:
    // Rows decoded ahead of the pipeline: enough for several strips, small beside the picture.
    static constexpr int kRingRows = 128;

    std::thread reader;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> ring;
    size_t row_bytes = 0;
    int height = 0, ring_rows = 0;
    int decoded = 0;        // rows in the ring so far, counted from the top
    int consumed = 0;       // rows copied out; their slots may be decoded into again
    bool done = false;      // the reader has stopped: every row and the end checked, or a failure
    bool stop = false;      // the image is going away
    std::string failure;    // why the reader stopped short of `height` rows or failed at the end

    int fail(std::string message) {
        fault->message = std::move(message);
        vips_error("jpegload", "%s", fault->message.c_str());
        return -1;
    }

    // The reader thread. libjpeg's longjmp lands here, in the thread that decodes; no lock is
    // held across a libjpeg call.
    void read_ahead() {
        if (setjmp(errors.jump)) {
            finish(std::string("JPEG image data is corrupt: ") + errors.message);
            return;
        }
        if (!decode_rows()) return;
        jpeg_finish_decompress(&cinfo);  // what follows the last row is checked too
        finish("");
    }

    // False when the image went away or the data ended early.
    bool decode_rows() {
        for (int y = 0; y < height; ++y) {
            if (!wait_for_slot(y)) return false;
            JSAMPROW row = ring.data() + size_t(y % ring_rows) * row_bytes;
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
                finish("JPEG image data is corrupt: Corrupt JPEG data: premature end of data segment");
                return false;
            }
            if (invert)
                for (size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<JSAMPLE>(255 - row[i]);
            {
                std::lock_guard lock(mutex);
                decoded = y + 1;
            }
            changed.notify_all();
        }
        return true;
    }

    bool wait_for_slot(int y) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || y - consumed < ring_rows; });
        return !stop;
    }

    void finish(std::string why) {
        {
            std::lock_guard lock(mutex);
            failure = std::move(why);
            done = true;
        }
        changed.notify_all();
    }

    // Starts decoding in the calling thread (the header's checks fail here, before any row), then
    // hands the rest to the reader.
    int start(VipsImage* im) {
        if (setjmp(errors.jump)) return fail(std::string("JPEG image data is corrupt: ") + errors.message);
        jpeg_start_decompress(&cinfo);
        if (int(cinfo.output_width) != im->Xsize || int(cinfo.output_height) != im->Ysize ||
            cinfo.output_components != im->Bands)
            return fail("JPEG image data is corrupt: the decoded size differs from the header");
        height = im->Ysize;
        row_bytes = size_t(im->Xsize) * size_t(im->Bands);
        ring_rows = std::min(height, kRingRows);
        try {
            ring.resize(row_bytes * size_t(ring_rows));
            reader = std::thread([this] { read_ahead(); });
        } catch (const std::exception&) {
            return fail("out of memory while decoding the JPEG image");
        }
        return 0;
    }

    int rows(VipsRegion* out) {
        if (!fault->message.empty()) return fail(fault->message);
        const VipsRect& r = out->valid;
        if (!started) {
            started = true;
            if (start(out->im) != 0) return -1;
        }
        if (r.top != next_row || r.left != 0 || r.width != out->im->Xsize)
            return fail("out of order read of the JPEG data at line " + std::to_string(r.top));
        for (int y = r.top; y < r.top + r.height; ++y) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return decoded > y || done; });
            if (decoded <= y) return fail(failure);
            lock.unlock();
            std::memcpy(VIPS_REGION_ADDR(out, 0, y), ring.data() + size_t(y % ring_rows) * row_bytes, row_bytes);
            lock.lock();
            consumed = y + 1;
            lock.unlock();
            changed.notify_all();
        }
        next_row = r.top + r.height;
        if (next_row == height) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done; });
            if (!failure.empty()) return fail(failure);
        }
        return 0;
    }
};

// The pixels of a PNG as 8-bit RGB, decoded by libpng for a lazily evaluated image, with the image
// data checked by that same decode: libvips' reader lets a cut or damaged stream through as black
// rows. Alpha is dropped without blending, grey and palettes expand to RGB, 16-bit samples keep
// their high byte, as the RGB working form has them.
struct PngRows {
    std::shared_ptr<DataFault> fault = std::make_shared<DataFault>();
    std::span<const uint8_t> data;
    size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool started = false;
    int passes = 1;
    int next_row = 0;
    // An interlaced picture arrives in seven passes over the whole frame: it is held whole.
    std::vector<uint8_t> whole;
    char message[256] = {};

    PngRows() = default;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;
    ~PngRows() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }

    static void read(png_structp p, png_bytep out, png_size_t n) {
        auto* s = static_cast<PngRows*>(png_get_io_ptr(p));
        if (s->data.size() - s->offset < n) png_error(p, "Not enough image data");
        std::memcpy(out, s->data.data() + s->offset, n);
        s->offset += n;
    }
    static void on_error(png_structp p, png_const_charp text) {
        auto* s = static_cast<PngRows*>(png_get_error_ptr(p));
        std::snprintf(s->message, sizeof s->message, "%s", text);
        png_longjmp(p, 1);
    }
    static void on_warning(png_structp, png_const_charp) {}

    Status begin(std::span<const uint8_t> d) {
        data = d;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
        if (!png || !(info = png_create_info_struct(png)))
            return Error("out of memory while decoding the PNG image");
        return {};
    }

    static int generate(VipsRegion* out, void*, void* a, void*, gboolean*) {
        return static_cast<PngRows*>(a)->rows(out);
    }

private:
    int fail(std::string text) {
        fault->message = std::move(text);
        vips_error("pngload", "%s", fault->message.c_str());
        return -1;
    }

    // What libpng's complaint means for the picture, in the words of the data check.
    std::string damage() const {
        std::string_view text = message;
        if (text == "Not enough image data") return "PNG image data is truncated";
        if (text.substr(0, 6) == "IDAT: ") text.remove_prefix(6);  // zlib's words, as the check had them
        return "PNG image data is corrupt (" + std::string(text) + ")";
    }

    // Header and transforms; every libpng error from here on longjmps into rows().
    void start(VipsImage* im) {
        png_set_read_fn(png, this, read);
        png_read_info(png, info);
        const int colour = png_get_color_type(png, info);
        png_set_expand_gray_1_2_4_to_8(png);
        if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
        // A palette with a transparency chunk expands to RGBA: that alpha goes too.
        if ((colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_strip_alpha(png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (int(png_get_image_width(png, info)) != im->Xsize ||
            int(png_get_image_height(png, info)) != im->Ysize || png_get_rowbytes(png, info) != size_t(im->Xsize) * 3)
            png_error(png, "the decoded size differs from the header");
        if (passes > 1) {
            whole.resize(size_t(im->Xsize) * 3 * size_t(im->Ysize));
            std::vector<png_bytep> rows(size_t(im->Ysize));
            for (size_t y = 0; y < rows.size(); ++y) rows[y] = whole.data() + y * size_t(im->Xsize) * 3;
            png_read_image(png, rows.data());
        }
    }

    int rows(VipsRegion* out) {
        if (!fault->message.empty()) return fail(fault->message);
        const VipsRect& r = out->valid;
        if (r.top != next_row || r.left != 0 || r.width != out->im->Xsize)
            return fail("out of order read of the PNG data at line " + std::to_string(r.top));
        if (setjmp(png_jmpbuf(png))) return fail(damage());
        if (!started) {
            started = true;
            start(out->im);
        }
        const size_t row_bytes = size_t(r.width) * 3;
        for (int y = r.top; y < r.top + r.height; ++y) {
            auto* row = reinterpret_cast<png_bytep>(VIPS_REGION_ADDR(out, 0, y));
            if (passes > 1)
                std::memcpy(row, whole.data() + size_t(y) * row_bytes, row_bytes);
            else
                png_read_row(png, row, nullptr);
        }
        next_row = r.top + r.height;
        if (next_row == out->im->Ysize) {
            png_read_end(png, nullptr);  // the stream must also end where the image does
            whole = {};
        }
        return 0;
    }
};

// A lazily decoding image with `header`'s metadata (its orientation above all) whose pixels come
// from `rows`, read strip by strip in order. `rgb8` gives it the RGB working form's fields.
template <class Rows>
Result<ImageRef> lazy_image(ImageRef header, std::unique_ptr<Rows> rows, bool rgb8) {
    ImageRef raw(vips_image_new());
    if (vips_image_pipelinev(raw.get(), VIPS_DEMAND_STYLE_THINSTRIP, header.get(), nullptr) != 0)
        return Error(vips_support::take_error("the image could not be decoded"));
    if (rgb8)
        vips_image_init_fields(raw.get(), header.get()->Xsize, header.get()->Ysize, 3, VIPS_FORMAT_UCHAR,
                               VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB, header.get()->Xres,
                               header.get()->Yres);
    Rows* state = rows.release();
    g_object_set_data_full(G_OBJECT(raw.get()), "trelluna-rows", state,
                           [](void* p) { delete static_cast<Rows*>(p); });
    if (vips_image_generate(raw.get(), nullptr, Rows::generate, nullptr, state, nullptr) != 0)
        return Error(vips_support::take_error("the image could not be decoded"));
    ImageRef seq;
    if (vips_sequential(raw.get(), seq.out(), "tile_height", 8, nullptr) != 0)
        return Error(vips_support::take_error("the image could not be decoded"));
    return seq;
}

Status check_webp_structure(std::span<const uint8_t> d) {
    uint32_t riff = uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24;
    if (uint64_t(riff) + 8 > d.size()) return Error("WebP data is truncated");
    return {};
}

// The formats read here are built into libvips; its optional modules (ImageMagick, PDF, HEIF,
// JPEG XL, slide formats) cost start-up time and would only widen what a hostile file can reach.
// libvips looks for them under $VIPSHOME/lib, so a home without them keeps them out.
constexpr const char* kModuleFreeVipsHome = "/nonexistent/trelluna360-vips";

}  // namespace

void keep_vips_modules_out() {
    if (!g_getenv("VIPSHOME")) g_setenv("VIPSHOME", kModuleFreeVipsHome, TRUE);
}

void ensure_vips_started() {
    static std::once_flag once;
    std::call_once(once, [] {
        // libvips allocates a strip buffer of a megabyte or more per strip and thread, zeroed, and
        // frees it soon after; by default glibc gives such blocks back to the kernel, and faulting
        // them in again page by page took a tenth of a resize. Freed blocks stay for reuse.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        // A process that did not prepare its environment at start (a tool, a benchmark) gets
        // the module-free home only while libvips starts.
        const bool own_home = !g_getenv("VIPSHOME");
        if (own_home) g_setenv("VIPSHOME", kModuleFreeVipsHome, TRUE);
        if (VIPS_INIT("trelluna360") != 0) vips_error_clear();
        if (own_home) g_unsetenv("VIPSHOME");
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
    // libjpeg's compression errors come under "VipsJpeg" (our loaders decode the JPEG pixels).
    if (from_saver)
        *from_saver =
            text.find("save") != std::string::npos || text.find("VipsJpeg") != std::string::npos;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // libvips stacks one line per failing layer; the first names the cause.
    if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text.empty() ? fallback : text;
}

Status data_fault(const std::shared_ptr<const DataFault>& fault) {
    if (fault && !fault->message.empty()) return Error(fault->message);
    return {};
}

Result<OpenedImage> open(std::span<const uint8_t> data, ImageFormat format, int shrink) {
    ensure_vips_started();
    void* buf = const_cast<uint8_t*>(data.data());
    ImageRef header;
    int rc = -1;
    OpenedImage opened;
    switch (format) {
        case ImageFormat::Jpeg: {
            TRY_STATUS(check_jpeg_structure(data));
            auto rows = std::make_unique<JpegRows>();
            TRY_STATUS(rows->begin(data, shrink));
            // libvips reads the header and metadata (orientation, colour profile); the pixels
            // are ours, so the data check rides on the one decode.
            if (vips_jpegload_buffer(buf, data.size(), header.out(), "shrink", shrink, "access",
                                     VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0)
                return Error(take_error("the image could not be decoded"));
            opened.fault = rows->fault;
            auto lazy = lazy_image(std::move(header), std::move(rows), false);
            if (!lazy) return std::move(lazy).error();
            opened.image = std::move(lazy).value();
            return opened;
        }
        case ImageFormat::Png: {
            TRY_STATUS(check_png_structure(data));
            auto rows = std::make_unique<PngRows>();
            TRY_STATUS(rows->begin(data));
            if (vips_pngload_buffer(buf, data.size(), header.out(), "access", VIPS_ACCESS_SEQUENTIAL,
                                    "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0)
                return Error(take_error("the image could not be decoded"));
            opened.fault = rows->fault;
            auto lazy = lazy_image(std::move(header), std::move(rows), true);
            if (!lazy) return std::move(lazy).error();
            opened.image = std::move(lazy).value();
            return opened;
        }
        case ImageFormat::Webp:
            TRY_STATUS(check_webp_structure(data));
            rc = vips_webpload_buffer(buf, data.size(), header.out(), "scale", 1.0 / shrink, "access",
                                      VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        default:
            break;
    }
    if (rc != 0) return Error(take_error("the image could not be decoded"));
    opened.image = std::move(header);
    return opened;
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

Result<std::vector<uint8_t>> save_jpeg(VipsImage* rgb8, unsigned quality, size_t reserve) {
    uint32_t w = static_cast<uint32_t>(vips_image_get_width(rgb8));
    uint32_t h = static_cast<uint32_t>(vips_image_get_height(rgb8));
    if (w > kJpegMaxSide || h > kJpegMaxSide)
        return Error("JPEG cannot record a picture of " + std::to_string(w) + "×" + std::to_string(h) +
                     " pixels: each side may be at most 65535 pixels");
    int q = static_cast<int>(std::clamp(quality, 1u, 100u));
    VipsForeignSubsample sub = quality < 90 ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF;
    // The encoder writes straight into a buffer reserved up front, at half the input's size, and
    // grown only when the picture compresses worse than that: no copy of the whole output after
    // the pipeline has run.
    std::vector<uint8_t> out;
    out.reserve(reserve ? reserve : size_t(w) * h / 4);
    std::unique_ptr<VipsTargetCustom, decltype(&g_object_unref)> target(vips_target_custom_new(),
                                                                        g_object_unref);
    if (!target) return Error("JPEG エンコードに失敗しました: no output target");
    g_signal_connect(
        target.get(), "write",
        G_CALLBACK(+[](VipsTargetCustom*, const void* p, gint64 n, void* to) -> gint64 {
            auto* bytes = static_cast<std::vector<uint8_t>*>(to);
            try {  // nothing may unwind through libvips' C frames
                bytes->insert(bytes->end(), static_cast<const uint8_t*>(p),
                              static_cast<const uint8_t*>(p) + n);
            } catch (const std::bad_alloc&) {
                return -1;
            }
            return n;
        }),
        &out);
    if (vips_jpegsave_target(rgb8, VIPS_TARGET(target.get()), "Q", q, "subsample_mode", sub,
                             "optimize_coding", FALSE, "interlace", FALSE, "strip", TRUE,
                             nullptr) != 0) {
        bool from_saver = false;
        std::string text = take_error("the JPEG encoder failed", &from_saver);
        if (!from_saver) return Error(text);
        return Error("JPEG エンコードに失敗しました: " + text);
    }
    return out;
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
    const std::shared_ptr<const DataFault> fault = opened->fault;
    ImageRef img = std::move(opened->image);
    TRY_STATUS(check_memory_limit(img.get()));
    if (options.apply_orientation) {
        auto upright = apply_orientation(std::move(img));
        TRY_STATUS(data_fault(fault));
        if (!upright) return std::move(upright).error();
        img = std::move(upright).value();
    }
    auto rgb = to_rgb8(std::move(img));
    if (!rgb) return std::move(rgb).error();
    auto pixels = realize_rgb(rgb->get());
    TRY_STATUS(data_fault(fault));
    return pixels;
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
