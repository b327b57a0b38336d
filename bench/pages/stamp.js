// The page's stamp, drawn on every animation frame along the top edge, so that a reader can tell new
// pictures from repeated ones, how old each one is and how far page time moved between two of them, by
// content alone. The strip: a white and a black block that mark it, eleven blocks of the frame number,
// sixteen of the wall clock in milliseconds (read through a new Date: inside animation frame callbacks a
// region-mode renderer moves Date.now() with the frame's time), thirteen of the animation frame's time
// (the page time scripts animate with) in hundredths of a millisecond, then a check block. Each block is
// 16 x 16 CSS pixels of one of eight colours (red, green and blue fully on or off: three bits, most
// significant block first), so scaling, filtering or colour handling between the page and the reader
// cannot change what it reads. The check block is the sum of the other data blocks modulo 8. The strip is
// a layer of its own, so that drawing it costs the page no more than its own size.
"use strict";
const stamp = (() => {
    const kFrameDigits = 11, kTimeDigits = 16, kPageTimeDigits = 13;
    const colours = [0, 1, 2, 3, 4, 5, 6, 7].map(
        d => `rgb(${d & 4 ? 255 : 0}, ${d & 2 ? 255 : 0}, ${d & 1 ? 255 : 0})`);
    const strip = document.createElement("div");
    strip.style.cssText =
        "position: absolute; left: 0; top: 0; height: 16px; display: flex; z-index: 10; background: #000; " +
        "will-change: transform";
    const blocks = [];
    for (let k = 0; k < 2 + kFrameDigits + kTimeDigits + kPageTimeDigits + 1; ++k) {
        const block = document.createElement("div");
        block.style.cssText = "width: 16px; height: 16px";
        strip.appendChild(block);
        blocks.push(block);
    }
    blocks[0].style.background = colours[7];
    blocks[1].style.background = colours[0];
    document.body.appendChild(strip);

    // Octal digits of a non-negative integer below 2^53, most significant first; plain division keeps
    // values above 2^32 exact, which bit operators would not.
    function digits(value, count) {
        const out = new Array(count);
        for (let k = count - 1; k >= 0; --k) {
            out[k] = value % 8;
            value = Math.floor(value / 8);
        }
        return out;
    }

    let frames = 0;
    // Called once per animation frame with that frame's time.
    return function (now) {
        const data = digits(++frames, kFrameDigits)
                         .concat(digits(new Date().getTime(), kTimeDigits))
                         .concat(digits(Math.round(now * 100), kPageTimeDigits));
        let check = 0;
        data.forEach((d, k) => {
            blocks[2 + k].style.background = colours[d];
            check += d;
        });
        blocks[blocks.length - 1].style.background = colours[check % 8];
    };
})();
