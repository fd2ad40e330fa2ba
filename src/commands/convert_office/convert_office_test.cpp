#include "commands/convert_office/convert_office.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "common/file_name.hpp"
#include "commands/image_ops/base64.hpp"
#include "commands/image_ops/test_support.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace trelluna {
namespace {

// Byte vectors become text so that PDF contents can be compared with expected strings and
// searched.
std::string as_text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// The LibreOffice line expected whenever no soffice is found; the Auto case in
// EveryFailureEndsWithItsLines ends with it.
const std::string kNotFound = "LibreOffice が見つかりません。https://www.libreoffice.org/download/download-libreoffice/ "
                              "からインストール、または MS Office をインストールしてください。";

// A folder with stand-ins for LibreOffice, and the temporary folder conversions use.
struct FakeConverters : ::testing::Test {
    fs::path root;
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array,
        // not a literal.
        char tmpl[] = "/tmp/trelluna-office-XXXXXX";
        root = mkdtemp(tmpl);
        // The temporary root that fake() and the failure cases hand to conversions, and the only
        // folder conversion_folders_left scans.
        fs::create_directories(root / "tmp");
    }
    // remove_all also clears the fake scripts, their logs and any leftover conversion folders.
    void TearDown() override { fs::remove_all(root); }

    // A program `soffice` in its own folder running `body` (a POSIX sh script) with the
    // arguments; it logs them one a line to args.log.
    ConverterEnvironment fake(const std::string& name, const std::string& body) {
        fs::path dir = root / name;
        fs::create_directories(dir);
        // The redirect truncates args.log on each run, so logged_args always shows the latest call
        // only; the body follows with the same positional arguments.
        std::ofstream(dir / "soffice") << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << (dir / "args.log").string()
                                       << "'\n" << body << "\n";
        // owner_all includes owner execute; without it the script could not be started and the
        // conversion would fail at launch.
        fs::permissions(dir / "soffice", fs::perms::owner_all);
        ConverterEnvironment env;
        // The fake's folder sits after a relative entry in the search path, and no soffice
        // candidates are set.
        env.path_value = "relative:" + dir.string();
        env.temp_root = root / "tmp";
        // A 2 s limit lets the hanging fake in EveryFailureEndsWithItsLines be stopped well inside
        // that test's 10 s bound.
        env.conversion_timeout = 2s;
        return env;
    }
    std::vector<std::string> logged_args(const std::string& name) {
        std::vector<std::string> out;
        // A missing log yields an empty list, since the stream simply fails to open.
        std::ifstream in(root / name / "args.log");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    size_t conversion_folders_left() {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(root / "tmp"))
            n += e.path().filename().string().rfind("trelluna_pdf_", 0) == 0;
        return n;
    }
};

// Writes "<outdir>/<stem>.pdf" holding "%PDF-fake " and the input, as LibreOffice would.
const char* kConverts = R"(
while [ $# -gt 0 ]; do
  case "$1" in --outdir) out="$2"; shift ;; *) in="$1" ;; esac
  shift
done
base=$(basename "$in"); stem="${base%.*}"; [ -z "$stem" ] && stem="$base"
{ printf '%%PDF-fake '; cat "$in"; } > "$out/$stem.pdf"
)";

TEST(ConverterChoice, ParsedWithoutRegardToAsciiCase) {
    struct Case {
        const char* text;
        ConverterChoice want;
    } cases[] = {
        {"ms", ConverterChoice::MsOffice},       {"OFFICE", ConverterChoice::MsOffice},
        {"MsOffice", ConverterChoice::MsOffice}, {"LibreOffice", ConverterChoice::LibreOffice},
        {"LO", ConverterChoice::LibreOffice},    {"libre", ConverterChoice::LibreOffice},
        {"auto", ConverterChoice::Auto},         {"", ConverterChoice::Auto},
        {"pdf", ConverterChoice::Auto},          {" ms", ConverterChoice::Auto},
        {"word", ConverterChoice::Auto},
    };
    // Matching ignores ASCII case but nothing else: the leading space in " ms" and unknown words
    // such as word or pdf fall back to Auto, as does the empty text.
    for (const Case& c : cases) EXPECT_EQ(parse_converter_choice(c.text), c.want) << c.text;
    // Each non-ASCII character, here three, becomes one underscore; dots, hyphens, underscores and
    // the extension's case are kept, while backslash, space, slash and colon are replaced.
    EXPECT_EQ(sanitize_file_name("報告書.docx"), "___.docx");
    EXPECT_EQ(sanitize_file_name("..\\report.docx"), ".._report.docx");
    EXPECT_EQ(sanitize_file_name("a b/c:d-e_f.PPTX"), "a_b_c_d-e_f.PPTX");
}

TEST_F(FakeConverters, ConvertsWithAPrivateProfileAndCleansUp) {
    ConverterEnvironment env = fake("ok", kConverts);
    const std::string doc = "PK\x03\x04 pretend docx";
    auto pdf = convert_office_file_to_pdf({reinterpret_cast<const uint8_t*>(doc.data()), doc.size()},
                                          "report.final.docx", ConverterChoice::Auto, env);
    ASSERT_TRUE(pdf.ok()) << pdf.error().message();
    EXPECT_EQ(as_text(*pdf), "%PDF-fake " + doc);

    auto args = logged_args("ok");
    // Nine arguments: the private profile, five fixed flags, --outdir with its folder, and the
    // input file last.
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[0].rfind("-env:UserInstallation=file://" + (root / "tmp").string() + "/trelluna_pdf_", 0), 0u) << args[0];
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 6),
              (std::vector<std::string>{"--headless", "--norestore", "--nolockcheck", "--convert-to", "pdf"}));
    EXPECT_EQ(args[6], "--outdir");
    // The input is written straight into the output folder under its own name; kConverts strips
    // only the last extension, so report.final.docx gives report.final.pdf.
    EXPECT_EQ(fs::path(args[8]).parent_path(), fs::path(args[7]));
    EXPECT_EQ(fs::path(args[8]).filename(), "report.final.docx");
    EXPECT_EQ(conversion_folders_left(), 0u);

    // A name with folder separators stays inside the conversion folder.
    auto flat = convert_office_file_to_pdf({}, "../../evil.docx", ConverterChoice::LibreOffice, env);
    ASSERT_TRUE(flat.ok()) << flat.error().message();
    // The slashes are flattened: ../../evil.docx becomes .._.._evil.docx, one file inside the
    // conversion folder; an empty document still converts.
    EXPECT_EQ(fs::path(logged_args("ok")[8]).filename(), ".._.._evil.docx");
    // Names made only of dots, or empty, still place the input directly inside the output folder.
    for (const char* name : {"..", ".", ""}) {
        auto r = convert_office_file_to_pdf({}, name, ConverterChoice::LibreOffice, env);
        ASSERT_TRUE(r.ok()) << name;
        EXPECT_EQ(fs::path(logged_args("ok")[8]).parent_path(), fs::path(logged_args("ok")[7])) << name;
    }
    EXPECT_EQ(conversion_folders_left(), 0u);
}

TEST_F(FakeConverters, AnOutputThatIsNotARegularFileIsRefusedAtOnce) {
    // In the PDF's place the converter leaves a FIFO (would block the read) or a link to an endless device.
    for (const char* make : {"mkfifo \"$out\"", "ln -s /dev/zero \"$out\""}) {
        SCOPED_TRACE(make);
        // The script takes its last argument, the input path, and puts the FIFO or the link where
        // deck.pdf is expected.
        ConverterEnvironment env = fake("odd", std::string("for a; do last=$a; done; out=\"${last%.*}.pdf\"; ") + make);
        // The conversion runs on its own thread so that a read that never returns shows up in the
        // 5 s wait below.
        auto result = std::async(std::launch::async, [&] {
            return convert_office_file_to_pdf({}, "deck.pptx", ConverterChoice::LibreOffice, env);
        });
        if (result.wait_for(5s) != std::future_status::ready) {
            std::fprintf(stderr, "the read of the converter's output never ended\n");
            std::_Exit(1);  // the future would wait for it for ever
        }
        auto pdf = result.get();
        ASSERT_FALSE(pdf.ok());
        // The refusal names the expected output file.
        EXPECT_TRUE(pdf.error().message().ends_with("deck.pdf is not a regular file")) << pdf.error().message();
        EXPECT_EQ(conversion_folders_left(), 0u);
    }
}

TEST_F(FakeConverters, EveryFailureEndsWithItsLines) {
    // No candidates and an empty search path: LibreOffice is never found, while the temporary root
    // still works.
    ConverterEnvironment none;
    none.temp_root = root / "tmp";
    struct Case {
        ConverterEnvironment env;
        const char* file;
        ConverterChoice choice;
        std::string message;
    } cases[] = {
        {none, "notes.txt", ConverterChoice::Auto,
         "PDF変換に失敗しました:\n[MsOffice] MS Office は対応外の拡張子: txt\n[LibreOffice] " + kNotFound},
        {none, "data.CSV", ConverterChoice::MsOffice,
         "PDF変換に失敗しました:\n[MsOffice] Microsoft Office の自動化は Linux では利用できません"},
        {none, "noextension", ConverterChoice::MsOffice, "PDF変換に失敗しました:\n[MsOffice] MS Office は対応外の拡張子: "},
        {fake("silent", "exit 0"), "slides.pptx", ConverterChoice::LibreOffice,
         "PDF変換に失敗しました:\n[LibreOffice] 変換は成功扱いだがPDFファイルが生成されていません"},
        {fake("corrupt", "echo 'Error: source file could not be loaded' >&2; echo converting; exit 1"), "broken.xlsx",
         ConverterChoice::LibreOffice,
         "PDF変換に失敗しました:\n[LibreOffice] LibreOffice 変換失敗:\nstderr: Error: source file could not be loaded\nstdout: converting"},
        {fake("hangs", "sleep 60"), "memo.rtf", ConverterChoice::Auto,
         "PDF変換に失敗しました:\n[MsOffice] Microsoft Office の自動化は Linux では利用できません\n"
         "[LibreOffice] LibreOffice が 2 秒以内に終了しなかったため中止しました"},
    };
    // With Auto and a txt file, MsOffice refuses the extension and LibreOffice is tried next; with
    // MsOffice chosen, LibreOffice is never tried, an upper-case CSV passes the extension check,
    // and a name without extension leaves the extension text empty.
    for (const Case& c : cases) {
        auto start = std::chrono::steady_clock::now();
        auto r = convert_office_file_to_pdf({}, c.file, c.choice, c.env);
        // The 10 s bound shows the 2 s timeout ends the sleeping fake instead of waiting out its
        // 60 s; the message states the limit in seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.file;
        ASSERT_FALSE(r.ok()) << c.file;
        EXPECT_EQ(r.error().message(), c.message) << c.file;
    }
    // Failed conversions, the timed-out one included, also remove their folders.
    EXPECT_EQ(conversion_folders_left(), 0u);

    // A candidate that exists but cannot be run.
    ConverterEnvironment broken = none;
    std::ofstream(root / "not-a-program") << "text";
    // The candidate exists, so LibreOffice counts as found, but the file has no execute permission
    // and launching it fails.
    broken.soffice_candidates = {root / "not-a-program"};
    EXPECT_EQ(convert_office_file_to_pdf({}, "a.docx", ConverterChoice::LibreOffice, broken).error().message(),
              "PDF変換に失敗しました:\n[LibreOffice] LibreOffice の起動に失敗");

    ConverterEnvironment no_temp = none;
    std::ofstream(root / "file") << "x";
    // A temporary root below a regular file cannot be created; the conversion stops there, and its
    // message carries no heading line.
    no_temp.temp_root = root / "file" / "sub";
    EXPECT_EQ(convert_office_file_to_pdf({}, "a.docx", ConverterChoice::Auto, no_temp).error().message(),
              "一時ディレクトリの作成に失敗");
}

TEST_F(FakeConverters, DiagnosisReportsWhatItFinds) {
    // With the fake on the search path the diagnosis reports the script's full path.
    Json found = diagnose_converters(fake("ok", kConverts));
    EXPECT_EQ(found["platform"], "linux");
    EXPECT_EQ(found["libreOfficePath"], (root / "ok" / "soffice").string());
    ConverterEnvironment none;
    Json d = diagnose_converters(none);
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    // The keys come in a fixed order, as does the first key of each Office entry.
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "libreOfficePath", "msWord", "msExcel", "msPowerPoint",
                                              "powershellVersion"}));
    // Without LibreOffice the path is present but null.
    EXPECT_TRUE(d["libreOfficePath"].is_null());
    EXPECT_EQ(d["msWord"]["available"], false);
    EXPECT_EQ(d["msWord"].begin().key(), "available");
    EXPECT_FALSE(d["msExcel"]["detail"].get<std::string>().empty());
}

TEST(ConvertOfficeCommands, ThroughTheDispatcher) {
    testing_support::DispatchHarness h;
    // QQ lacks its padding, so decoding fails before any conversion is attempted.
    EXPECT_EQ(h.error_of("convert_office_to_pdf", {{"args", {{"fileName", "a.docx"}, {"dataBase64", "QQ"}}}}),
              "Base64デコード失敗: Invalid padding");
    // OFFICE maps to MsOffice regardless of case, and the conversion error passes through
    // unchanged.
    EXPECT_EQ(h.error_of("convert_office_to_pdf",
                         {{"args", {{"fileName", "a.docx"}, {"dataBase64", "QQ=="}, {"converter", "OFFICE"}}}}),
              "PDF変換に失敗しました:\n[MsOffice] Microsoft Office の自動化は Linux では利用できません");
    // Without fileName the argument check fails with a text value.
    Outcome missing = h.call("convert_office_to_pdf", {{"args", {{"dataBase64", "QQ=="}}}});
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.value.is_string());

    // diagnose_converters takes no arguments and yields the six-key report.
    Outcome d = h.call("diagnose_converters");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.value["platform"], "linux");
    EXPECT_EQ(d.value.size(), 6u);
}

// With a real LibreOffice: generated documents become PDF files with pages.
TEST(RealLibreOffice, ConvertsGeneratedDocuments) {
    ConverterEnvironment env = ConverterEnvironment::from_process();
    // Skipped where no soffice is found with the process's own environment.
    if (!find_soffice(env)) GTEST_SKIP() << "LibreOffice is not installed";
    const std::string fodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>こんにちは Trelluna</text:p></office:text></office:body></office:document>)";
    const std::string csv = "scene,views\nlobby,12\nroof,7\n";
    // A flat ODF text and a CSV table need no binary fixtures.
    for (const auto& [name, content] : {std::pair{"notes.fodt", fodt}, std::pair{"table.csv", csv}}) {
        auto pdf = convert_office_file_to_pdf({reinterpret_cast<const uint8_t*>(content.data()), content.size()},
                                              name, ConverterChoice::Auto, env);
        ASSERT_TRUE(pdf.ok()) << name << ": " << pdf.error().message();
        std::string text = as_text(*pdf);
        EXPECT_EQ(text.rfind("%PDF", 0), 0u) << name;
        // Page objects may sit in compressed object streams; the trailer marks a complete file.
        EXPECT_NE(text.find("%%EOF", text.size() > 64 ? text.size() - 64 : 0), std::string::npos)
            << name;
        // More than 1000 bytes rules out an empty or truncated file.
        EXPECT_GT(text.size(), 1000u) << name;
    }
}

}  // namespace
}  // namespace trelluna
