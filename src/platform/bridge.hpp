// The page ↔ host bridge: the script injected into the editor's top frame and the guard that every
// message from the page passes before anything runs.
#pragma once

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
};

// Accepts a message only when it is a JSON object carrying this launch's token and a command name,
// and the view's current page belongs to the application's own origin. A sub-frame never sees the
// token (it is injected into the top frame only), so its messages fail here.
Result<BridgeCall> accept_bridge_message(std::string_view message, std::string_view token,
                                         std::string_view page_uri);

// The envelope the page's promise settles from: {"ok":true,"value":…} or {"ok":false,"error":…}.
std::string bridge_reply_json(bool ok, const Json& value);

// The bridge object's source, run at document start in the top frame of app:// pages only.
std::string bridge_script(std::string_view token);

// The script that delivers one event to the page's listeners.
std::string bridge_event_script(const std::string& event, const Json& payload);

inline constexpr const char* kBridgeHandlerName = "trelluna";

}  // namespace trelluna
