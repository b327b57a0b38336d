// Green over the whole frame only when 100cqw × 100cqh of a size container inside the shadow root is
// the whole frame; red where container units are not known.
export default class ContainerUnits extends HTMLElement {
  async load() {
    const root = this.attachShadow({mode: 'open'});
    root.innerHTML = `<style>
      :host { display: block; position: absolute; inset: 0; }
      .container { container-type: size; width: 100%; height: 100%; background: rgb(255, 0, 0); }
      .fill { width: 100cqw; height: 100cqh; background: rgb(0, 255, 0); }
    </style><div class="container"><div class="fill"></div></div>`;
    return {statusCode: 200};
  }
  async dispose() {}
  async updateAction() { return {statusCode: 200}; }
  async playAction() { return {statusCode: 200}; }
  async stopAction() { return {statusCode: 200}; }
  async customAction() { return {statusCode: 200}; }
}
