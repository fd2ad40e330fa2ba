#pragma once

#include "common/command.hpp"

namespace trelluna {

// get_asset_cache_size, cleanup_asset_cache, delete_asset_file, migrate_cache_dir,
// delete_migrated_files, delete_stale_cache_dir (cancel_cache_migration sits with the other
// cancellation commands).
void register_asset_cache_commands(CommandRegistry& registry);

}  // namespace trelluna
