// A graphic whose every state shows in its pixels: see box.ograf.json.
export default class Box extends HTMLElement {
  async load({data, renderType}) {
    if (renderType !== 'realtime') return {statusCode: 400, statusMessage: 'realtime only'};
    this.color = data.color;
    this.step = undefined;
    this.box = document.createElement('div');
    this.box.style.cssText = 'position:absolute;left:0;top:0;height:100%;width:0;opacity:0';
    this.appendChild(this.box);
    this.paint(true);
    return {statusCode: 200};
  }
  async dispose() {
    this.innerHTML = '';
  }
  paint(skipAnimation) {
    const shown = this.step !== undefined;
    this.box.style.background = this.color;
    this.box.style.width = this.step === 1 ? '100%' : '50%';
    this.box.style.transition = skipAnimation || !shown ? 'none' : 'opacity 1s linear';
    this.box.style.opacity = shown ? '1' : '0';
  }
  async updateAction({data, skipAnimation}) {
    this.color = data.color;
    this.paint(true);
  }
  async playAction({delta, goto, skipAnimation}) {
    const target = goto !== undefined ? goto : (this.step === undefined ? -1 : this.step) + (delta ?? 1);
    if (target >= 2) {
      this.step = undefined;
      this.paint(true);
      return {statusCode: 200, currentStep: undefined};
    }
    const fadeIn = this.step === undefined && !skipAnimation;
    this.step = target;
    if (fadeIn) {
      // Start from transparent so the fade is seen.
      this.box.style.transition = 'none';
      this.box.style.opacity = '0';
      this.box.getBoundingClientRect();
    }
    this.paint(!fadeIn);
    return {statusCode: 200, currentStep: this.step};
  }
  async stopAction() {
    this.step = undefined;
    this.paint(true);
  }
  async customAction({id}) {
    if (id === 'fail') return {statusCode: 500, statusMessage: 'asked to fail'};
    return {statusCode: 404, statusMessage: 'no such action'};
  }
}
