// The page's WebSocket to the room: joins on every open, hands each frame to
// `onFrame`, and reconnects by itself with back-off, at once when the page
// becomes visible again or the browser is back online. A kick ends it.
import { Backoff } from './backoff.js';

// Close codes the room uses; every other close reconnects.
export const kKickedCode = 4001;

export class RoomConnection {
  // url: the room's ws:// address. join(): the join frame to send on open.
  // onFrame(frame), onStatus(status): status is connecting | joined |
  // waiting | kicked. makeSocket, timers and backoff are replaceable for tests.
  constructor({
    url,
    join,
    onFrame,
    onStatus,
    makeSocket = (u) => new WebSocket(u),
    setTimer = (fn, ms) => setTimeout(fn, ms),
    clearTimer = (t) => clearTimeout(t),
    backoff = new Backoff(),
  }) {
    Object.assign(this, { url, join, onFrame, onStatus, makeSocket, setTimer, clearTimer, backoff });
    this.socket = null;
    this.timer = null;
    this.status = 'idle';
    this.joined = false;
  }

  start() {
    if (this.status === 'idle') this.open();
  }

  // The socket is open and the room has welcomed this guest.
  get ready() {
    return this.joined && this.socket !== null && this.socket.readyState === 1;
  }

  // Sends `frame` when in the room; false otherwise (nothing is queued: what
  // the guest typed stays in its field).
  send(frame) {
    if (!this.ready) return false;
    this.socket.send(JSON.stringify(frame));
    return true;
  }

  // The page came back to the screen, or the network came back: no reason to
  // wait out the back-off.
  wake() {
    if (this.status === 'waiting') {
      this.clearTimer(this.timer);
      this.timer = null;
      this.open();
    }
  }

  // Drops the socket as a lost connection would (the page's own "reconnect").
  drop() {
    if (this.socket) this.socket.close();
  }

  setStatus(status) {
    if (status === this.status) return;
    this.status = status;
    if (this.onStatus) this.onStatus(status);
  }

  open() {
    this.setStatus('connecting');
    this.joined = false;
    let socket;
    try {
      socket = this.makeSocket(this.url);
    } catch {
      this.retry();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (socket === this.socket) socket.send(JSON.stringify(this.join()));
    };
    socket.onmessage = (event) => {
      if (socket !== this.socket || typeof event.data !== 'string') return;
      let frame;
      try {
        frame = JSON.parse(event.data);
      } catch {
        return;
      }
      if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return;
      if (frame.type === 'welcome') {
        this.joined = true;
        this.backoff.reset();
        this.setStatus('joined');
      }
      this.onFrame(frame);
    };
    socket.onclose = (event) => {
      if (socket !== this.socket) return;
      this.socket = null;
      this.joined = false;
      if (event.code === kKickedCode) {
        this.setStatus('kicked');
        return;
      }
      this.retry();
    };
    // An error is always followed by a close.
    socket.onerror = () => {};
  }

  retry() {
    this.setStatus('waiting');
    this.timer = this.setTimer(() => {
      this.timer = null;
      this.open();
    }, this.backoff.next());
  }
}
