// preview_serve <folder>: serves <folder> with the preview server, prints its address and runs
// until standard input closes. The folder's parent stands in for the cache folder.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "commands/preview_server/preview_server.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_serve <folder inside a cache folder>\n");
        return 2;
    }
    std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    auto info = trelluna::start_preview_server(folder.parent_path(), folder.string(), std::nullopt);
    if (!info) {
        std::fprintf(stderr, "%s\n", info.error().message().c_str());
        return 1;
    }
    std::printf("%s\n", info->url.c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    trelluna::stop_preview_server();
    return 0;
}
