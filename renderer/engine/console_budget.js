// Run in every document of the page before its own scripts: the console's methods, held to `perSecond`
// messages a second of page time in this document. Each message that reaches the inspector is made,
// sent and read three times over (the page process, the shell, the renderer); a page that writes
// thousands a second would cost its own pictures. What is held back is counted, and the next message let
// through is preceded by one under `heldBackMark` with the count. With `placeMark` (an engine that names
// only the top frame of a console call, here ours), each message let through is preceded by one under it
// with the page's place that called: its script's address, a colon and the line.
//
// Every line the page writes is held to the budget, whatever it says: the renderer's own scripts write
// their outcomes through `window[passName](key, line)`, which lets a line past the budget only with
// `passKey`. The key is given to the renderer's scripts alone; a line given with any other is the page's
// own, held like one it wrote on console.debug.
(function (passName, passKey, heldBackMark, perSecond, placeMark) {
  'use strict';
  // Taken before any script of the page could replace them.
  const target = console, apply = Reflect.apply, now = performance.now.bind(performance);
  const report = target.debug;
  const define = Object.defineProperty, freeze = Object.freeze;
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
  const held = {};
  for (const name of names) {
    const original = target[name];
    if (typeof original !== 'function') continue;
    held[name] = {
      [name](...args) {
        // An assertion that holds writes nothing.
        if (name === 'assert' && args[0]) return apply(original, target, args);
        if (!spend()) return;
        if (placeMark) tellPlace();
        return apply(original, target, args);
      },
    }[name];
    target[name] = held[name];
  }
  if (!passName || typeof report !== 'function') return;
  // Kept on the window for good: a page can neither replace it nor define its own there first.
  const pass = function (key, line) {
    if (passKey !== '' && key === passKey) return void apply(report, target, [line]);
    return void apply(held.debug, target, [line]);
  };
  define(window, passName, {value: freeze(pass), writable: false, enumerable: false, configurable: false});
})
