/*
 * Writes startup.log lines stamped in UTC. append_startup_log rotates an oversized file before
 * appending, and write_startup_log finds the configuration folder, then calls it with the current
 * time.
 */
#include "lib/startup_log.hpp"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "commands/app_settings/settings_file.hpp"

namespace trelluna {

namespace fs = std::filesystem;

std::string format_log_timestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    int64_t secs = ns_total / 1'000'000'000;
    int64_t ns = ns_total % 1'000'000'000;
    // Truncating division leaves a negative remainder before the epoch. For example, -1 ns becomes
    // second -1 with 999999999 ns, so the fraction stays positive.
    if (ns < 0) {
        ns += 1'000'000'000;
        --secs;
    }
    const std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char base[32];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = base;
    if (ns != 0) {
        char frac[16];
        // The shortest of the three widths that loses no digits. For example, 480000000 ns gives
        // ".480" and 480137000 ns gives ".480137".
        if (ns % 1'000'000 == 0)
            std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(ns / 1'000'000));
        else if (ns % 1'000 == 0)
            std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(ns / 1'000));
        else
            std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(ns));
        out += frac;
    }
    return out + "+00:00";
}

void append_startup_log(const fs::path& dir, std::string_view message,
                        std::chrono::system_clock::time_point now) {
    const fs::path log = dir / "startup.log";
    std::error_code ec;
    const auto size = fs::file_size(log, ec);
    // Only strictly over the limit. A missing file sets ec and skips rotation.
    if (!ec && size > kStartupLogLimit) {
        fs::rename(log, dir / "startup.log.bak", ec);
        // A failed rename empties the log in place, so it still cannot grow without bound.
        if (ec) fs::resize_file(log, 0, ec);
    }
    std::string line = "[" + format_log_timestamp(now) + "] ";
    line.append(message);
    line += '\n';
    // If the file cannot be opened, the line is dropped without a report.
    if (std::FILE* f = std::fopen(log.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

void write_startup_log(std::string_view message) {
    auto dir = ensure_app_dir();
    if (!dir) return;
    append_startup_log(*dir, message, std::chrono::system_clock::now());
}

}  // namespace trelluna
