// The export command: processes every asset on a pool of its own, rewrites the tour document's
// references, encrypts it when a password is set, and writes the chosen output.
#pragma once

#include <optional>

#include "commands/export/export_types.hpp"
#include "commands/export/image_source.hpp"

namespace trelluna {

// Decodes the page's {args: ExportArgs}; on failure `rejection` holds the plain-text refusal.
std::optional<ExportArgs> decode_export_args(const Json& call_args, Outcome& rejection);

size_t export_worker_count(uint64_t export_threads, unsigned cores);

Result<std::string> export_tour_core(const ExportArgs& args, EventSink& events,
                                     const ImageDecoder& decoder);

void register_export_commands(CommandRegistry& registry);

}  // namespace trelluna
