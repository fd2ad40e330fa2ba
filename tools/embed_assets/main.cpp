// embed_assets <dist folder> <output folder>: writes assets.bin and assets_table.cpp.
#include <cstdio>
#include <exception>

#include "embed_assets.hpp"

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage. Exit code 1 means a missing front end or any thrown error.
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed_assets <dist folder> <output folder>\n");
        return 2;
    }
    try {
        namespace fs = std::filesystem;
        fs::path dist = argv[1], out = argv[2];
        // Checks for index.html before any output is written, so an unbuilt front end fails early.
        if (!fs::is_regular_file(dist / "index.html")) {
            std::fprintf(stderr, "embed_assets: %s has no index.html; build the front end first\n",
                         dist.string().c_str());
            return 1;
        }
        fs::create_directories(out);
        auto assets = trelluna::embed::pack_folder(dist);
        // Made absolute before it is handed to generate_table, so the generated source does not
        // depend on the current directory.
        fs::path blob_path = fs::absolute(out / "assets.bin");
        auto table = trelluna::embed::generate_table(assets, blob_path);
        // The blob and the source are written separately, and each is compared with its existing
        // file.
        trelluna::embed::write_if_changed(blob_path, table.blob);
        trelluna::embed::write_if_changed(out / "assets_table.cpp", table.source);
        std::printf("embed_assets: %zu files, %zu compressed bytes\n", assets.size(),
                    table.blob.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "embed_assets: %s\n", e.what());
        return 1;
    }
}
