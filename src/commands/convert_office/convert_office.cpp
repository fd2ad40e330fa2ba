/*
 * Converts a document to PDF on Linux by writing it into a private temporary folder and running
 * soffice headless on it. convert_office_file_to_pdf tries the converters the choice allows, in a
 * fixed order. The MsOffice attempt always fails here with a message, so only the soffice attempt
 * can produce a PDF, and every failure message is gathered into the final error. The temporary
 * folder, holding the input, the output and a soffice profile of its own, is removed by
 * TempFolder's destructor on every return. ConverterEnvironment supplies the candidate paths, PATH
 * and timeouts, and diagnose_converters reports what it finds.
 */
#include "commands/convert_office/convert_office.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/child_process.hpp"
#include "common/file_name.hpp"
#include "common/regular_file.hpp"

namespace fs = std::filesystem;

namespace trelluna {

namespace {

constexpr const char* kLibreOfficeDownload = "https://www.libreoffice.org/download/download-libreoffice/";
// Used both as the MsOffice failure message and as the detail of each office entry in
// diagnose_converters.
constexpr const char* kMsOfficeUnavailable = "Microsoft Office の自動化は Linux では利用できません";

// The conversion folder, removed with everything in it however the call ends.
struct TempFolder {
    // Stays empty until mkdtemp succeeds, so an earlier return removes nothing.
    fs::path path;
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when the removal fails.
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Only A to Z are changed; every other byte, including UTF-8 sequences, is copied unchanged.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The text after the last dot; empty without a dot, with a trailing dot, or when the only dot
// starts the name.
std::string extension_of(const std::string& name) {
    // For example, "Report.DOCX" gives "docx", ".bashrc" gives "", and "a." gives "", because
    // substr at the end returns an empty string.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return lower_ascii(name.substr(dot + 1));
}

// For example, "plan.v2.xlsx" gives "plan.v2", while ".bashrc" is returned whole.
std::string stem_of(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Percent-encodes every byte except letters, digits and '/', '-', '.', '_', '~'. A space, for
// example, becomes %20, so any path can be passed as the URL in -env:UserInstallation.
std::string file_url(const fs::path& p) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// O_EXCL fails if anything already exists at the path, and the file is created with mode 0600. Any
// failure, including one from close, returns false.
bool write_new_file(const fs::path& path, std::span<const uint8_t> bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin without making progress.
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    return ::close(fd) == 0;
}

struct Attempt {
    bool ok = false;
    std::string failure;
};

// Always returns ok = false; the extension only decides which of the two messages is given.
Attempt run_ms_office(const std::string& extension) {
    static const char* known[] = {"doc", "docx", "rtf", "odt", "xls", "xlsx",
                                  "csv", "ods", "ppt", "pptx", "odp"};
    bool supported = false;
    for (const char* k : known) supported = supported || extension == k;
    if (!supported) return {false, "MS Office は対応外の拡張子: " + extension};
    return {false, kMsOfficeUnavailable};
}

Attempt run_libreoffice(const ConverterEnvironment& env, const fs::path& work, const fs::path& profile,
                        const fs::path& input) {
    auto soffice = find_soffice(env);
    if (!soffice)
        return {false, std::string("LibreOffice が見つかりません。") + kLibreOfficeDownload +
                           " からインストール、または MS Office をインストールしてください。"};
    ChildOptions options;
    options.timeout = env.conversion_timeout;
    // -env:UserInstallation points soffice at the profile folder of this conversion instead of the
    // user's own.
    auto run = run_child(*soffice,
                         {"-env:UserInstallation=" + file_url(profile), "--headless", "--norestore",
                          "--nolockcheck", "--convert-to", "pdf", "--outdir", work.string(),
                          input.string()},
                         options);
    if (!run) return {false, "LibreOffice の起動に失敗"};
    // The timeout count is divided by 1000 for the message; for example, 120000 gives 120.
    if (run->timed_out)
        return {false, "LibreOffice が " + std::to_string(env.conversion_timeout.count() / 1000) +
                           " 秒以内に終了しなかったため中止しました"};
    // A signal-ended or non-zero exit fails, with stderr and stdout made valid UTF-8 and trimmed.
    if (!run->exited || run->exit_code != 0)
        return {false, "LibreOffice 変換失敗:\nstderr: " + trim(sanitize_utf8(run->err)) +
                           "\nstdout: " + trim(sanitize_utf8(run->out))};
    return {true, {}};
}

}  // namespace

// Matching ignores case; anything not recognised, the empty text included, selects Auto.
ConverterChoice parse_converter_choice(std::string_view text) {
    std::string t = lower_ascii(text);
    if (t == "ms" || t == "office" || t == "msoffice") return ConverterChoice::MsOffice;
    if (t == "lo" || t == "libre" || t == "libreoffice") return ConverterChoice::LibreOffice;
    return ConverterChoice::Auto;
}

// temp_root falls back to /tmp when temp_directory_path reports an error.
ConverterEnvironment ConverterEnvironment::from_process() {
    ConverterEnvironment env;
    env.soffice_candidates = {"/usr/bin/soffice", "/usr/local/bin/soffice",
                              "/usr/lib/libreoffice/program/soffice",
                              "/opt/libreoffice/program/soffice", "/snap/bin/libreoffice"};
    const char* path = std::getenv("PATH");
    env.path_value = path ? path : "";
    std::error_code ec;
    env.temp_root = fs::temp_directory_path(ec);
    if (ec) env.temp_root = "/tmp";
    return env;
}

// The fixed candidates are checked first, in their listed order, for existence only. After them,
// PATH is searched for soffice and then for libreoffice.
std::optional<fs::path> find_soffice(const ConverterEnvironment& env) {
    for (const fs::path& p : env.soffice_candidates) {
        std::error_code ec;
        if (fs::exists(p, ec)) return p;
    }
    if (auto p = find_on_path("soffice", env.path_value)) return p;
    return find_on_path("libreoffice", env.path_value);
}

Result<std::vector<uint8_t>> convert_office_file_to_pdf(std::span<const uint8_t> document,
                                                        std::string_view file_name,
                                                        ConverterChoice choice,
                                                        const ConverterEnvironment& env) {
    // A private folder (mode 0700) per conversion; the clock only makes its name readable.
    TempFolder temp;
    {
        std::error_code ec;
        // The error is ignored here; if the root is unusable, mkdtemp fails next and that is
        // reported.
        fs::create_directories(env.temp_root, ec);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
        // mkdtemp replaces XXXXXX to make the name unique and creates the folder with mode 0700. A
        // clock before the epoch is clamped to 0.
        std::string tmpl = (env.temp_root / ("trelluna_pdf_" + std::to_string(ms > 0 ? ms : 0) + "_XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) return Error("一時ディレクトリの作成に失敗");
        temp.path = tmpl;
    }
    const fs::path work = temp.path / "work";
    const fs::path profile = temp.path / "profile";
    {
        std::error_code ec;
        if (!fs::create_directory(work, ec) || !fs::create_directory(profile, ec))
            return Error("一時ディレクトリの作成に失敗");
    }

    std::string name = sanitize_file_name(file_name);
    // "", "." and ".." would name the folder itself or its parent.
    if (name.empty()) name = "document";
    // "." becomes "_" and ".." becomes "__", so the input stays a file inside work.
    if (name == "." || name == "..") name = std::string(name.size(), '_');
    const fs::path input = work / name;
    if (!write_new_file(input, document)) return Error("一時ファイルの書き込みに失敗");
    // soffice names its output after the input's stem in the output folder; "plan.v2.xlsx", for
    // example, leads to "plan.v2.pdf".
    const fs::path output = work / (stem_of(name) + ".pdf");
    const std::string extension = extension_of(name);

    std::vector<std::pair<const char*, int>> order;
    // 0 marks the MsOffice attempt and 1 the soffice attempt; Auto lists both, MsOffice first.
    if (choice != ConverterChoice::LibreOffice) order.push_back({"MsOffice", 0});
    if (choice != ConverterChoice::MsOffice) order.push_back({"LibreOffice", 1});

    std::string failures;
    for (const auto& [converter, which] : order) {
        Attempt a = which == 0 ? run_ms_office(extension) : run_libreoffice(env, work, profile, input);
        if (a.ok) {
            std::error_code ec;
            // For an input named "scan.pdf" the expected output is the input itself, so its
            // existence proves nothing and the attempt counts as failed.
            if (!fs::exists(output, ec) || output == input) {
                a = {false, "変換は成功扱いだがPDFファイルが生成されていません"};
            } else {
                // What the converter left is read only when it is a regular file: a FIFO or a
                // link to a device in its place would block or never end.
                auto pdf = read_regular_file(output, [&](int) { return Error("変換後PDFが見つかりません: " + output.string()); });
                // A read error is returned at once, without trying the next converter.
                if (!pdf) return std::move(pdf).error();
                return std::vector<uint8_t>(pdf->begin(), pdf->end());
            }
        }
        if (!failures.empty()) failures += '\n';
        // Each failure becomes a line such as "[LibreOffice] ...", and the lines are joined with
        // newlines.
        failures += std::string("[") + converter + "] " + a.failure;
    }
    return Error("PDF変換に失敗しました:\n" + failures);
}

// The three office entries share one unavailable object, and libreOfficePath is null when no
// soffice is found.
Json diagnose_converters(const ConverterEnvironment& env) {
    Json out = Json::object();
    out["platform"] = "linux";
    auto soffice = find_soffice(env);
    out["libreOfficePath"] = soffice ? Json(soffice->string()) : Json(nullptr);
    const Json unavailable = {{"available", false}, {"detail", kMsOfficeUnavailable}};
    out["msWord"] = unavailable;
    out["msExcel"] = unavailable;
    out["msPowerPoint"] = unavailable;
    // PowerShell exists on Linux as pwsh; report its version when it is installed.
    out["powershellVersion"] = nullptr;
    if (auto pwsh = find_on_path("pwsh", env.path_value)) {
        ChildOptions options;
        options.timeout = env.probe_timeout;
        auto run = run_child(*pwsh,
                             {"-NoProfile", "-NonInteractive", "-Command",
                              "$PSVersionTable.PSVersion.ToString()"},
                             options);
        // The version is set only after a clean exit with non-empty output; otherwise
        // powershellVersion stays null.
        if (run && run->exited && run->exit_code == 0) {
            std::string v = trim(sanitize_utf8(run->out));
            if (!v.empty()) out["powershellVersion"] = v;
        }
    }
    return out;
}

}  // namespace trelluna
