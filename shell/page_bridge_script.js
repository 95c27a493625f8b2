// Injected at document start into the top frame of the application's own pages. It defines
// the page's shell object; its presence tells the page that it runs inside the shell.
(() => {
  'use strict';
  const token = '@TOKEN@';
  // Where the shell's loopback server plays local files; empty when it could not start.
  const localFileBase = '@LOCAL_FILE_BASE@';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  if (!channel || window.top !== window) return;
  const listeners = new Map();

  const send = (command, args) =>
    channel.postMessage(JSON.stringify({ token, command, args: args ?? {} })).then((reply) => {
      const envelope = JSON.parse(reply);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });

  // Each path segment percent-encoded, so "#", "?" and "%" in file names stay part of the path.
  const localFileAddress = (path) => {
    if (!localFileBase || typeof path !== 'string' || !path.startsWith('/')) return '';
    try {
      return localFileBase + path.split('/').map(encodeURIComponent).join('/');
    } catch {
      return '';
    }
  };

  const shell = {
    invoke: (command, args) => send(command, args),
    localFileAddress,
    // The window loads its page again with this mark after the page's process ended.
    reopened: new URLSearchParams(window.location.search).has('reopened'),
    listen(event, callback) {
      let set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      const first = set.size === 0;
      set.add(callback);
      const ready = first ? send('plugin:event|listen', { event }) : Promise.resolve(null);
      let active = true;
      return ready.then(() => () => {
        if (!active) return;
        active = false;
        set.delete(callback);
        if (set.size === 0) send('plugin:event|unlisten', { event }).catch(() => {});
      });
    },
  };

  // The native side delivers events here; the payload arrives as JSON text.
  const deliver = (event, payloadJson) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return false;
    const payload = JSON.parse(payloadJson);
    for (const callback of [...set]) {
      try {
        callback({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
    return true;
  };

  Object.defineProperty(window, '__ORVANE_SHELL__', { value: Object.freeze(shell) });
  Object.defineProperty(window, '__orvaneDeliver', { value: deliver });
})();
