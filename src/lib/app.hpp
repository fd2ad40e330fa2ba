#pragma once

namespace trelluna {

class EmbeddedAssetTable;

// Builds the application (configuration, runtime, dispatcher, main window) and runs the event loop.
// Returns the process exit code.
int run(int argc, char** argv, const EmbeddedAssetTable& assets);

}  // namespace trelluna
