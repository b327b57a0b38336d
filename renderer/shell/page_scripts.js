// The renderer's scripts in the page, all one function that the renderer runs with the job of one script
// (page_scripts.cpp builds every call of it). Only texts in base 64, hexadecimal secrets, and numbers and
// true or false of the renderer's own are put into a call, so no text from outside ever becomes script.
// Each job tells its outcome once, on the console, under a mark made for that job alone: the answer mark,
// the job's secret, a colon and one JSON object
//   {"status": "done"|"failed", "statusCode": N, "statusMessage": TEXT, "result": VALUE}
// (all but the status may be left out; "resultLeftOut": true when the result was longer than the renderer
// takes). A page that prints such a line without the secret has only written on its console.
//
// The jobs, with the fields of each:
//   call      a plain page's function: path (base 64, identifiers and dots), text (base 64, or null: no
//             argument), limitMs
//   driver    the graphic's document: main (base 64, the module's path in the folder); run once, before
//             anything of the graphic
//   graphic   one method of the graphic, through the driver: method, params (base 64 JSON), limitMs
//   dispose   the graphic taken out and disposed of, through the driver: limitMs
// and, for every job: mark (base 64, the answer mark), pass (base 64, the name of the console budget's
// function that lets our lines past it), secret and key (hexadecimal: the job's own, and the one the
// budget lets its answer past with; neither for the driver, which is a part of the graphic's document),
// maxText (the most bytes of a result that are told).
(function (run) {
  'use strict';
  // The graphic's own scripts have run by now: the driver took what it uses before them.
  const driven = window.__vitrelGraphic;
  if (driven && (run.job === 'graphic' || run.job === 'dispose')) return driven[run.job](run);

  // Taken here, before a graphic's module runs (in the driver), so that a graphic which replaces them
  // later cannot come between the driver and the console.
  const debug = console.debug.bind(console);
  const stringify = JSON.stringify, parse = JSON.parse;
  const fromBase64 = atob.bind(window), bytesOf = Uint8Array.from.bind(Uint8Array);
  const later = setTimeout.bind(window), cancel = clearTimeout.bind(window);
  const Ground = Promise, define = Object.defineProperty, freeze = Object.freeze;
  const decoder = new TextDecoder('utf-8'), encoder = new TextEncoder();
  const decode = b => decoder.decode(bytesOf(fromBase64(b), c => c.charCodeAt(0)));
  const mark = decode(run.mark);
  // Every line the page writes is held to the console's budget; ours go past it, with the key, through
  // the budget's function, which no page can replace. Without the budget the console is unbudgeted.
  const passed = window[decode(run.pass)];
  const write = typeof passed === 'function' ? passed : (key, line) => debug(line);

  const describe = e => {
    try { return e instanceof Error ? e.message : String(e); } catch (_) { return 'a value that has no text'; }
  };
  // The console line of the outcome of `job` (the one asked, with its secret and key); a message is cut
  // to a line's worth.
  const answer = (job, status, code, message, result) => {
    const told = {status};
    if (typeof code === 'number') told.statusCode = code;
    if (message !== undefined && message !== null) told.statusMessage = describe(message).slice(0, 4096);
    let resultText;
    if (result !== undefined) {
      try { resultText = stringify(result); } catch (_) { resultText = undefined; }
      if (resultText !== undefined && encoder.encode(resultText).length > run.maxText) {
        resultText = undefined;
        told.resultLeftOut = true;
      }
    }
    let body = stringify(told);
    if (resultText !== undefined) body = body.slice(0, -1) + ',"result":' + resultText + '}';
    write(job.key, mark + job.secret + ':' + body);
  };
  const failed = (job, e) => answer(job, 'failed', undefined, describe(e));
  // What `work` (an async function) gives, or a failure once `limitMs` have gone. Awaited rather than
  // chained: await takes no method of the page's.
  // `what` names the work, or is a function that names it when the time is up.
  const within = (work, limitMs, what) => new Ground((resolve, reject) => {
    const timer = later(() => {
      const named = typeof what === 'function' ? what() : what;
      reject(new Error(named + ' did not finish within ' + limitMs / 1000 + ' s'));
    }, limitMs);
    (async () => {
      try {
        resolve(await work());
      } catch (e) {
        reject(e);
      } finally {
        cancel(timer);
      }
    })();
  });

  // Done when `promise` is fulfilled, failed when it is rejected.
  const settle = async (job, promise) => {
    try {
      await promise;
      answer(job, 'done');
    } catch (e) {
      failed(job, e);
    }
  };

  const call = () => {
    try {
      const path = decode(run.path);
      let owner = window, target = window;
      for (const part of path.split('.')) {
        if (!/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(part)) throw new Error(path + ' is not an identifier path');
        owner = target;
        target = target == null ? undefined : target[part];
      }
      if (typeof target !== 'function') throw new TypeError(path + ' is not a function');
      const result = run.text === null ? target.call(owner) : target.call(owner, decode(run.text));
      if (result && typeof result.then === 'function') settle(run, within(async () => await result, run.limitMs, path + '()'));
      else answer(run, 'done');
    } catch (e) {
      failed(run, e);
    }
  };

  // An OGraf result: {statusCode, statusMessage, result}; none, or one without a code, is done.
  const tell = (job, method, result) => {
    const given = result !== null && typeof result === 'object';
    const code = given ? result.statusCode : undefined;
    const ok = code === undefined || (typeof code === 'number' && code >= 200 && code < 300);
    let message = given ? result.statusMessage : undefined;
    if (!ok && (message === undefined || message === null)) message = method + '() answered status ' + describe(code);
    answer(job, ok ? 'done' : 'failed', typeof code === 'number' ? code : undefined, message,
           given ? result.result : undefined);
  };

  // Where an error of the graphic's own files lies, "FILE:LINE" in the graphic's folder; '' when that is
  // not known. An error its code threw names its place in its stack. A module that cannot be read as
  // script (a syntax error, an import of a name another module does not export) fails an import() with
  // no place at all: run once more as a module script of the document, it is reported to the window
  // with its file and line, and nothing of it runs.
  const Syntax = SyntaxError, base = document.baseURI, create = document.createElement.bind(document);
  const listen = addEventListener.bind(window), unlisten = removeEventListener.bind(window);
  const inFolder = url =>
    typeof url === 'string' && url.startsWith(base) ? decodeURIComponent(url.slice(base.length).split(/[?#]/)[0]) : '';
  const thrownAt = e => {
    try {
      const stack = String(e.stack);
      const at = stack.indexOf(base);
      const found = at < 0 ? null : /^([^\s()]*?):(\d+):\d+/.exec(stack.slice(at));
      return found ? inFolder(found[1]) + ':' + found[2] : '';
    } catch (_) {
      return '';
    }
  };
  const unreadAt = module => new Ground(resolve => {
    const script = create('script');
    let over = false;
    const end = place => {
      if (over) return;
      over = true;
      unlisten('error', heard, true);
      script.remove();
      resolve(place);
    };
    const heard = event => {
      const file = inFolder(event.filename);
      if (file) end(file + ':' + event.lineno);
    };
    listen('error', heard, true);
    script.type = 'module';
    script.src = module;
    script.onload = script.onerror = () => later(() => end(''), 0);
    later(() => end(''), 1000);
    document.head.appendChild(script);
  });
  const placed = async (e, module) => {
    const place = (e && thrownAt(e)) || (e instanceof Syntax ? await unreadAt(module) : '');
    if (!place) return e;
    return new Error(describe(e) + ' (' + place + ')');
  };

  const driver = () => {
    const main = './' + decode(run.main).split('/').map(encodeURIComponent).join('/');
    // loaded: the graphic's load() has finished without a throw, so it can be driven to a time.
    let element = null, imported = false, loaded = false;
    // Defined under a name of ours as a subclass, so a graphic that defines itself too still works.
    const ready = import(main).then(module => {
      imported = true;
      const Graphic = module.default;
      if (typeof Graphic !== 'function') throw new TypeError(main + ' has no default export that is a class');
      customElements.define('vitrel-ograf-graphic', class extends Graphic {});
      element = document.createElement('vitrel-ograf-graphic');
      document.body.appendChild(element);
    }).catch(async e => {
      throw await placed(e, main);
    });
    ready.catch(() => {});
    // A method that waits for the module waits for it within its own bound: an import that never ends
    // is named when the bound is up.
    const waited = method => () => imported ? method + '()' : 'the import of ' + main.slice(2);
    // One method at a time, each waited for (within its bound) before the next. A stop is held behind
    // no running method but the load: the methods asked before it go on in their order, unwaited, so
    // that a long play does not keep the graphic on air after it was taken off. Nothing waits for a
    // goToTime: the renderer bounds it, and the next picture's goes ahead of one that never ends.
    let queue = Ground.resolve(), asked = 0, ahead = 0, release = null;
    const inTurn = (work, method) => {
      const turn = ++asked;
      const held = method === 'load';
      if (method === 'stopAction') {
        ahead = turn;
        if (release) release();
      }
      const before = queue;
      queue = (async () => {
        await before;
        const running = work();
        if (method === 'goToTime' || (!held && turn < ahead)) return;
        await new Ground(resolve => {
          release = held ? null : resolve;
          (async () => {
            try {
              await running;
            } finally {
              resolve();
            }
          })();
        });
        release = null;
      })();
    };
    // Neither replaced nor changed by the graphic: the secrets it is handed go nowhere else.
    define(window, '__vitrelGraphic', {
      value: freeze({
        graphic(asked) {
          const {method: method64, params: params64, limitMs} = asked;
          let method = '?';
          try {
            method = decode(method64);
          } catch (e) {
            return failed(asked, e);
          }
          // A picture before the graphic has loaded shows it as it is: there is no time to go to yet.
          if (method === 'goToTime' && !loaded) return answer(asked, 'done');
          inTurn(async () => {
            try {
              const params = parse(decode(params64));
              tell(asked, method, await within(async () => {
                await ready;
                if (!element || typeof element[method] !== 'function')
                  throw new TypeError('the graphic has no ' + method + '()');
                const result = await element[method](params);
                if (method === 'load') loaded = true;
                return result;
              }, limitMs, waited(method)));
            } catch (e) {
              failed(asked, e);
            }
          }, method);
        },
        dispose(asked) {
          const {limitMs} = asked;
          if (!element) return answer(asked, 'done');
          const graphic = element;
          element = null;
          graphic.remove();
          settle(asked, within(async () => {
            if (typeof graphic.dispose === 'function') await graphic.dispose({});
          }, limitMs, 'dispose()'));
        },
      }),
      writable: false,
      configurable: false,
      enumerable: false,
    });
  };

  // Without the driver the graphic's document never started.
  const graphic = () => answer(run, 'failed', undefined, 'the graphic\'s document did not start');
  const dispose = () => answer(run, 'done');

  ({call, driver, graphic, dispose})[run.job]();
})
