// Run in every document of the page before its own scripts: the console's methods, held to `perSecond`
// messages a second of page time in this document. Each message that reaches the inspector is made,
// sent and read three times over (the page process, the shell, the renderer); a page that writes
// thousands a second would cost its own pictures. What is held back is counted, and the next message let
// through is preceded by one under `heldBackMark` with the count. Lines under `answerMark` (the outcomes of
// the renderer's own scripts) are never held back.
(function (answerMark, heldBackMark, perSecond) {
  'use strict';
  // Taken before any script of the page could replace them.
  const target = console, apply = Reflect.apply, now = performance.now.bind(performance);
  const startsWith = Function.prototype.call.bind(String.prototype.startsWith);
  const report = target.debug;
  let secondStart = -Infinity, spent = 0, heldBack = 0;
  const spend = () => {
    const time = now();
    if (time - secondStart >= 1000) {
      secondStart = time;
      spent = 0;
    }
    if (spent >= perSecond) {
      ++heldBack;
      return false;
    }
    ++spent;
    if (heldBack > 0) {
      apply(report, target, [heldBackMark + heldBack]);
      heldBack = 0;
    }
    return true;
  };
  const names = ['log', 'info', 'warn', 'error', 'debug', 'trace', 'dir', 'dirxml', 'table', 'assert', 'count',
                 'timeLog', 'timeEnd', 'group', 'groupCollapsed'];
  for (const name of names) {
    const original = target[name];
    if (typeof original !== 'function') continue;
    const held = {
      [name](...args) {
        const ours = answerMark !== '' && typeof args[0] === 'string' && startsWith(args[0], answerMark);
        // An assertion that holds writes nothing.
        const silent = name === 'assert' && args[0];
        if (ours || silent || spend()) return apply(original, target, args);
      },
    }[name];
    target[name] = held;
  }
})
