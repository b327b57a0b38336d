// A graphic that fills the frame with its colour and keeps itself hidden by the attribute while it is not
// playing, as published graphics do.
export default class Hiding extends HTMLElement {
  async load() {
    this.style.background = '#00ff00';
    this.hidden = true;
    return {statusCode: 200};
  }
  async playAction() {
    this.hidden = false;
    return {statusCode: 200};
  }
  async stopAction() {
    this.hidden = true;
    return {statusCode: 200};
  }
}
