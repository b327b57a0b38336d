// customAction({id: 'mark', payload: n}): the whole frame takes the colour that names n, so the first
// picture that shows the action is known by its pixels, and the answer carries the wall-clock time (ms)
// the page ran it at.

export default class ActionLatency extends HTMLElement {
  async load() {
    this.style.background = 'rgb(0, 0, 200)';
    return {statusCode: 200};
  }
  async customAction({id, payload}) {
    const ran = performance.timeOrigin + performance.now();
    if (id !== 'mark') return {statusCode: 404, statusMessage: 'no such action'};
    const n = Number(payload);
    this.style.background = `rgb(${n % 256}, ${Math.floor(n / 256) % 256}, 200)`;
    return {statusCode: 200, result: ran};
  }
  async playAction() { return {statusCode: 200}; }
  async stopAction() { return {statusCode: 200}; }
  async updateAction() { return {statusCode: 200}; }
  async dispose() {}
}
