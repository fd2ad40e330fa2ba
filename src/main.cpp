#include "lib/app.hpp"
#include "platform/asset_table.hpp"

int main(int argc, char** argv) { return trelluna::run(argc, argv, trelluna::embedded_assets()); }
