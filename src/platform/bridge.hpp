// The page ↔ host bridge: the script injected into the editor's top frame and the guard that every
// message from the page passes before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

// A fresh random token for this launch, 64 hex digits.
std::string make_launch_token();

struct BridgeCall {
    std::string cmd;
    Json args;
    // Set instead of a command: the page collects the answer that waits under this ticket.
    std::optional<uint64_t> collect;
};

// Accepts a message only when it is a JSON object carrying this launch's token and either a command
// name or the ticket of an answer to collect, and the view's current page belongs to the
// application's own origin. The web view does not say which frame sent a message; that a sub-frame
// cannot send one at all is the script world's doing.
Result<BridgeCall> accept_bridge_message(std::string_view message, std::string_view token,
                                         std::string_view page_uri);

// The envelope the page's promise settles from: {"ok":true,"value":…} or {"ok":false,"error":…}.
std::string bridge_reply_json(bool ok, const Json& value);

// The message handler and the token live in a script world of their own, injected into the top
// frame of app:// pages only: no page's script can reach that world, so a sub-frame (a web page an
// author frames in a preview) never has the handler at all.
inline constexpr const char* kBridgeWorldName = "trelluna-bridge";

// Run in that world: posts the editor page's calls to the handler with the token and hands the
// replies back. Page and world share only the document, over which the two talk in DOM events.
// A reply that is a number is the ticket of an answer the host holds; the world collects it then.
std::string bridge_world_script(std::string_view token);

// The bridge object of the editor's page (`window.__TRELLUNA_BRIDGE__`), run at document start in
// the top frame of app:// pages only; it holds no token and no handler.
const char* bridge_script();

// The script that delivers one event to the page's listeners.
std::string bridge_event_script(const std::string& event, const Json& payload);

inline constexpr const char* kBridgeHandlerName = "trelluna";

}  // namespace trelluna
