/*
 * Turns a page's export call into a finished tour export. decode_export_args builds ExportArgs
 * from the call record. export_tour_core then checks the mode and asset ids, processes the chosen
 * inputs largest-first on a task arena sized by export_worker_count, and merges each input's files
 * and path replacements. It rewrites the tour JSON text with those replacements, encrypts it for
 * the non-singlefile modes when a password is set, and hands it to the singlefile, archive or
 * folder writer. A shared cancel flag is cleared at the start and checked after processing and
 * after folder writing, and progress events mark the processing, writing and done stages.
 */
#include "commands/export/export_tour.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <thread>

#include "commands/export/encryption.hpp"
#include "commands/export/export_assets.hpp"
#include "commands/export/export_writers.hpp"
#include "commands/export/spill_folder.hpp"
#include "common/args.hpp"
#include "common/cancel_flags.hpp"

namespace trelluna {

namespace fs = std::filesystem;

// Fixes the event name so every export stage reports under "export_progress".
void emit_export_progress(EventSink& events, const char* stage, uint64_t current, uint64_t total,
                          std::optional<std::string> message) {
    emit_progress(events, "export_progress", stage, current, total, std::move(message));
}

namespace {

// `files` chooses which payload field each entry carries: a source path on disk or inline base64.
std::vector<ExportAssetInput> decode_assets(ArgRecord& r, const char* field, const char* record,
                                            bool files) {
    std::vector<ExportAssetInput> out;
    for (ArgRecord& e : r.record_list(field, record, true)) {
        ExportAssetInput in;
        in.id = e.text("id");
        in.file_name = e.text("fileName");
        if (files)
            in.source_path = e.text("sourcePath");
        else
            in.data_base64 = e.text("dataBase64");
        // Stops at the first entry after which the reader reports a failure and returns an empty
        // list; the caller's final r.ok() check turns that failure into the rejection.
        if (!r.ok()) return {};
        out.push_back(std::move(in));
    }
    return out;
}

// The work an input will take, as far as its size tells.
uint64_t input_cost(const ExportAssetInput& in) {
    // Four base64 characters encode three bytes, so 400 characters count as 300; padding is not
    // subtracted, so this is only an estimate.
    if (in.data_base64) return in.data_base64->size() / 4 * 3;
    std::error_code ec;
    const uintmax_t size = fs::file_size(*in.source_path, ec);
    // A file whose size cannot be read costs 0, so it sorts to the end of the work order instead
    // of failing here.
    return ec ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

std::optional<ExportArgs> decode_export_args(const Json& call_args, Outcome& rejection) {
    ArgRecord r(call_args, "export_tour", "args", "ExportArgs");
    ExportArgs a;
    a.output_path = r.text("outputPath");
    a.mode = r.text("mode");
    a.tour_json = r.text("tourJson");
    a.skin_css = r.text("skinCss");
    a.html_template = r.text("htmlTemplate");
    a.runtime_js = r.text("runtimeJs");
    // The value is read only so that a record missing it is rejected.
    r.text("threeJs");  // required by the record, read by no part of the export
    a.assets = decode_assets(r, "assets", "ProjectAsset", false);
    a.asset_sources = decode_assets(r, "assetSources", "AssetSource", true);
    // Each limit passed to unsigned_int matches the width of the cast that follows.
    a.max_image_size = static_cast<uint32_t>(r.unsigned_int("maxImageSize", kU32Max));
    a.jpeg_quality = static_cast<uint8_t>(r.unsigned_int("jpegQuality", kU8Max));
    if (auto f = r.optional_text("imageFormat")) a.image_format = *f;
    a.zip_output = r.boolean("zipOutput", false);
    a.include_embed_snippet = r.boolean("includeEmbedSnippet", false);
    // Defaults to 0, which export_worker_count treats as "choose from the core count".
    a.export_threads = r.unsigned_int("exportThreads", kU64Max, 0);
    a.password = r.optional_text("password");
    for (ArgRecord& e : r.record_list("extraFiles", "ExtraFile", true)) {
        ExtraFile f{e.text("path"), e.text("content")};
        a.extra_files.push_back(std::move(f));
    }
    a.viewer_package = r.boolean("viewerPackage", false);
    a.generate_mobile_images = r.boolean("generateMobileImages", false);
    a.mobile_image_max_size = static_cast<uint32_t>(r.unsigned_int("mobileImageMaxSize", kU32Max, 2048));
    a.mobile_image_quality = static_cast<uint8_t>(r.unsigned_int("mobileImageQuality", kU8Max, 70));
    a.panorama_asset_ids = r.text_list("panoramaAssetIds", std::vector<std::string>{});
    a.thumbnail_needed_asset_ids = r.text_list("thumbnailNeededAssetIds", std::vector<std::string>{});
    // Every field is read before the single check, so one rejection covers whatever the reader
    // found wrong.
    if (!r.ok()) {
        rejection = r.rejection();
        return std::nullopt;
    }
    return a;
}

// For example, 0 threads on 8 cores gives 4 workers, 16 threads on 8 cores gives 8, and 0 threads
// on 1 core gives 1; a core count of 0 is treated as 1.
size_t export_worker_count(uint64_t export_threads, unsigned cores) {
    if (cores == 0) cores = 1;
    if (export_threads > 0) return static_cast<size_t>(std::min<uint64_t>(export_threads, cores));
    return std::max<size_t>(1, cores / 2);
}

Result<std::string> export_tour_core(const ExportArgs& args, EventSink& events,
                                     const ImageDecoder& decoder) {
    // Cleared first so that a cancel left over from an earlier export cannot stop this one.
    export_cancel_flag().store(false);
    // Refused before any work: a mode we cannot write, or an id that would leave images/.
    if (args.mode != "singlefile" && args.mode != "webserver" && args.mode != "pwa")
        return Error("unknown export mode: " + args.mode);
    // Asset sources on disk take priority; the inline assets are used only when that list is
    // empty.
    const std::vector<ExportAssetInput>& inputs =
        args.asset_sources.empty() ? args.assets : args.asset_sources;
    for (const auto& in : inputs)
        if (!is_safe_asset_id(in.id)) return Error("invalid asset id: " + in.id);

    emit_export_progress(events, "processing", 0,
                         std::max(args.assets.size(), args.asset_sources.size()), "画像処理を開始");

    AssetPassSettings settings = AssetPassSettings::from(args);
    std::error_code absolute_failed;
    auto spill = SpillFolder::create(
        fs::absolute(fs::path(args.output_path), absolute_failed).parent_path());
    if (!spill) return std::move(spill).error();
    std::atomic<uint64_t> finished{0};
    // One slot per input, filled by index, so the merge below follows input order whichever worker
    // finished first.
    std::vector<std::optional<Result<AssetOutput>>> results(inputs.size());
    {
        size_t workers = export_worker_count(args.export_threads, std::thread::hardware_concurrency());
        // Largest first, each worker taking the next as it frees: a big panorama started last
        // would keep the pass running long after the other workers ran dry.
        std::vector<size_t> order(inputs.size());
        std::vector<uint64_t> cost(inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            order[i] = i;
            cost[i] = input_cost(inputs[i]);
        }
        // stable_sort keeps equal-cost inputs in their original order; for example, costs 10, 50,
        // 50, 5 give the order 1, 2, 0, 3.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return cost[a] > cost[b]; });
        std::atomic<size_t> next{0};
        // The arena caps concurrency at `workers`. With simple_partitioner, each parallel_for
        // index becomes one loop that keeps claiming the next position from `next` until the order
        // is used up.
        tbb::task_arena arena(static_cast<int>(workers));
        arena.execute([&] {
            tbb::parallel_for(
                size_t(0), workers,
                [&](size_t) {
                    // Each worker builds its own context over the shared settings, spill folder,
                    // event sink and finished counter.
                    AssetPassContext ctx{settings, decoder, **spill, events, finished, inputs.size()};
                    for (size_t k; (k = next.fetch_add(1)) < order.size();)
                        results[order[k]].emplace(process_export_asset(inputs[order[k]], ctx));
                },
                tbb::simple_partitioner());
        });
    }

    std::vector<ExportedFile> files;
    std::vector<PathReplacement> replacements;
    // Every slot is filled once execute returns. The first failed input, in input order, ends the
    // export with its error.
    for (auto& r : results) {
        if (!r->ok()) return r->error();
        for (auto& f : r->value().files) files.push_back(std::move(f));
        for (auto& p : r->value().replacements) replacements.push_back(std::move(p));
    }
    results.clear();

    // The replacements are applied to a copy, one after another, each over the text left by the
    // previous one. Within one replacement, matches are taken left to right without overlap.
    ExportArgs record = args;
    for (const auto& rep : replacements) {
        std::string& doc = record.tour_json;
        std::string next;
        next.reserve(doc.size());
        size_t pos = 0;
        for (size_t hit; (hit = doc.find(rep.from, pos)) != std::string::npos;
             pos = hit + rep.from.size()) {
            next.append(doc, pos, hit - pos);
            next += rep.to;
        }
        next.append(doc, pos, std::string::npos);
        doc = std::move(next);
    }
    // Checked before any output is written, so a cancel during processing leaves nothing on disk.
    if (export_cancel_flag().load()) return Error(kExportCancelled);
    emit_export_progress(events, "writing", 0, files.size(), "ファイル書き出し中");

    Result<std::string> written = Error("unknown export mode: " + args.mode);
    if (args.mode == "singlefile") {
        written = write_singlefile_export(record, files);
    } else {
        // Encryption happens only on this branch, so the singlefile writer receives the tour JSON
        // as rewritten above.
        if (record.has_password()) {
            auto envelope = encrypt_tour_json(record.tour_json, *record.password);
            if (!envelope) return envelope.error();
            record.tour_json = std::move(*envelope);
        }
        written = record.zip_output ? write_export_archive(record, files, events)
                                    : write_export_folder(record, files, events);
    }
    if (!written) return written.error();
    // A cancel seen after writing is reported only for folder output; archive and singlefile
    // results are returned as written.
    if (export_cancel_flag().load() && !record.zip_output && args.mode != "singlefile")
        return Error(kExportCancelled);
    emit_export_progress(events, "done", files.size(), files.size(), std::nullopt);
    return written;
}

void register_export_commands(CommandRegistry& registry) {
    registry.add("export_tour", CommandKind::Async, [](const Json& call, CommandContext& ctx) {
        Outcome rejection;
        auto args = decode_export_args(call, rejection);
        if (!args) return rejection;
        // Built on the first export call and shared by every later one.
        static const ImageDecoder decoder = default_image_decoder();
        auto written = export_tour_core(*args, ctx.events, decoder);
        if (!written) return Outcome(written.error());
        return Outcome(Json(*written));
    });
    registry.add("write_extra_files", CommandKind::Async, [](const Json& call, CommandContext&) {
        ArgRecord r(call, "write_extra_files", "args", "WriteExtraFilesArgs");
        std::string output = r.text("outputPath");
        std::vector<ExtraFile> files;
        for (ArgRecord& e : r.record_list("extraFiles", "ExtraFile", false))
            files.push_back({e.text("path"), e.text("content")});
        if (!r.ok()) return r.rejection();
        Status st = write_extra_files(output, files);
        if (!st) return Outcome(st.error());
        // Success carries a null JSON result; a failed write returns its error as the outcome.
        return Outcome(Json(nullptr));
    });
}

}  // namespace trelluna
