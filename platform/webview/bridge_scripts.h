#pragma once

// The scripts the shell injects into pages.
//
// The page world gets the global API `window.__TAMSY_CORVEL__` (top frame).
// It hands a call to the bridge as a DOM event on its own document; a script
// in an isolated world, present in every frame and invisible to page
// scripts, picks the event up, adds the address of the frame it runs in and
// posts the call to the shell. A frame can only dispatch events on documents
// it may script, so a call is always judged by the origin of the frame that
// made it, never by what page script says.

#include "platform/webview/bridge_protocol.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace tamsy::webview::bridge {

inline constexpr std::string_view global_api_script = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__TAMSY_CORVEL__')) return;
  const doc = document;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const Event = CustomEvent;
  const pending = new Map();
  let nextId = 1;
  doc.addEventListener('__tamsy_corvel_reply__', function (event) {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const cut = text.indexOf('\n');
    const id = Number(text.slice(0, cut));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const kind = text.charAt(cut + 1);
    const body = text.slice(cut + 3);
    if (kind === 'r') call.resolve(parse(body));
    else if (kind === 'j') call.reject(parse(body));
    else call.reject(body);
  });
  function invoke(command, args = {}) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      let text;
      try {
        const body = stringify(args === undefined ? {} : args);
        text = id + '\n' + stringify(String(command)) + '\n' + (body === undefined ? 'null' : body);
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      doc.dispatchEvent(new Event('__tamsy_corvel_invoke__', { detail: text }));
    });
  }
  const api = {
    core: { invoke: invoke },
    app: {
      getName: function () { return invoke('plugin:app|name'); },
      getVersion: function () { return invoke('plugin:app|version'); },
      getIdentifier: function () { return invoke('plugin:app|identifier'); },
      getShellVersion: function () { return invoke('plugin:app|shell_version'); },
    },
  };
  Object.defineProperty(window, '__TAMSY_CORVEL__', { value: api, enumerable: false, configurable: false, writable: false });
})();
)JS";

// Runs in the isolated world of every frame. `self.origin` is "null" for a
// sandboxed frame, whose address would otherwise lend it an origin it does
// not have. A call larger than the bridge's limit (the frame's address
// included) is refused here, before it is posted: page scripts cannot reach
// the handler but through this world. The blanks between '@' are filled in
// by isolated_bridge_script() from the bridge's own constants.
inline constexpr std::string_view isolated_bridge_script_template = R"JS((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@handler@];
  if (!handler) return;
  const doc = document;
  const limit = @limit@;
  const tooLarge = @too_large@;
  function reply(text) {
    doc.dispatchEvent(new CustomEvent('__tamsy_corvel_reply__', { detail: text }));
  }
  // UTF-8 bytes, as the shell counts them; stops counting past the limit.
  function fits(text) {
    if (text.length > limit) return false;
    if (text.length * 3 <= limit) return true;
    let bytes = 0;
    for (let i = 0; i < text.length && bytes <= limit; ++i) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.length) {
        const next = text.charCodeAt(i + 1);
        if (next >= 0xDC00 && next < 0xE000) { bytes += 4; ++i; } else bytes += 3;
      } else bytes += 3;
    }
    return bytes <= limit;
  }
  doc.addEventListener('__tamsy_corvel_invoke__', function (event) {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const opaque = self.origin === 'null' ? '1' : '0';
    const message = location.href + '\n' + opaque + '\n' + text;
    if (!fits(message)) {
      const cut = text.indexOf('\n');
      const id = cut > 0 && cut <= 20 ? text.slice(0, cut) : '0';
      reply(id + '\nt\n' + tooLarge);
      return;
    }
    handler.postMessage(message).then(reply, function () {});
  });
})();
)JS";

// The isolated world's script with the message handler's name, the call
// limit and the shell's refusal text of an oversized call written in, so
// that the script and the shell cannot disagree on them.
inline std::string isolated_bridge_script()
{
    const std::pair<std::string_view, std::string> blanks[] = {
        { "@handler@", nlohmann::json(message_handler).dump() },
        { "@limit@", std::to_string(max_call_bytes) },
        { "@too_large@", nlohmann::json(too_large_text()).dump() },
    };
    std::string script(isolated_bridge_script_template);
    for (const auto& [blank, value] : blanks) {
        auto at = script.find(blank);
        if (at != std::string::npos)
            script.replace(at, blank.size(), value);
    }
    return script;
}

} // namespace tamsy::webview::bridge
