#include "lib/app.hpp"
#include "lib/startup.hpp"
#include "platform/asset_table.hpp"

int main(int argc, char** argv) {
    // Before any GTK or WebKit object exists, so the web view inherits the temporary folder.
    trelluna::prepare_process_environment();
    return trelluna::run(argc, argv, trelluna::embedded_assets());
}
