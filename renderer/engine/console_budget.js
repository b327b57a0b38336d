// Run in every document of the page before its own scripts: the console's methods, held to `perSecond`
// messages a second of page time in this document. Each message that reaches the inspector is made,
// sent and read three times over (the page process, the shell, the renderer); a page that writes
// thousands a second would cost its own pictures. What is held back is counted, and the next message let
// through is preceded by one under `heldBackMark` with the count. Lines under `answerMark` (the outcomes of
// the renderer's own scripts) are never held back. With `placeMark` (an engine that names only the top
// frame of a console call, here ours), each message let through is preceded by one under it with the
// page's place that called: its script's address, a colon and the line.
(function (answerMark, heldBackMark, perSecond, placeMark) {
  'use strict';
  // Taken before any script of the page could replace them.
  const target = console, apply = Reflect.apply, now = performance.now.bind(performance);
  const startsWith = Function.prototype.call.bind(String.prototype.startsWith);
  const report = target.debug;
  const Trace = Error, exec = Function.prototype.call.bind(RegExp.prototype.exec);
  const split = Function.prototype.call.bind(String.prototype.split);
  // The caller's frame is the third line of a stack taken in the wrapper: "at NAME (URL:LINE:COLUMN)".
  const framePlace = /\(?([^\s()]+):(\d+):\d+\)?$/;
  const tellPlace = () => {
    let frame;
    try { frame = split(new Trace().stack, '\n')[3]; } catch (_) { return; }
    const found = typeof frame === 'string' ? exec(framePlace, frame) : null;
    if (found) apply(report, target, [placeMark + found[1] + ':' + found[2]]);
  };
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
        if (ours || silent) return apply(original, target, args);
        if (!spend()) return;
        if (placeMark) tellPlace();
        return apply(original, target, args);
      },
    }[name];
    target[name] = held;
  }
})
