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

#include <string_view>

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
        text = id + '\n' + stringify([String(command), args === undefined ? {} : args]);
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
// not have.
inline constexpr std::string_view isolated_bridge_script = R"JS((function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tamsyCorvelBridge;
  if (!handler) return;
  const doc = document;
  doc.addEventListener('__tamsy_corvel_invoke__', function (event) {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const opaque = self.origin === 'null' ? '1' : '0';
    handler.postMessage(location.href + '\n' + opaque + '\n' + text).then(function (reply) {
      doc.dispatchEvent(new CustomEvent('__tamsy_corvel_reply__', { detail: reply }));
    }, function () {});
  });
})();
)JS";

} // namespace tamsy::webview::bridge
