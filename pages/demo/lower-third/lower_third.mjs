// The demo's name strap as a graphic: its texts come from the data, it wipes in on play, changes its
// texts in place while on air, and wipes out on stop. Only local fonts: the renderer may have no network.

const kStyle = `
:host { position: absolute; inset: 0; font-family: "DejaVu Sans", "Noto Sans", sans-serif; color: #fff;
        font-size: 3.4vh; }
.all { position: absolute; left: 6vw; bottom: calc(11vh - 4.6vh); display: flex; flex-direction: column;
       align-items: flex-start; }
.strap { display: flex; align-items: stretch; }
.accent { width: 0.9vh; background: #f0a020; }
.plate { padding: 1.3vh 3vh 1.5vh 2.2vh;
         background: linear-gradient(90deg, rgba(12, 36, 84, .94), rgba(20, 58, 128, .90)); }
.name { font-size: 1.5em; font-weight: bold; letter-spacing: .02em; }
.role { margin-top: .25em; color: #cfe0ff; }
.sub { margin-left: 0.9vh; height: 4.6vh; line-height: 4.6vh; padding: 0 2.2vh;
       background: rgba(240, 160, 32, .95); color: #10203c; font-size: .8em; font-weight: bold;
       text-transform: uppercase; letter-spacing: .08em; }
.hidden { visibility: hidden; }
`;

const kIn = [{clipPath: 'inset(0 100% 0 0)'}, {clipPath: 'inset(0 0 0 0)'}];
const kOut = [{clipPath: 'inset(0 0 0 0)'}, {clipPath: 'inset(0 0 0 100%)'}];

export default class LowerThird extends HTMLElement {
  async load({data}) {
    const root = this.attachShadow({mode: 'open'});
    root.innerHTML = `<style>${kStyle}</style>
      <div class="all hidden"><div class="strap"><div class="accent"></div>
      <div class="plate"><div class="name"></div><div class="role"></div></div></div>
      <div class="sub"></div></div>`;
    this.all = root.querySelector('.all');
    this.fill(data);
    return {statusCode: 200};
  }
  async dispose() {
    this.shadowRoot.innerHTML = '';
  }
  fill(data) {
    const root = this.shadowRoot;
    for (const field of ['name', 'role', 'headline']) {
      if (data && typeof data[field] === 'string')
        root.querySelector(field === 'headline' ? '.sub' : '.' + field).textContent = data[field];
    }
  }
  async updateAction({data}) {
    this.fill(data);
  }
  async playAction({delta, goto, skipAnimation}) {
    const target = goto !== undefined ? goto : (this.step === undefined ? -1 : this.step) + (delta ?? 1);
    if (target >= 1) {  // one step: past it is the end
      await this.stopAction({skipAnimation});
      return {statusCode: 200, currentStep: undefined};
    }
    const wasShown = this.step !== undefined;
    this.step = target;
    this.all.classList.remove('hidden');
    if (!wasShown && !skipAnimation)
      await this.all.animate(kIn, {duration: 700, easing: 'cubic-bezier(.2, .8, .2, 1)'}).finished;
    return {statusCode: 200, currentStep: this.step};
  }
  async stopAction({skipAnimation}) {
    if (this.step === undefined) return {statusCode: 200};
    this.step = undefined;
    if (!skipAnimation) await this.all.animate(kOut, {duration: 500, easing: 'ease-in'}).finished;
    this.all.classList.add('hidden');
    return {statusCode: 200};
  }
  async customAction({id}) {
    return {statusCode: 404, statusMessage: 'no custom action ' + id};
  }
}
