// Services that talk to the desktop: native dialogs, opening addresses in their default program,
// restarting the process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace trelluna {

class FsScope;

// The addresses the shell service opens: "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+".
bool shell_open_allowed(std::string_view uri);
// Opens an allowed address with the desktop's default handler (GIO); never through a shell.
Status shell_open(const std::string& uri);

using Reply = std::function<void(Outcome)>;

// {message, title?, kind?: "info"|"warning"|"error", buttons?: "Ok"|"OkCancel"|"YesNo",
//  okLabel?, cancelLabel?} → true for OK/Yes, false otherwise. Runs on the main thread.
void dialog_message(GtkWindow* parent, const Json& args, Reply reply);
// {title?, multiple?, directory?, filters?: [{name, extensions}], defaultPath?} → null, a path or a
// list of paths. What the user picks joins `scope` for the rest of the run (folders recursively).
void dialog_open(GtkWindow* parent, const Json& args, FsScope& scope, Reply reply);
// {title?, filters?, defaultPath?} → null or the chosen path, which joins `scope`.
void dialog_save(GtkWindow* parent, const Json& args, FsScope& scope, Reply reply);

// The page's alert, confirm and leave-page prompts as native message dialogs; the page's script
// waits for the answer. Returns false for kinds left to the web view (text prompts).
bool handle_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog);

// Replaces the process with a fresh start of the same executable and arguments.
Status restart_process();

}  // namespace trelluna
