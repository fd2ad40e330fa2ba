/*
 * Tests minisign verification and the Updater, using signatures from a fresh libsodium key pair
 * and a fake server that answers from an in-memory map of addresses. TestKey produces the public
 * key setting and signature files in minisign's text layout, each wrapped in Base64 as the updater
 * expects them. UpdateFixture gives every test a temporary program file containing "old" and an
 * empty download folder. The refusal tests check that both are unchanged afterwards.
 */
#include "common/base64.hpp"
#include "platform/services/updater.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/services/minisign.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;

// A minisign key pair made for the test, and signatures in the tool's file format.
struct TestKey {
    // Ed25519 public and secret keys from libsodium, plus a random 8-byte key identifier that
    // minisign stores in both keys and signatures.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    unsigned char id[8];
    TestKey() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        randombytes_buf(id, sizeof id);
    }
    // The key line is "Ed", then the identifier and the public key, Base64-encoded under an
    // untrusted comment. The whole file is then Base64-encoded again, which is the form
    // UpdaterConfig::pubkey takes.
    std::string pubkey_setting() const {
        char hex[17];
        sodium_bin2hex(hex, sizeof hex, id, sizeof id);
        std::string line = "Ed" + std::string(reinterpret_cast<const char*>(id), 8) +
                           std::string(reinterpret_cast<const char*>(pk), sizeof pk);
        std::string file = "untrusted comment: minisign public key " + std::string(hex) + "\n" + base64_encode(line) + "\n";
        return base64_encode(file);
    }
    // With prehash, the BLAKE2b digest of the data is signed and the line is marked "ED";
    // otherwise the data itself is signed under "Ed". The global signature covers the data
    // signature followed by the trusted comment, which binds that comment to it.
    std::string sign(std::string_view data, bool prehash = true, std::string comment = "timestamp:1 file:app") const {
        unsigned char sig[crypto_sign_BYTES];
        if (prehash) {
            unsigned char h[crypto_generichash_BYTES_MAX];
            crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
            crypto_sign_detached(sig, nullptr, h, sizeof h, sk);
        } else {
            crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
        }
        std::string sig_bytes(reinterpret_cast<const char*>(sig), sizeof sig);
        std::string global_msg = sig_bytes + comment;
        unsigned char global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                             global_msg.size(), sk);
        std::string line = std::string(prehash ? "ED" : "Ed") + std::string(reinterpret_cast<const char*>(id), 8) + sig_bytes;
        std::string file = "untrusted comment: signature from minisign secret key\n" + base64_encode(line) +
                           "\ntrusted comment: " + comment + "\n" +
                           base64_encode(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
        return base64_encode(file);
    }
};

TEST(Minisign, VerifiesSignaturesMadeWithTheKey) {
    TestKey key, other;
    auto pub = parse_minisign_public_key(key.pubkey_setting());
    ASSERT_TRUE(pub) << pub.error().message();
    std::string data = "new program";
    EXPECT_TRUE(verify_minisign(*pub, key.sign(data), data));
    EXPECT_TRUE(verify_minisign(*pub, key.sign(data, false), data));
    // One changed character in the data fails the check.
    EXPECT_FALSE(verify_minisign(*pub, key.sign(data), "new progran"));
    EXPECT_FALSE(verify_minisign(*pub, other.sign(data), data));

    // Same key identifier, another secret key: the signature itself fails.
    TestKey impostor;
    // Copying the identifier makes the impostor's signature claim the right key, so only the
    // Ed25519 check itself can refuse it.
    std::memcpy(impostor.id, key.id, sizeof key.id);
    EXPECT_FALSE(verify_minisign(*pub, impostor.sign(data), data));

    // An altered trusted comment breaks the global signature.
    auto text = *base64_decode_to_string(key.sign(data));
    // "file:xyz" has the same length as "file:app", so only the text changes and the file layout
    // stays intact.
    text.replace(text.find("file:app"), 8, "file:xyz");
    EXPECT_FALSE(verify_minisign(*pub, base64_encode(text), data));
    EXPECT_FALSE(verify_minisign(*pub, "not a signature", data));
    // A setting that is not a key file is refused.
    EXPECT_FALSE(parse_minisign_public_key("bm90IGEga2V5"));
}

TEST(Updater, VersionOrder) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"1.1.2", "1.1.1", 1}, {"1.1.1", "1.1.1", 0}, {"1.0.9", "1.1.1", -1}, {"v2.0.0", "1.1.1", 1},
                 {"1.2.0-beta.1", "1.2.0", -1}, {"1.2.0-beta.2", "1.2.0-beta.10", -1}, {"1.2.0-alpha", "1.2.0-1", 1},
                 {"1.10.0", "1.9.0", 1}, {"1.1.1+build7", "1.1.1", 0}};
    // The cases cover numeric rather than text order for parts (1.10 > 1.9), numeric pre-release
    // identifiers ranking below text ones, a leading v, and build metadata that does not count.
    for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // A missing patch number or a leading zero makes the comparison undecidable.
    EXPECT_EQ(compare_versions("1.1", "1.1.1"), std::nullopt);
    EXPECT_EQ(compare_versions("01.1.1", "1.1.1"), std::nullopt);
}

// The fake network maps each address to a status and a body and records every requested address in
// asked. An unknown address fails as a connection error.
struct FakeServer {
    std::map<std::string, std::pair<long, std::string>> routes;
    std::vector<std::string> asked;
    FetchFn fetch() {
        return [this](const FetchRequest& r) -> Result<long> {
            asked.push_back(r.url);
            auto it = routes.find(r.url);
            if (it == routes.end()) return Error("could not connect");
            const std::string& body = it->second.second;
            if (r.on_start) r.on_start(body.size());
            // The body arrives in 4-byte chunks after on_start gets its full size, and a false
            // from on_data stops delivery, as with the real fetch.
            for (size_t i = 0; i < body.size(); i += 4)
                if (r.on_data && !r.on_data(std::string_view(body).substr(i, 4))) break;
            return it->second.first;
        };
    }
};

struct UpdateFixture : ::testing::Test {
    TestKey key;
    FakeServer server;
    fs::path dir;
    fs::path program;
    std::string new_program = "#!/bin/sh\necho new\n";
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "update-XXXXXX").string();
        dir = mkdtemp(t.data());
        fs::create_directories(dir / "bin");
        program = dir / "bin" / "trelluna360";
        std::ofstream(program) << "old";
        fs::create_directories(dir / "downloads");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Publishes a release document whose only platform entry is linux-test, plus the download
    // itself at url, which serves new_program with status 200.
    void publish(const std::string& version, const std::string& signature,
                 const std::string& url = "https://updates.test/trelluna360-1.1.2") {
        Json doc = {{"version", version},
                    {"notes", "Faster export\nFixes"},
                    {"pub_date", "2026-12-01T00:00:00Z"},
                    {"platforms", {{"linux-test", {{"url", url}, {"signature", signature}}}}}};
        server.routes["https://updates.test/updates/latest.json"] = {200, doc.dump()};
        server.routes[url] = {200, new_program};
    }
    // Every updater here targets linux-test, runs as version 1.1.1, and downloads and installs
    // into the fixture's folders. An empty pubkey argument selects the test key.
    Updater updater(std::string endpoint = "https://updates.test/updates/latest.json", std::string pubkey = {}) {
        return Updater({.endpoint = endpoint,
                        .pubkey = pubkey.empty() ? key.pubkey_setting() : pubkey,
                        .current_version = "1.1.1",
                        .target = "linux-test",
                        .fetch = server.fetch(),
                        .install_path = program,
                        .download_dir = dir / "downloads"});
    }
    std::string installed() {
        std::ifstream in(program);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // True when no download and no partial file remain in the download folder.
    bool downloads_empty() { return fs::is_empty(dir / "downloads"); }
};

TEST_F(UpdateFixture, AGoodSignatureInstallsTheRelease) {
    publish("1.1.2", key.sign(new_program));
    Updater u = updater();
    auto found = u.check();
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_TRUE(*found);
    const Release& r = **found;
    // to_json reports the running version, the offered version, and the document's notes and date.
    Json j = r.to_json();
    EXPECT_EQ(j["currentVersion"], "1.1.1");
    EXPECT_EQ(j["version"], "1.1.2");
    EXPECT_EQ(j["body"], "Faster export\nFixes");
    EXPECT_EQ(j["date"], "2026-12-01T00:00:00Z");

    std::vector<std::string> events;
    uint64_t bytes = 0;
    // The callback names each report as the page event does. Started must carry the whole body
    // length, and the chunk lengths must add up to it.
    auto file = u.download(r, [&](Updater::Progress p, std::optional<uint64_t> n) {
        events.push_back(p == Updater::Progress::Started ? "Started" : p == Updater::Progress::Chunk ? "Progress" : "Finished");
        if (p == Updater::Progress::Chunk) bytes += n.value_or(0);
        if (p == Updater::Progress::Started) {
            EXPECT_EQ(n, new_program.size());
        }
    });
    ASSERT_TRUE(file) << file.error().full_chain();
    EXPECT_EQ(events.front(), "Started");
    EXPECT_EQ(events.back(), "Finished");
    EXPECT_EQ(bytes, new_program.size());
    ASSERT_TRUE(u.install(*file)) ;
    EXPECT_EQ(installed(), new_program);
    // install leaves the new program executable by its owner.
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_TRUE(downloads_empty());
    // The download was removed by install, and the program is the only file in bin, so no staged
    // copy remains.
    for (const auto& e : fs::directory_iterator(dir / "bin")) EXPECT_EQ(e.path(), program);  // no leftovers
}

TEST_F(UpdateFixture, RefusedReleasesInstallNothing) {
    TestKey other;
    struct Case {
        const char* name;
        std::string version, signature, endpoint, pubkey, url;
        // A null error means check finds the release and download must fail. An empty error with
        // found false means check finds nothing. Otherwise check must fail with exactly that
        // message.
        const char* error;  // of check (nullptr: check finds the release and download fails)
        bool found = true;
    } cases[] = {
        {"bad signature", "1.1.2", key.sign("something else"), "", "", "", nullptr},
        {"wrong key", "1.1.2", other.sign(new_program), "", "", "", nullptr},
        {"built-in key missing", "1.1.2", key.sign(new_program), "", "-", "", nullptr},
        {"http download", "1.1.2", key.sign(new_program), "", "", "http://updates.test/app", nullptr},
        {"same version", "1.1.1", key.sign(new_program), "", "", "", "", false},
        {"lower version", "1.0.9", key.sign(new_program), "", "", "", "", false},
        {"http feed", "1.1.2", key.sign(new_program), "http://updates.test/updates/latest.json", "", "",
         "the update feed must be an https address"},
        {"no feed", "1.1.2", key.sign(new_program), "-", "", "", "Updater does not have any endpoints set."},
        {"unreachable feed", "1.1.2", key.sign(new_program), "https://down.test/updates/latest.json", "", "",
         "Could not fetch a valid release JSON from the remote"},
    };
    for (const auto& c : cases) {
        server.routes.clear();
        server.asked.clear();
        publish(c.version, c.signature, c.url.empty() ? "https://updates.test/trelluna360-1.1.2" : c.url);
        // An endpoint of "-" gives an empty feed address, and an empty endpoint field gives the
        // published feed; a pubkey of "-" below builds the updater with no key at all.
        std::string endpoint = c.endpoint == "-" ? "" : c.endpoint.empty() ? "https://updates.test/updates/latest.json" : c.endpoint;
        Updater u = c.pubkey == "-" ? Updater({.endpoint = endpoint, .pubkey = "", .current_version = "1.1.1",
                                               .target = "linux-test", .fetch = server.fetch(),
                                               .install_path = program, .download_dir = dir / "downloads"})
                                    : updater(endpoint);
        auto found = u.check();
        if (c.error && *c.error) {
            ASSERT_FALSE(found) << c.name;
            EXPECT_EQ(found.error().message(), c.error) << c.name;
            // A feed that is not https must be refused before any request reaches the server.
            if (!endpoint.starts_with("https://")) {
                EXPECT_TRUE(server.asked.empty()) << c.name;
            }
        } else if (!c.found) {
            ASSERT_TRUE(found) << c.name;
            EXPECT_FALSE(*found) << c.name;
        } else {
            ASSERT_TRUE(found && *found) << c.name;
            auto file = u.download(**found, nullptr);
            EXPECT_FALSE(file) << c.name;
        }
        // In every case the program still holds "old" and no download file remains.
        EXPECT_EQ(installed(), "old") << c.name;
        EXPECT_TRUE(downloads_empty()) << c.name;
    }
}

TEST_F(UpdateFixture, IncompleteReleaseDocumentsAreNamed) {
    // Without a platforms object the top level is the entry, so the missing url and then the
    // missing signature are named. A body that is not JSON gets the general feed message.
    server.routes["https://updates.test/updates/latest.json"] = {200, R"({"version":"1.2.0","signature":"x"})"};
    auto r = updater().check();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the `url` field was not set on the updater response");
    server.routes["https://updates.test/updates/latest.json"] = {200, R"({"version":"1.2.0","url":"https://u.test/a"})"};
    r = updater().check();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the `signature` field was not set on the updater response");
    server.routes["https://updates.test/updates/latest.json"] = {200, "<html>"};
    r = updater().check();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdateFixture, AnUnwritableProgramFolderIsAClearError) {
    // Root bypasses file permissions, so the folder could not be made unwritable.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    publish("1.1.2", key.sign(new_program));
    Updater u = updater();
    auto found = u.check();
    auto file = u.download(**found, nullptr);
    ASSERT_TRUE(file);
    // bin becomes read and execute only, so the access check in install refuses before anything is
    // staged. Permissions are restored before the assertions, so TearDown can delete the folder
    // even if one of them fails.
    fs::permissions(dir / "bin", fs::perms::owner_read | fs::perms::owner_exec);
    Status st = u.install(*file);
    fs::permissions(dir / "bin", fs::perms::owner_all);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message().find("is not writable"), std::string::npos);
    EXPECT_EQ(installed(), "old");
}

}  // namespace
}  // namespace trelluna
