// A graphic made for non-real-time rendering only. It has no clock of its own: each goToTime() draws,
// along the top edge, the stamp of the test pages (bench/pages/stamp.js tells how to read it) with the
// number of goToTime() calls as the frame and the time it was given as the page time, and at the right a
// block in the colour of the last update of its schedule due by then. An update's "throwAt" and
// "hangAt" (lists of milliseconds) make goToTime() to those times throw, or never finish.

const kFrameDigits = 11, kTimeDigits = 16, kPageTimeDigits = 13;
const colour = d => `rgb(${d & 4 ? 255 : 0}, ${d & 2 ? 255 : 0}, ${d & 1 ? 255 : 0})`;

function digits(value, count) {
  const out = new Array(count);
  for (let k = count - 1; k >= 0; --k) {
    out[k] = value % 8;
    value = Math.floor(value / 8);
  }
  return out;
}

export default class Timed extends HTMLElement {
  async load({data, renderType}) {
    if (renderType !== 'non-realtime') throw new Error('made for non-real-time rendering only');
    const root = this.attachShadow({mode: 'open'});
    root.innerHTML = `<style>
      .strip { position: absolute; left: 0; top: 0; height: 16px; display: flex; background: #000; }
      .strip div { width: 16px; height: 16px; }
      .told { position: absolute; top: 16px; left: 680px; width: 40px; height: 32px; background: #000; }
      </style><div class="strip"></div><div class="told"></div>`;
    this.strip = root.querySelector('.strip');
    this.told = root.querySelector('.told');
    this.blocks = [];
    for (let k = 0; k < 2 + kFrameDigits + kTimeDigits + kPageTimeDigits + 1; ++k)
      this.blocks.push(this.strip.appendChild(document.createElement('div')));
    this.blocks[0].style.background = colour(7);
    this.blocks[1].style.background = colour(0);
    this.data = data || {};
    this.schedule = [];
    this.frames = 0;
  }
  async setActionsSchedule({schedule}) {
    this.schedule = schedule;
  }
  // The data as of `time`: the load's, then every update due by then in turn.
  dataAt(time) {
    let data = this.data;
    for (const {timestamp, action} of this.schedule)
      if (timestamp <= time && action.type === 'updateAction') data = {...data, ...action.params.data};
    return data;
  }
  async goToTime({timestamp}) {
    const data = this.dataAt(timestamp);
    if ((data.throwAt || []).includes(timestamp)) throw new Error('asked to throw at ' + timestamp);
    if ((data.hangAt || []).includes(timestamp)) return new Promise(() => {});
    // Drawn once a file of its own has come, as a graphic that waits for something of its own: a renderer
    // that did not wait for goToTime() would show the picture before.
    await import('./nothing.mjs?' + timestamp);
    const stamp = digits(++this.frames, kFrameDigits)
                      .concat(digits(0, kTimeDigits))
                      .concat(digits(Math.round(timestamp * 100), kPageTimeDigits));
    let check = 0;
    stamp.forEach((d, k) => {
      this.blocks[2 + k].style.background = colour(d);
      check += d;
    });
    this.blocks[this.blocks.length - 1].style.background = colour(check % 8);
    this.told.style.background = data.color || '#000';
  }
  async playAction() {
    return {statusCode: 200};
  }
  async stopAction() {}
  async updateAction() {}
  async customAction() {}
  async dispose() {}
}
