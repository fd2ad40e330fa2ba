// Small POSIX helpers for working inside one folder by descriptor, so that no path is resolved
// twice and links inside the folder are seen as links.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "common/fd.hpp"

namespace trelluna::asset_cache {

struct ListedEntry {
    std::string name;
    struct stat own {};       // the entry itself (a link's own metadata)
    bool regular_followed = false;  // names a regular file when links are followed
    struct stat followed {};
};

// Entries of the folder open at `dir_fd` in listing order ("." and ".." left out). Entries whose
// metadata cannot be read are left out as well. An error gives none (errno set).
inline std::optional<std::vector<ListedEntry>> list_entries(int dir_fd) {
    int dup_fd = ::dup(dir_fd);
    if (dup_fd < 0) return std::nullopt;
    DIR* d = ::fdopendir(dup_fd);
    if (!d) {
        ::close(dup_fd);
        return std::nullopt;
    }
    ::rewinddir(d);
    std::vector<ListedEntry> out;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        ListedEntry le;
        le.name = name;
        if (::fstatat(dir_fd, name.c_str(), &le.own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        le.regular_followed = ::fstatat(dir_fd, name.c_str(), &le.followed, 0) == 0 && S_ISREG(le.followed.st_mode);
        out.push_back(std::move(le));
    }
    ::closedir(d);
    return out;
}

inline bool folder_is_empty(int dir_fd) {
    auto entries = list_entries(dir_fd);
    return entries && entries->empty();
}

}  // namespace trelluna::asset_cache
