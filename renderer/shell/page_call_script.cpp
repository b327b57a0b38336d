#include "renderer/shell/page_call_script.h"

#include "renderer/engine/encoding.h"

namespace renderer {

namespace {

// Each @…@ field is replaced by base 64 (or the word null for no argument). The texts are decoded as
// UTF-8 bytes, so they reach the page exactly as the host gave them.
constexpr std::string_view kTemplate = R"JS((function () {
  'use strict';
  const decode = b => new TextDecoder('utf-8').decode(Uint8Array.from(atob(b), c => c.charCodeAt(0)));
  const action = decode('@ACTION@');
  const describe = e => {
    try { return e instanceof Error ? e.message : String(e); } catch (_) { return 'a value that has no text'; }
  };
  const report = e => console.error('vitrel:action-failed:' + action + ':' + describe(e));
  try {
    const path = decode('@PATH@');
    const parts = path.split('.');
    let owner = window, target = window;
    for (const part of parts) {
      if (!/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(part)) throw new Error(path + ' is not an identifier path');
      owner = target;
      target = target == null ? undefined : target[part];
    }
    if (typeof target !== 'function') throw new TypeError(path + ' is not a function');
    const text = @TEXT@;
    const result = text === null ? target.call(owner) : target.call(owner, decode(text));
    const done = () => console.debug('vitrel:action-done:' + action);
    if (result && typeof result.then === 'function') result.then(done, report);
    else done();
  } catch (e) {
    report(e);
  }
})();
)JS";

std::string Quoted(std::string_view text) {
    return engine::Base64Encode(text.data(), text.size());
}

void Replace(std::string& script, std::string_view field, const std::string& value) {
    script.replace(script.find(field), field.size(), value);
}

}  // namespace

std::string PageCallScript(std::string_view action, std::string_view path,
                           const std::optional<std::string>& text) {
    std::string script(kTemplate);
    // The text last: nothing is searched for after it went in.
    Replace(script, "@ACTION@", Quoted(action));
    Replace(script, "@PATH@", Quoted(path));
    // Appended: GCC 12 at -O3 takes `"'" + text` for an overlapping copy (-Wrestrict, a false alarm).
    std::string quotedText = "null";
    if (text) {
        quotedText = "'";
        quotedText += Quoted(*text);
        quotedText += '\'';
    }
    Replace(script, "@TEXT@", quotedText);
    return script;
}

}  // namespace renderer
