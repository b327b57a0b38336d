// A graphic that loads a large file of its folder while it animates, and shows in its pixels what came.
// Blocks of 8 x 8 along the top, each rgb(VALUE, 64, 64):
//   0     the state: 1 loading, 2 done
//   1-4   the length of big.bin, least significant byte first
//   5-8   FNV-1a of its four pieces of 4096 bytes at 0, a third, two thirds (each rounded down to 4096)
//         and its end
//   9     what was refused: 1 a path out of the folder by "..", 2 a link out of it, 4 a missing file;
//         and what came: 8 a range of big.bin as asked (206, the bytes of the whole body), 16 the video
//         tone.webm to its middle
// Below them, at y 16, a block whose colour changes on every animation frame.
const kPiece = 4096;

function get(path, {range, as = 'arraybuffer'} = {}) {
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', path);
    request.responseType = as;
    if (range) request.setRequestHeader('Range', range);
    request.onload = () => resolve({status: request.status, body: request.response});
    request.onerror = () => resolve({status: 0, body: null});
    request.send();
  });
}

function pieces(length) {
  const at = (fraction) => Math.floor((length * fraction) / kPiece) * kPiece;
  return [0, at(1 / 3), at(2 / 3), Math.max(0, length - kPiece)];
}

// FNV-1a of the pieces of `blob` at `offsets`, each read on its own.
async function fnv1a(blob, offsets) {
  let hash = 0x811c9dc5;
  for (const offset of offsets)
    for (const byte of new Uint8Array(await blob.slice(offset, offset + kPiece).arrayBuffer()))
      hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return hash;
}

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

export default class LargeFile extends HTMLElement {
  async load({data}) {
    this.blocks = [];
    for (let k = 0; k < 11; ++k) {
      const block = document.createElement('div');
      const [x, y] = k < 10 ? [8 * k, 0] : [0, 16];
      block.style.cssText = `position:absolute;left:${x}px;top:${y}px;width:8px;height:8px`;
      this.appendChild(block);
      this.blocks.push(block);
    }
    this.values = new Array(10).fill(0);
    this.values[0] = 1;
    this.paint();
    const animate = (now) => {
      const t = Math.floor(now) & 0xffffff;
      this.blocks[10].style.background = `rgb(${t & 255}, ${(t >> 8) & 255}, ${t >> 16})`;
      requestAnimationFrame(animate);
    };
    requestAnimationFrame(animate);
    setTimeout(() => this.run(data.loads ?? 1, data.as ?? 'blob'), 0);
    return {statusCode: 200};
  }
  // Whether a video of the folder plays to its middle when asked: its bytes come by ranges.
  seeks(file) {
    return new Promise((resolve) => {
      const video = document.createElement('video');
      video.muted = true;
      video.onloadedmetadata = () => (video.currentTime = video.duration / 2);
      video.onseeked = () => resolve(video.currentTime > 0);
      video.onerror = () => resolve(false);
      setTimeout(() => resolve(false), 10000);
      video.src = file;
    });
  }
  paint() {
    this.values.forEach((value, k) => (this.blocks[k].style.background = `rgb(${value}, 64, 64)`));
  }
  async run(loads, as) {
    // The loading state is on air before the load starts.
    await frame();
    await frame();
    // As a blob, the page's engine keeps the body as it comes; as an array buffer (data.as), the page's
    // own thread copies it into one piece of memory.
    let whole = null;
    for (let k = 0; k < loads; ++k) whole = await get('big.bin', {as});
    if (whole && whole.status === 200) {
      const blob = whole.body instanceof Blob ? whole.body : new Blob([whole.body]);
      const hash = await fnv1a(blob, pieces(blob.size));
      for (let k = 0; k < 4; ++k) {
        this.values[1 + k] = (blob.size >>> (8 * k)) & 255;
        this.values[5 + k] = (hash >>> (8 * k)) & 255;
      }
      const range = await get('big.bin', {range: 'bytes=1000-1099'});
      const part = range.body ? new Uint8Array(range.body) : new Uint8Array();
      const expected = new Uint8Array(await blob.slice(1000, 1100).arrayBuffer());
      if (range.status === 206 && part.length === 100 && part.every((b, k) => b === expected[k]))
        this.values[9] |= 8;
    }
    if ((await get('/..%2fsecret.txt')).status !== 200) this.values[9] |= 1;
    if ((await get('link.txt')).status !== 200) this.values[9] |= 2;
    if ((await get('missing.bin')).status !== 200) this.values[9] |= 4;
    if (await this.seeks('tone.webm')) this.values[9] |= 16;
    this.values[0] = 2;
    this.paint();
  }
}
