// Office documents to PDF through the converters the machine offers, and the report of which
// ones it offers. On Linux that is LibreOffice, run headless with a private profile per
// conversion; Microsoft Office automation does not exist here and reports itself unavailable.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

enum class ConverterChoice { Auto, MsOffice, LibreOffice };

// ASCII-lower-cased, compared exactly: ms/office/msoffice, lo/libre/libreoffice, else auto.
ConverterChoice parse_converter_choice(std::string_view text);

// Where the converters are looked for and how long they may run. Tests point it elsewhere.
struct ConverterEnvironment {
    std::vector<std::filesystem::path> soffice_candidates;  // tried in order, first existing wins
    std::string path_value;                                 // then searched for soffice, libreoffice
    std::filesystem::path temp_root;                        // the process's temporary folder
    std::chrono::milliseconds conversion_timeout{120'000};
    std::chrono::milliseconds probe_timeout{30'000};

    static ConverterEnvironment from_process();
};

std::optional<std::filesystem::path> find_soffice(const ConverterEnvironment& env);

// The PDF's bytes, or "PDF変換に失敗しました:" and one line per converter tried, or one of the
// fixed texts for the temporary folder, the input file and the output file.
Result<std::vector<uint8_t>> convert_office_file_to_pdf(std::span<const uint8_t> document,
                                                        std::string_view file_name,
                                                        ConverterChoice choice,
                                                        const ConverterEnvironment& env);

// {platform, libreOfficePath, msWord, msExcel, msPowerPoint, powershellVersion}; never fails.
Json diagnose_converters(const ConverterEnvironment& env);

}  // namespace trelluna
