// The framework services the page calls as `plugin:<module>|<command>`: the permission gate in
// front of them and the routing to each service.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/command.hpp"
#include "common/json.hpp"
#include "platform/fs_scope.hpp"
#include "platform/permissions.hpp"
#include "platform/services/updater.hpp"

namespace trelluna {

class MainWindow;
class TaskRuntime;

// Event the page listens to for the window's close requests; it answers by destroying the window
// or by leaving it open.
inline constexpr const char* kCloseRequestedEvent = "trelluna://close-requested";
// Download progress of the updater: {rid, event: "Started"|"Progress"|"Finished", data}.
inline constexpr const char* kUpdaterProgressEvent = "trelluna://updater-progress";

class PluginHost {
public:
    using Reply = std::function<void(Outcome)>;
    enum class Thread { Main, Blocking };
    using Handler = std::function<void(Json args, Reply reply)>;

    struct Options {
        std::string identifier;
        std::string product_name;
        std::string version;
        const GrantTable* grants = nullptr;  // null: the compiled-in main-window table
        FsScope* scope = nullptr;            // null: the process-wide scope
        TaskRuntime* runtime = nullptr;      // null: blocking commands run on the calling thread
        EventSink* events = nullptr;
        UpdaterConfig updater;               // current_version defaults to `version`
        bool load_scope = true;              // fill the scope from the grant table at start
    };

    explicit PluginHost(Options options);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The window whose page calls; window commands act on it and dialogs are its children.
    void attach(MainWindow* window);

    // A call from the attached window's own page (the bridge guard has checked token and page).
    void call(const std::string& cmd, Json args, Reply reply);
    // A call from the given origin: refused unless a grant matches, and for the file-system
    // service unless every path argument lies in the scope. Nothing runs for a refused call.
    void call_from(const CallOrigin& origin, const std::string& cmd, Json args, Reply reply);

    // Replaces or adds a command's handler (tests use it to observe what reaches a handler).
    void set_handler(const std::string& key, Thread thread, Handler handler);

    // Called by the window when the user asks to close it: true keeps it open for the page to decide.
    bool on_close_requested();
    // The page was replaced: its listeners are gone.
    void on_page_reset();

private:
    struct Command {
        Thread thread;
        Handler handler;
    };
    void register_services();
    void run(const Command& command, Json args, Reply reply);
    void emit(const std::string& event, Json payload);

    Options options_;
    const GrantTable* grants_;
    FsScope* scope_;
    MainWindow* window_ = nullptr;
    std::map<std::string, Command> commands_;
    std::map<std::string, std::set<uint64_t>> listeners_;  // main thread only
    uint64_t next_listener_ = 1;

    struct UpdateState;
    std::shared_ptr<UpdateState> update_;
};

// Fills `scope` from the "fs" global scope of `table`, expanding the folder variables for this
// system; a folder that the system does not define is skipped. The web-view profile stays out.
void load_fs_scope(FsScope& scope, const GrantTable& table, const std::string& identifier);


}  // namespace trelluna
