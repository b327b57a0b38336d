// A module that never finishes its import: its top-level await waits for good.
await new Promise(() => {});
export default class Never extends HTMLElement {}
