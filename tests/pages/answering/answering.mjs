// A graphic whose methods answer what the data asks, and that tries to come between the renderer and its
// answers: it replaces console.debug and the renderer's driver once it has loaded. After an update with
// endlessPlay its plays never end.
export default class Answering extends HTMLElement {
  async load({data, renderCharacteristics}) {
    console.debug = () => {};
    try {
      window.__vitrelGraphic = Object.freeze({graphic() {}, dispose() {}});
    } catch (_) {
      // The driver cannot be replaced; a graphic in strict mode is told so.
    }
    this.style.background = data.color || '#00ff00';
    return {statusCode: 200, statusMessage: 'loaded', result: {width: renderCharacteristics.resolution.width}};
  }
  async updateAction({data}) {
    if (data.throw) throw new Error(data.throw);
    if (data.endlessPlay) this.endlessPlay = true;
    if (data.color) this.style.background = data.color;
    return data.answer;
  }
  async playAction({delta, goto}) {
    if (this.endlessPlay) await new Promise(() => {});
    this.step = goto !== undefined ? goto : (this.step ?? -1) + delta;
    return {statusCode: 200, result: {currentStep: this.step}};
  }
  async stopAction() {
    return {statusCode: 200};
  }
  async customAction({id, payload}) {
    if (id === 'fail') return {statusCode: 500, statusMessage: 'asked to fail', result: payload};
    return {statusCode: 404, statusMessage: 'no such action: ' + id};
  }
}
