/*
 * Fills fixed templates for the page that holds a graphic and for the scripts that drive it. The
 * document comes first: its driver imports the main module and puts the element in place, and
 * later scripts find it through window.__vitrelGraphic. Calls wait in one promise queue, first for
 * the import, then for the call before; a failure is caught inside its own turn, so the next call
 * still runs. Disposal does not join that queue: it drops the element at once, and calls still
 * waiting then report that the method is missing.
 */
#include "renderer/graphic/graphic_document.h"

#include "renderer/engine/encoding.h"

namespace renderer {

namespace {

// Base 64 has no quote, backslash, "<" or "@", so the result fits in a quoted attribute or script
// string, and a later Replace finds no field inside it. "main.js" becomes bWFpbi5qcw==.
std::string Base64(std::string_view text) {
    return engine::Base64Encode(text.data(), text.size());
}

// Replaces the first occurrence only, in place. The field must be in the text: otherwise find
// gives npos and replace throws std::out_of_range.
void Replace(std::string& text, std::string_view field, const std::string& value) {
    text.replace(text.find(field), field.size(), value);
}

// The main module's path, relative to the document at "/", travels base 64 in an attribute.
constexpr std::string_view kDocument = R"HTML(<!DOCTYPE html>
<html data-main="@MAIN@"><head><meta charset="utf-8"><title>Vitrel graphic</title>
<style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; background: transparent; }
vitrel-ograf-graphic { position: absolute; left: 0; top: 0; width: 100%; height: 100%; display: block; }
</style>
<script>
(() => {
  'use strict';
  const decode = b => new TextDecoder('utf-8').decode(Uint8Array.from(atob(b), c => c.charCodeAt(0)));
  const describe = e => {
    try { return e instanceof Error ? e.message : String(e); } catch (_) { return 'a value that has no text'; }
  };
  const failed = (action, text) => console.error('vitrel:action-failed:' + action + ':' + text);
  const main = './' + decode(document.documentElement.dataset.main).split('/').map(encodeURIComponent).join('/');
  let element = null;
  // Defined under a name of ours as a subclass, so a graphic that defines itself too still works.
  const ready = import(main).then(module => {
    const Graphic = module.default;
    if (typeof Graphic !== 'function') throw new TypeError(main + ' has no default export that is a class');
    customElements.define('vitrel-ograf-graphic', class extends Graphic {});
    element = document.createElement('vitrel-ograf-graphic');
    document.body.appendChild(element);
  });
  ready.catch(() => {});
  const within = (promise, limitMs, what) => {
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(what + ' did not finish within ' + limitMs / 1000 + ' s')), limitMs);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  };
  // undefined (or no statusCode) counts as 200.
  const failureOf = result => {
    if (result === null || typeof result !== 'object') return null;
    const code = result.statusCode;
    if (code === undefined || (typeof code === 'number' && code >= 200 && code < 300)) return null;
    return 'status ' + code + (result.statusMessage ? ' (' + result.statusMessage + ')' : '');
  };
  let queue = Promise.resolve();
  window.__vitrelGraphic = Object.freeze({
    call(action, method, params, count, limitMs) {
      queue = queue.then(async () => {
        try {
          await ready;
          if (!element || typeof element[method] !== 'function')
            throw new TypeError('the graphic has no ' + method + '()');
          const result = await within(Promise.resolve().then(() => element[method](params)), limitMs, method + '()');
          const failure = failureOf(result);
          if (failure) failed(action, method + '() answered ' + failure);
          else if (count) console.debug('vitrel:action-done:' + action);
        } catch (e) {
          failed(action, describe(e));
        }
      });
    },
    dispose(limitMs) {
      const disposed = () => console.debug('vitrel:disposed');
      if (!element) return disposed();
      const graphic = element;
      element = null;
      graphic.remove();
      const call = typeof graphic.dispose === 'function' ? Promise.resolve().then(() => graphic.dispose({}))
                                                           : Promise.resolve();
      within(call, limitMs, 'dispose()').catch(e => failed('dispose', describe(e))).finally(disposed);
    },
  });
})();
</script></head><body></body></html>
)HTML";

// The texts are decoded in two steps, since atob gives one character per byte and TextDecoder then
// joins the bytes of a UTF-8 character. @COUNT@ and @LIMIT@ stand bare, as script literals. The
// parameters must be valid JSON: JSON.parse runs before the driver is called, so an error there is
// not reported as a failed action.
constexpr std::string_view kCall = R"JS((function () {
  'use strict';
  const decode = b => new TextDecoder('utf-8').decode(Uint8Array.from(atob(b), c => c.charCodeAt(0)));
  const action = decode('@ACTION@');
  const driver = window.__vitrelGraphic;
  if (!driver) {
    console.error('vitrel:action-failed:' + action + ':the graphic\'s document did not start');
    return;
  }
  driver.call(action, decode('@METHOD@'), JSON.parse(decode('@PARAMS@')), @COUNT@, @LIMIT@);
})();
)JS";

// Without a driver there is nothing to dispose of, yet the disposal is still reported, so whoever
// waits for the mark gets it.
constexpr std::string_view kDispose = R"JS((function () {
  'use strict';
  if (window.__vitrelGraphic) window.__vitrelGraphic.dispose(@LIMIT@);
  else console.debug('vitrel:disposed');
})();
)JS";

}  // namespace

// The path goes in unescaped by the caller: the driver splits it at "/" and percent-encodes the
// parts itself before the import.
std::string GraphicDocument(std::string_view main) {
    std::string document(kDocument);
    Replace(document, "@MAIN@", Base64(main));
    return document;
}

// For action "play", count true and a limit of 10000, the last line of the script passes
// decode('cGxheQ==') first and ends in "true, 10000);". Names and parameters are encoded here, so
// callers pass them plain.
std::string GraphicCallScript(std::string_view action, std::string_view method, std::string_view paramsJson,
                              bool count, int limitMs) {
    std::string script(kCall);
    Replace(script, "@ACTION@", Base64(action));
    Replace(script, "@METHOD@", Base64(method));
    Replace(script, "@COUNT@", count ? "true" : "false");
    Replace(script, "@LIMIT@", std::to_string(limitMs));
    // The parameters last: nothing is searched for after they went in.
    Replace(script, "@PARAMS@", Base64(paramsJson));
    return script;
}

// The limit is milliseconds, put in as a bare number. When it runs out, the driver reports a
// failed action "dispose" and then the disposal all the same.
std::string GraphicDisposeScript(int limitMs) {
    std::string script(kDispose);
    Replace(script, "@LIMIT@", std::to_string(limitMs));
    return script;
}

}  // namespace renderer
