// The framework services in a real web view under Xvfb: asset addresses with byte ranges, the
// permission gate, native confirm and save dialogs (answered by this test), the window title and a
// close request that the page answers.
#include <brotli/encode.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/asset_table.hpp"
#include "platform/services/plugin_host.hpp"
#include "platform/task_runtime.hpp"
#include "platform/window.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;

// The page's script, run in order: fetch the data file whole and then with the byte range 2-5,
// load the image, try the same fetch from a sandboxed frame, probe for the host handler from a
// framed page and from this page, set the title, try to read a file nobody picked, answer a
// confirm and a save dialog, write the picked file, then send everything in one report before
// arming the close handshake. encodeURIComponent keeps the spaces, '#' and non-ASCII folder name
// inside one path segment.
const char* const kPage = R"HTML(<!doctype html><meta charset="utf-8"><body><script>
const bridge = window.__TRELLUNA_BRIDGE__;
const params = JSON.parse(document.getElementById('params')?.textContent ?? 'null');
async function main(p) {
  const out = {};
  const asset = (path) => 'asset://localhost/' + encodeURIComponent(path);
  try {
    const whole = await fetch(asset(p.data));
    out.wholeStatus = whole.status;
    out.wholeLength = (await whole.arrayBuffer()).byteLength;
    const part = await fetch(asset(p.data), { headers: { Range: 'bytes=2-5' } });
    out.partStatus = part.status;
    out.partRange = part.headers.get('Content-Range');
    out.partBytes = Array.from(new Uint8Array(await part.arrayBuffer()));
  } catch (e) { out.fetchError = String(e); }
  out.imageWidth = await new Promise((res) => {
    const img = new Image();
    img.onload = () => res(img.naturalWidth);
    img.onerror = () => res(-1);
    img.src = asset(p.image);
  });
  out.foreign = await new Promise((res) => {
    window.addEventListener('message', (e) => res(e.data), { once: true });
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = '<script>fetch(' + JSON.stringify(asset(p.data)) +
      ').then(() => parent.postMessage("loaded", "*"), () => parent.postMessage("refused", "*"))<\/script>';
    document.body.appendChild(frame);
  });
  // A framed page of another origin must not even find the host's message handler.
  out.subFrame = await new Promise((res) => {
    window.addEventListener('message', (e) => res(e.data), { once: true });
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = '<script>const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trelluna;' +
      'if (!h) parent.postMessage("no handler", "*");' +
      'else h.postMessage(JSON.stringify({ token: "forged", cmd: "report", args: { forged: true } }))' +
      '.then(() => parent.postMessage("answered", "*"), (e) => parent.postMessage("refused: " + e, "*"));<\/script>';
    document.body.appendChild(frame);
  });
  out.pageHasHandler = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trelluna);
  await bridge.invoke('plugin:window|set_title', { value: 'Trelluna 360 - Tour *' });
  out.outside = await bridge.invoke('plugin:fs|read_text_file', { path: p.outside }).then(() => 'read', (e) => String(e));
  out.confirmed = confirm('Discard the changes?');
  const saved = await bridge.invoke('plugin:dialog|save', { title: 'Export', defaultPath: 'tour.txt' });
  out.saved = saved;
  if (saved) await bridge.invoke('plugin:fs|write_text_file', { path: saved, data: 'written' });
  await bridge.invoke('report', out);
  await bridge.invoke('plugin:event|listen', { event: 'trelluna://close-requested' });
  bridge.listen('trelluna://close-requested', () => bridge.invoke('plugin:window|destroy'));
  await bridge.invoke('ready-to-close');
}
bridge.invoke('params').then(main);
</script>)HTML";

// Sizes the buffer for the worst case, compresses at quality 5 in text mode, then shrinks it to
// the bytes written, so the page is stored compressed like a packed asset.
std::string brotli(std::string_view s) {
    size_t size = BrotliEncoderMaxCompressedSize(s.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, s.size(),
                          reinterpret_cast<const uint8_t*>(s.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// A 1×1 PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                              0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Answers the native dialogs the page opens, as a user would.
gboolean answer_dialogs(gpointer data) {
    // Polled every 200 ms, as set up by the test. data is the path the save dialog should pick.
    const auto* save_to = static_cast<const fs::path*>(data);
    // Answering destroys the dialog, so one per tick and only after the list is released.
    GtkWidget* target = nullptr;
    // Only the first visible message dialog or file chooser is taken. The reference keeps it alive
    // once the list is freed.
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !target; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (gtk_widget_get_visible(w) && (GTK_IS_MESSAGE_DIALOG(w) || GTK_IS_FILE_CHOOSER_DIALOG(w)))
            target = GTK_WIDGET(g_object_ref(w));
    }
    g_list_free(tops);
    // Returning CONTINUE keeps the poll running, so later dialogs are answered too. The test
    // removes it after the loop ends.
    if (!target) return G_SOURCE_CONTINUE;
    if (GTK_IS_MESSAGE_DIALOG(target)) {
        // OK makes the page's confirm() return true.
        gtk_dialog_response(GTK_DIALOG(target), GTK_RESPONSE_OK);
    } else {
        // Aims the chooser at save_to's folder and name, so the save call resolves to exactly
        // save_to.
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(target), save_to->parent_path().c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(target), save_to->filename().c_str());
        gtk_dialog_response(GTK_DIALOG(target), GTK_RESPONSE_ACCEPT);
    }
    g_object_unref(target);
    return G_SOURCE_CONTINUE;
}

TEST(DesktopServices, PageUsesTheServicesThroughTheGate) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer of t.
    std::string t = (fs::temp_directory_path() / "desktop-services-XXXXXX").string();
    fs::path dir = mkdtemp(t.data());
    // The space, the non-ASCII characters and the '#' in these names test how asset addresses are
    // encoded and decoded.
    fs::create_directories(dir / "パノラマ 素材");
    fs::path data = dir / "パノラマ 素材" / "walk #1.bin";
    {
        std::ofstream out(data, std::ios::binary);
        // Byte i holds the value i. So the whole file is 64 bytes, and the range 2-5 must yield 2,
        // 3, 4, 5.
        for (int i = 0; i < 64; ++i) out.put(static_cast<char>(i));
    }
    fs::path image = dir / "パノラマ 素材" / "thumb 1.png";
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    // Never picked through a dialog, so the empty scope must refuse the page's read of it.
    fs::path outside = dir / "secret.txt";
    std::ofstream(outside) << "secret";
    fs::path save_to = dir / "export" / "tour.txt";
    // The export folder must exist for the chooser to open in it.
    fs::create_directories(save_to.parent_path());

    std::string page = brotli(kPage);
    // The entry holds a pointer into page, so page must outlive assets and the window.
    AssetEntry entry{"/index.html", reinterpret_cast<const uint8_t*>(page.data()), page.size()};
    EmbeddedAssetTable assets(std::span<const AssetEntry>(&entry, 1));

    TaskRuntime runtime(2, 4);
    FsScope scope;  // empty: only what the user picks becomes reachable
    PluginHost plugins({.identifier = "com.trelluna360.studio", .product_name = "Trelluna 360",
                        .version = "1.1.1", .scope = &scope, .runtime = &runtime, .load_scope = false});
    std::unique_ptr<MainWindow> window;
    Json report;
    bool destroyed = false;

    MainWindow::Options options;
    options.default_data_dir = dir / "profile";
    options.assets = &assets;
    // Destroying the window is the normal way out of gtk_main.
    options.on_destroyed = [&] {
        destroyed = true;
        gtk_main_quit();
    };
    options.on_call = [&](const std::string& cmd, Json args, std::function<void(Outcome)> reply) {
        // A prefix test. The plugin host sends its own reply, so this returns before the shared
        // reply below.
        if (cmd.rfind("plugin:", 0) == 0) return plugins.call(cmd, std::move(args), std::move(reply));
        if (cmd == "params")
            return reply(Json{{"data", data.string()}, {"image", image.string()}, {"outside", outside.string()}});
        if (cmd == "report") report = args;
        // request_close runs from an idle callback, after this handler has replied to
        // ready-to-close, rather than inside the call.
        if (cmd == "ready-to-close") g_idle_add(+[](gpointer w) -> gboolean {
                static_cast<MainWindow*>(w)->request_close();
                return G_SOURCE_REMOVE;
            }, window.get());
        reply(Json(nullptr));
    };
    auto built = MainWindow::build(std::move(options));
    ASSERT_TRUE(built) << built.error().message();
    window = std::move(*built);
    // Attached after build, so plugin calls such as set_title and destroy act on this window.
    plugins.attach(window.get());
    guint answering = g_timeout_add(200, answer_dialogs, &save_to);
    bool timed_out = false;
    // A 90-second guard: it marks the run as timed out and leaves the loop, so a stuck page fails
    // instead of hanging.
    guint limit = g_timeout_add_seconds(90, +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, &timed_out);
    gtk_main();
    g_source_remove(answering);
    // The limit source removed itself when it fired, so it is removed here only when it did not.
    if (!timed_out) g_source_remove(limit);

    EXPECT_TRUE(destroyed) << "the page did not close the window in time";
    EXPECT_EQ(report.value("fetchError", ""), "");
    EXPECT_EQ(report["wholeStatus"], 200);
    EXPECT_EQ(report["wholeLength"], 64);
    EXPECT_EQ(report["partStatus"], 206);
    // The range is inclusive: bytes 2 to 5 of 64 gives four bytes.
    EXPECT_EQ(report["partRange"], "bytes 2-5/64");
    EXPECT_EQ(report["partBytes"], Json::array({2, 3, 4, 5}));
    EXPECT_EQ(report["imageWidth"], 1);
    // The sandboxed frame has its own origin, so its asset fetch must fail.
    EXPECT_EQ(report["foreign"], "refused");
    EXPECT_EQ(report["subFrame"], "no handler");
    // Even the main page sees no raw handler. It reaches the host only through the bridge.
    EXPECT_EQ(report["pageHasHandler"], false);
    EXPECT_NE(report.value("outside", "").find("forbidden path"), std::string::npos) << report.dump();
    EXPECT_EQ(report["confirmed"], true);
    // The saved path comes from the dialog answer, and picking it made it writable for the
    // write_text_file call.
    EXPECT_EQ(report["saved"], save_to.string());
    std::ifstream written(save_to);
    std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "written");

    // Teardown order: detach the plugins from the window, let pending tasks finish, destroy the
    // window, then delete the files.
    plugins.attach(nullptr);
    runtime.drain();
    window.reset();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace trelluna
