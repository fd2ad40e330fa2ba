/*
 * Provides the desktop services the page calls: message and file dialogs, opening addresses with
 * the default handler, WebKit's alert and confirm dialogs, and restarting the process. Dialogs do
 * not block. A heap-held callback or FileDialogState carries the page's Reply into GTK signal
 * handlers, and the handler that answers frees it. File dialogs add each picked path to the
 * FsScope. When completion changes a save name, a file already at the completed name gets its own
 * replace question.
 */
#include "platform/services/desktop_services.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "platform/fs_scope.hpp"
#include "platform/paths.hpp"
#include "platform/services/file_filters.hpp"

namespace trelluna {

namespace {

// Missing keys and values of another type both give the fallback.
std::string text_arg(const Json& args, const char* key, std::string fallback = {}) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a JSON true counts; absent, false or non-boolean values give false.
bool bool_arg(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// Any other kind, including none, shows an information dialog.
GtkMessageType message_type(const std::string& kind) {
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// Shows a modal message dialog and calls `done` with whether the affirmative button was chosen.
void show_message(GtkWindow* parent, const std::string& title, const std::string& text, GtkMessageType type,
                  const std::string& buttons, const std::string& ok_label, const std::string& cancel_label,
                  std::function<void(bool)> done) {
    // Created without buttons so that labels and responses are set below. Any response other than
    // OK, such as closing the window, gives false.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    if (buttons == "OkCancel" || buttons == "YesNo") {
        bool yes_no = buttons == "YesNo";
        // Labels from the page win, otherwise the mnemonic defaults apply. Any other buttons value
        // gets a single OK button.
        std::string no = !cancel_label.empty() ? cancel_label : (yes_no ? "_No" : "_Cancel");
        std::string yes = !ok_label.empty() ? ok_label : (yes_no ? "_Yes" : "_OK");
        gtk_dialog_add_button(GTK_DIALOG(dialog), no.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), yes.c_str(), GTK_RESPONSE_OK);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "_OK" : ok_label.c_str(), GTK_RESPONSE_OK);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Lives on the heap until the response handler wraps it in a unique_ptr, which frees it after
    // `done` runs. The dialog is destroyed before that.
    auto* cb = new std::function<void(bool)>(std::move(done));
    // The unary plus turns the captureless lambda into the plain function pointer G_CALLBACK
    // needs.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(bool)>> f(static_cast<std::function<void(bool)>*>(data));
                         gtk_widget_destroy(GTK_WIDGET(d));
                         (*f)(response == GTK_RESPONSE_OK);
                     }),
                     cb);
    gtk_widget_show_all(dialog);
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& e : f.extensions) {
            // Case-insensitive: "*.[jJ][pP][gG]".
            std::string pattern = "*";
            if (e != "*") {
                pattern += ".";
                for (char c : e) {
                    // Digits, dots and other non-letters are copied as they are. An extension of
                    // "*" skips this loop and leaves "*", which matches every file.
                    if (std::isalpha(static_cast<unsigned char>(c))) {
                        pattern += '[';
                        pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                        pattern += ']';
                    } else {
                        pattern += c;
                    }
                }
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// The position of the chooser's current filter among those added, in the order given.
size_t selected_filter(GtkFileChooser* chooser) {
    // Filters are listed in the order added, so the index is the position in `filters`. With no
    // current filter, g_slist_index gives -1 and 0 is returned. Only the list is freed; the
    // chooser keeps the filters.
    GSList* all = gtk_file_chooser_list_filters(chooser);
    const gint at = g_slist_index(all, gtk_file_chooser_get_filter(chooser));
    g_slist_free(all);
    return at < 0 ? 0 : static_cast<size_t>(at);
}

// An existing folder opens as it is. An absolute file path opens its folder and, when saving,
// prefills the name. A relative non-folder path only prefills a save name, and when opening it is
// ignored.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool save) {
    if (path.empty()) return;
    std::filesystem::path p(path);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (p.is_absolute()) {
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (save) {
        gtk_file_chooser_set_current_name(chooser, path.c_str());
    }
}

// One file dialog's settings and reply, carried across GTK callbacks. Made in file_dialog and
// deleted by finish_file_dialog or on_file_dialog_parent_destroyed.
struct FileDialogState {
    GtkFileChooserNative* native;
    bool save, directory, multiple;
    std::vector<FileFilter> filters;
    // Not owned; the caller's scope must outlive the dialog.
    FsScope* scope;
    Reply reply;
    GtkWidget* parent = nullptr;  // while the chooser is up
    // Id of the parent's destroy handler, kept so the handler can be removed when the dialog ends.
    gulong parent_gone = 0;
    // While the replace question for a completed name is up: the question, the name as typed and
    // the name it became.
    GtkWidget* question = nullptr;
    std::filesystem::path typed, completed;
};

// Answers the page and lets the dialog go; `s` is gone afterwards.
void finish_file_dialog(FileDialogState* s, Json result) {
    // The state is freed on return, after the reply. Disconnecting first stops a later parent
    // destroy from deleting it again.
    std::unique_ptr<FileDialogState> owned(s);
    if (s->parent) g_signal_handler_disconnect(s->parent, s->parent_gone);
    g_object_unref(s->native);
    s->reply(Outcome(std::move(result)));
}

// A chooser does not go with its window by itself: left up, it would answer a page that is gone.
void on_file_dialog_parent_destroyed(GtkWidget*, gpointer data) {
    // Takes ownership and frees the state here, after removing the handlers that hold it. The page
    // gets null, as for a cancel.
    std::unique_ptr<FileDialogState> s(static_cast<FileDialogState*>(data));
    if (s->question) {
        g_signal_handlers_disconnect_by_data(s->question, s.get());
        gtk_widget_destroy(s->question);
    }
    g_signal_handlers_disconnect_by_data(s->native, s.get());
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(s->native));
    g_object_unref(s->native);
    s->reply(Outcome(Json(nullptr)));
}

// Lists `file` among the desktop's recent files, which the choosers show, or takes it off.
void set_recent(const std::filesystem::path& file, bool listed) {
    // A path that cannot become a file: URI is left alone.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri) return;
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    if (listed) gtk_recent_manager_add_item(recent, uri);
    else gtk_recent_manager_remove_item(recent, uri, nullptr);
    g_free(uri);
}

// Grants exactly the saved file, not its folder.
void finish_save(FileDialogState* s, const std::filesystem::path& path) {
    s->scope->allow(path, FsScope::Match::Exact);
    if (path != s->typed) set_recent(path, true);  // as the chooser lists a name it accepts
    finish_file_dialog(s, path.string());
}

void on_replace_answered(GtkDialog* question, gint response, gpointer data) {
    auto* s = static_cast<FileDialogState*>(data);
    // Cleared first, so a parent destroy from here on does not destroy the question a second time.
    s->question = nullptr;
    gtk_widget_destroy(GTK_WIDGET(question));
    if (response == GTK_RESPONSE_ACCEPT) return finish_save(s, s->completed);
    // As the chooser's own question does, a "no" goes back to the chooser with the name as typed.
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(s->native);
    gtk_file_chooser_set_current_folder(chooser, s->typed.parent_path().c_str());
    gtk_file_chooser_set_current_name(chooser, s->typed.filename().c_str());
    // The chooser reappears with its handlers intact, and its next response re-enters
    // on_file_response.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(s->native));
}

// The chooser asked about the name as typed; this asks about the name the save will write, in the
// chooser's own words and language (GTK's catalogue) and with its answers.
void ask_replace_completed(FileDialogState* s) {
    const char* gtk = "gtk30";  // GTK's text domain
    gchar* name = g_filename_display_basename(s->completed.c_str());
    gchar* folder = g_filename_display_basename(s->completed.parent_path().c_str());
    // Passes the state as handler data, so on_file_dialog_parent_destroyed can remove this handler
    // by data if the window goes.
    GtkWidget* question = gtk_message_dialog_new(
        s->parent ? GTK_WINDOW(s->parent) : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        g_dgettext(gtk, "A file named “%s” already exists.  Do you want to replace it?"), name);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        g_dgettext(gtk, "The file already exists in “%s”.  Replacing it will overwrite its contents."), folder);
    g_free(name);
    g_free(folder);
    gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext(gtk, "_Cancel"), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question), g_dgettext(gtk, "_Replace"), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
    s->question = question;
    g_signal_connect(question, "response", G_CALLBACK(on_replace_answered), s);
    gtk_widget_show_all(question);
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* s = static_cast<FileDialogState*>(data);
    // Any response but accept, including cancel or close, answers null.
    if (response != GTK_RESPONSE_ACCEPT) return finish_file_dialog(s, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    std::vector<std::string> picked;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = files; l; l = l->next) {
        // Each name is copied into picked and then freed; the list itself is freed after the loop.
        picked.emplace_back(static_cast<char*>(l->data));
        g_free(l->data);
    }
    g_slist_free(files);
    if (picked.empty()) return finish_file_dialog(s, nullptr);
    if (s->save) {
        // A name typed without the filter's extension gets it, so the file is one Open lists.
        s->typed = picked.front();
        s->completed = complete_save_path(s->typed, s->filters, selected_filter(chooser));
        // An unchanged name was already covered by the chooser's own overwrite question, so the
        // save finishes at once.
        if (s->completed == s->typed) return finish_save(s, s->completed);
        // The chooser has listed the name as typed among the recent files; no such file is written.
        std::error_code ec;
        // The typed name leaves the recent list only when no file by that name exists, so an
        // existing file keeps its entry.
        if (!std::filesystem::exists(s->typed, ec)) set_recent(s->typed, false);
        // Only an existing completed file needs the second question.
        if (std::filesystem::exists(s->completed, ec)) return ask_replace_completed(s);
        return finish_save(s, s->completed);
    }
    // Picked files are granted exactly, picked folders with everything below them.
    for (const auto& p : picked)
        s->scope->allow(p, s->directory ? FsScope::Match::Recursive : FsScope::Match::Exact);
    // One pick answers a string. A multiple-pick dialog answers an array, even for a single file.
    if (!s->multiple) return finish_file_dialog(s, picked.front());
    Json result = Json::array();
    for (const auto& p : picked) result.push_back(p);
    finish_file_dialog(s, std::move(result));
}

void file_dialog(GtkWindow* parent, const Json& args, FsScope& scope, bool save, Reply reply) {
    // A save ignores directory and multiple, so it always yields one file.
    bool directory = !save && bool_arg(args, "directory");
    bool multiple = !save && bool_arg(args, "multiple");
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN);
    std::string title = text_arg(args, "title");
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    // Only local files are offered, since the answer is a filesystem path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Folder choosers get no filters. The filters are kept in the state for completing a save
    // name.
    std::vector<FileFilter> filters = directory ? std::vector<FileFilter>{} : read_file_filters(args);
    add_filters(chooser, filters);
    apply_default_path(chooser, text_arg(args, "defaultPath"), save);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    // Owned from here by whichever handler ends the dialog.
    auto* state = new FileDialogState{native, save, directory, multiple, std::move(filters), &scope, std::move(reply)};
    g_signal_connect(native, "response", G_CALLBACK(on_file_response), state);
    if (parent) {
        state->parent = GTK_WIDGET(parent);
        // The handler id is kept so finish_file_dialog can disconnect it.
        state->parent_gone = g_signal_connect(parent, "destroy", G_CALLBACK(on_file_dialog_parent_destroyed), state);
    }
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

bool shell_open_allowed(std::string_view uri) {
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return std::regex_search(uri.begin(), uri.end(), pattern);
}

Status shell_open(const std::string& uri) {
    if (!shell_open_allowed(uri)) return Error("the address is not one the shell may open");
    GError* err = nullptr;
    // The desktop's default handler for the scheme opens the address. On failure the GError
    // message goes back to the page.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
        std::string why = err ? err->message : "unknown error";
        g_clear_error(&err);
        return Error("cannot open the address: " + why);
    }
    return {};
}

// Answers true only for the affirmative button, and shows a single OK button when no buttons value
// is given.
void dialog_message(GtkWindow* parent, const Json& args, Reply reply) {
    show_message(parent, text_arg(args, "title"), text_arg(args, "message"), message_type(text_arg(args, "kind")),
                 text_arg(args, "buttons", "Ok"), text_arg(args, "okLabel"), text_arg(args, "cancelLabel"),
                 [reply = std::move(reply)](bool ok) { reply(Outcome(Json(ok))); });
}

void dialog_open(GtkWindow* parent, const Json& args, FsScope& scope, Reply reply) {
    file_dialog(parent, args, scope, false, std::move(reply));
}

void dialog_save(GtkWindow* parent, const Json& args, FsScope& scope, Reply reply) {
    file_dialog(parent, args, scope, true, std::move(reply));
}

bool handle_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // Returning false leaves prompts to WebKit. Alerts and confirms are shown here, and returning
    // true tells WebKit the dialog is handled.
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) return false;
    std::string text = webkit_script_dialog_get_message(dialog);
    bool ask = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    // The extra reference keeps the script dialog alive until the callback confirms, closes and
    // releases it.
    webkit_script_dialog_ref(dialog);
    show_message(parent, "", text, ask ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, ask ? "OkCancel" : "Ok", "", "",
                 [dialog, ask](bool ok) {
                     if (ask) webkit_script_dialog_confirm_set_confirmed(dialog, ok);
                     webkit_script_dialog_close(dialog);
                     webkit_script_dialog_unref(dialog);
                 });
    return true;
}

Status restart_process() {
    // The command line is a run of NUL-terminated arguments. Splitting at each NUL recovers them,
    // and the npos branch takes a last argument with no NUL.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // An empty or unreadable command line still gives execv an argv[0].
    if (args.empty()) args.push_back("trelluna360");
    std::vector<char*> argv;
    // argv points into `args`, which must stay unchanged until execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Flushes stdio buffers, which execv would discard.
    std::fflush(nullptr);
    // The program's file as it started: after an update /proc/self/exe is the old, deleted one.
    const std::string program = program_file().empty() ? "/proc/self/exe" : program_file().string();
    ::execv(program.c_str(), argv.data());
    // execv returns only on failure, and errno then says why.
    return Error(std::string("cannot restart: ") + std::strerror(errno));
}

}  // namespace trelluna
