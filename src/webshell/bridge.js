// Injected at document start into the top frame of every page the shell shows.
// Defines window.__ZUVO_SHELL__, the page's only way to reach native code.
(() => {
  "use strict";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zuvo;
  if (!handler || window.__ZUVO_SHELL__) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toBinary = String.fromCharCode;
  const encodeBinary = window.btoa.bind(window);
  // WebKitGTK hands a typed array to native code as a plain object of numbered keys,
  // so bytes travel as one Base64 text, built in slices to stay within argument limits.
  const toBase64 = (bytes) => {
    const parts = [];
    for (let i = 0; i < bytes.length; i += 0x8000) parts.push(toBinary.apply(null, bytes.subarray(i, i + 0x8000)));
    return encodeBinary(parts.join(""));
  };
  const listeners = new Map();
  let nextHandlerId = 1;

  const invoke = (command, args) => {
    let rest = args === undefined ? {} : args;
    let bytes = null;
    if (rest && typeof rest === "object" && rest.bytes instanceof Uint8Array) {
      bytes = rest.bytes;
      rest = Object.assign({}, rest);
      delete rest.bytes;
    }
    let text;
    try {
      text = stringify(rest);
    } catch (e) {
      return Promise.reject("The arguments of " + String(command) + " could not be sent.");
    }
    const message = { command: String(command), args: text === undefined ? "null" : text };
    if (bytes) message.bytes = toBase64(bytes);
    return post(message).then((reply) => {
      const answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };

  const unlistenLocal = (event, id) => {
    const forEvent = listeners.get(event);
    if (forEvent) forEvent.delete(id);
  };

  const listen = (event, callback) => {
    const name = String(event);
    const id = nextHandlerId++;
    return invoke("plugin:event|listen", { event: name, handler: id }).then(() => {
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, callback);
      return () => {
        unlistenLocal(name, id);
        invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(() => {});
      };
    });
  };

  const dispatch = (event, payload) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const [id, callback] of Array.from(forEvent)) {
      try {
        callback({ event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };

  Object.defineProperty(window, "__ZUVO_SHELL_DISPATCH__", { value: dispatch });
  Object.defineProperty(window, "__ZUVO_SHELL__", { value: Object.freeze({ invoke, listen }), enumerable: true });
})();
