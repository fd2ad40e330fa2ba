// startup.log beside settings.json: the window set-up's lines, kept where a user of the windowed
// program can find them. "[<UTC RFC 3339 time>] <message>" per line; over 1,000,000 bytes the
// file becomes startup.log.bak (or is emptied when that rename fails).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace trelluna {

inline constexpr std::uintmax_t kStartupLogLimit = 1'000'000;

// 2026-03-01T09:15:02.480137200+00:00: a fraction of 3, 6 or 9 digits only when not zero.
std::string format_log_timestamp(std::chrono::system_clock::time_point t);

// Appends one line in `dir`; every failure is swallowed.
void append_startup_log(const std::filesystem::path& dir, std::string_view message,
                        std::chrono::system_clock::time_point now);

// Appends one line to the configuration folder's startup.log, now.
void write_startup_log(std::string_view message);

}  // namespace trelluna
