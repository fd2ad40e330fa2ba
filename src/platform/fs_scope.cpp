#include "platform/fs_scope.hpp"

namespace trelluna {

void allow_fs_scope_recursive(const std::filesystem::path&) {}

}  // namespace trelluna
