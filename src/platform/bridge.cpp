/*
 * Guards and formats the traffic between the editor page and the host. make_launch_token makes the
 * per-launch secret, and bridge_world_script embeds it in the isolated-world script that forwards
 * the page's calls to the native handler. accept_bridge_message checks the page's origin, the
 * token and the message's shape before a command runs. bridge_reply_json and bridge_event_script
 * produce the text that the page's promises and listeners consume. The page script and the world
 * script share only the document: calls go out as "id\nJSON" strings in DOM events, and replies
 * come back as {"id":…,"reply":…} text.
 */
#include "platform/bridge.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "platform/asset_table.hpp"

namespace trelluna {

std::string make_launch_token() {
    unsigned char bytes[32];
    // Throws rather than returning a token made without 32 random bytes from OpenSSL's generator.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for token");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High nibble first, then low: the byte 0xA7 becomes "a7", so 32 bytes give 64 lowercase
        // hex digits.
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

Result<BridgeCall> accept_bridge_message(std::string_view message, std::string_view token,
                                         std::string_view page_uri) {
    std::string origin_prefix = std::string(kAppOrigin) + "/";
    if (page_uri.substr(0, origin_prefix.size()) != origin_prefix)
        return Error("bridge message refused: page is not the application's own");
    // With exceptions off, unparsable text yields a value that is not an object, so it is refused
    // on the next line.
    Json msg = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (!msg.is_object()) return Error("bridge message refused: not a JSON object");
    auto t = msg.find("token");
    // The length is compared first because CRYPTO_memcmp compares a fixed count of bytes. It takes
    // the same time wherever the first difference lies.
    if (t == msg.end() || !t->is_string() || t->get_ref<const std::string&>().size() != token.size() ||
        CRYPTO_memcmp(t->get_ref<const std::string&>().data(), token.data(), token.size()) != 0)
        return Error("bridge message refused: missing or wrong token");
    // Checked before "cmd", so a message carrying both is a collect. is_number_unsigned refuses
    // negative, fractional and string tickets.
    if (auto k = msg.find("collect"); k != msg.end()) {
        if (!k->is_number_unsigned())
            return Error("bridge message refused: the ticket is not a number");
        BridgeCall collect;
        collect.collect = k->get<uint64_t>();
        return collect;
    }
    auto c = msg.find("cmd");
    if (c == msg.end() || !c->is_string() || c->get_ref<const std::string&>().empty())
        return Error("bridge message refused: no command name");
    BridgeCall call{c->get<std::string>(), Json::object()};
    // A missing or null "args" leaves the empty object, so command code can always index args.
    if (auto a = msg.find("args"); a != msg.end() && !a->is_null()) call.args = *a;
    return call;
}

std::string bridge_reply_json(bool ok, const Json& value) {
    Json env = Json::object();
    env["ok"] = ok;
    env[ok ? "value" : "error"] = value;
    // Compact output, with invalid UTF-8 in strings replaced instead of throwing, so a reply can
    // always be built.
    return env.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string bridge_event_script(const std::string& event, const Json& payload) {
    // The && guard makes the script do nothing where the bridge object was never defined. Both the
    // name and the payload are JSON-encoded, so quotes in them cannot break the call's syntax.
    return "window.__TRELLUNA_BRIDGE__&&window.__TRELLUNA_BRIDGE__.__emit(" +
           Json(event).dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
           payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

std::string bridge_world_script(std::string_view token) {
    // Runs only in an app: top frame that has the handler. It prepends the token as the first
    // field by cutting the body's leading '{', and a numeric answer is collected by its ticket
    // before the reply goes back.
    std::string script = R"JS((() => {
  if (location.protocol !== 'app:' || window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trelluna;
  if (!handler) return;
  const token = @TOKEN@;
  const tokenField = '{"token":' + JSON.stringify(token) + ',';
  const reply = (detail) => document.dispatchEvent(new CustomEvent('trelluna-bridge-reply', { detail }));
  const refuse = (id, err) =>
    reply(JSON.stringify({ id, refused: String(err && err.message ? err.message : err) }));
  const collect = (ticket) => handler.postMessage(tokenField + '"collect":' + ticket + '}');
  document.addEventListener('trelluna-bridge-call', (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    const cut = call.indexOf('\n');
    const id = Number(call.slice(0, cut));
    const body = call.slice(cut + 1);
    if (cut < 0 || !Number.isSafeInteger(id) || body[0] !== '{') return;
    // The token goes in as the message's first field: the body (the page's own JSON text, which
    // may be megabytes) is neither parsed nor written again here.
    handler.postMessage(tokenField + body.slice(1))
      // A number: the answer came after the call had waited, and the host holds it by that ticket.
      .then((answer) => (typeof answer === 'number' ? collect(answer) : answer))
      .then((text) => reply('{"id":' + id + ',"reply":' + text + '}'), (err) => refuse(id, err));
  });
})();)JS";
    // JSON-encoding turns the token into a quoted, escaped literal. 7 is the length of "@TOKEN@",
    // and only its first occurrence is replaced.
    std::string literal = Json(std::string(token)).dump();
    script.replace(script.find("@TOKEN@"), 7, literal);
    return script;
}

const char* bridge_script() {
    // Ids rise from 1, and each pending promise is settled by the reply carrying its id, then
    // dropped. A refused call, or a reply with ok false, rejects the promise. __emit iterates over
    // a copy of the listener set, so a listener that unsubscribes during delivery does not disturb
    // the loop. The bridge is frozen and defined non-writable.
    return R"JS((() => {
  if (location.protocol !== 'app:' || window.top !== window) return;
  const pending = new Map();
  let lastId = 0;
  document.addEventListener('trelluna-bridge-reply', (event) => {
    if (typeof event.detail !== 'string') return;
    const answer = JSON.parse(event.detail);
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.refused !== undefined) call.reject(new Error(answer.refused));
    else if (answer.reply.ok) call.resolve(answer.reply.value);
    else call.reject(answer.reply.error);
  });
  const listeners = new Map();
  const bridge = {
    invoke(cmd, args) {
      const id = ++lastId;
      const body = JSON.stringify({ cmd, args: args === undefined ? {} : args });
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent('trelluna-bridge-call', { detail: id + '\n' + body }));
      });
    },
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = { fn };
      set.add(entry);
      return () => set.delete(entry);
    },
    __emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of [...set]) {
        try { entry.fn({ event, payload }); } catch (e) { console.error('[bridge] listener failed:', e); }
      }
    },
  };
  Object.defineProperty(window, '__TRELLUNA_BRIDGE__', { value: Object.freeze(bridge) });
})();)JS";
}

}  // namespace trelluna
