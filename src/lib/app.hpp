#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/command.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

class EmbeddedAssetTable;
class MainWindow;
struct AppContext;

// The editor's running parts: the task runtime, the command dispatcher, the framework services
// and the main window showing the embedded front end. Needs GTK initialised; lives on the main
// thread.
class Editor {
public:
    struct Observers {
        // Sees each event once it is on its way to the page, on the thread that raised it.
        std::function<void(const std::string& event, const Json& payload)> event;
        // Sees each answered command (not the framework services' calls), on the main loop.
        std::function<void(const std::string& cmd, const Outcome& outcome)> answered;
        // The main window is gone.
        std::function<void()> closed;
    };

    static Result<std::unique_ptr<Editor>> open(const AppContext& ctx, const EmbeddedAssetTable& assets,
                                                Observers observers = {});
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    MainWindow& window() const;

private:
    struct Parts;
    explicit Editor(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// Builds the application (configuration, runtime, dispatcher, main window) and runs the event loop.
// Returns the process exit code.
int run(int argc, char** argv, const EmbeddedAssetTable& assets);

}  // namespace trelluna
