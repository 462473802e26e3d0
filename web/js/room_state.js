// What the page knows about the room, in one place: who it is, who is online,
// the chat items, the queue and what plays. Frames from the room come in
// through apply(); views listen and show. Nothing here touches the page.
import { texts } from './texts.js';

export const kMaxItems = 300;
const kChatTypes = new Set(['chat', 'picture', 'notice', 'cover']);

const str = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));
const user = (u) => ({ name: str(u && u.name), address: str(u && u.address) });
const song = (s) =>
  s && typeof s === 'object'
    ? { title: str(s.title), singer: str(s.singer), requester: str(s.requester), cover: str(s.cover) }
    : null;

// What tells two items apart beside their id: a history after a reconnect
// repeats items, and an item under a known id with other content means the
// server started afresh and counts from 1 again.
function fingerprint(item) {
  return [item.type, item.nickname, item.sender, item.text, item.url, item.kind].join('\u0001');
}

export class RoomState {
  constructor({ now = () => Date.now() } = {}) {
    this.now = now;
    this.listeners = new Set();
    this.connection = 'connecting'; // connecting | joined | waiting | kicked
    this.me = null; // { name, address } as the room recorded it
    this.myAddresses = new Set(); // every address this page had: its own lines stay its own
    this.users = [];
    this.announcement = '';
    this.muted = false;
    this.items = [];
    this.lastId = 0; // the highest item id seen from this server's life
    this.seen = new Map(); // id -> fingerprint of the items still shown
    this.queue = [];
    this.playing = { song: null, state: 'idle', positionMs: 0, durationMs: 0, at: 0 };
    // Vote-to-skip: the votes to cut the song playing and how many cut it
    // (needed 0: a cut cuts at once).
    this.votes = { count: 0, needed: 0 };
    this.nextKey = 1;
  }

  // fn(part, detail) after every change; returns the function that stops it.
  subscribe(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  emit(part, detail) {
    for (const fn of this.listeners) fn(part, detail);
  }

  setConnection(connection) {
    if (connection === this.connection) return;
    this.connection = connection;
    this.emit('connection');
  }

  // One frame from the room, already parsed. Unknown types are ignored: a
  // newer server may say more than this page knows.
  apply(frame) {
    if (!frame || typeof frame !== 'object') return;
    switch (frame.type) {
      case 'welcome':
        this.me = { name: str(frame.name), address: str(frame.address) };
        this.myAddresses.add(this.me.address);
        this.emit('me');
        this.setConnection('joined');
        break;
      case 'users':
        this.users = Array.isArray(frame.users) ? frame.users.map(user) : [];
        this.emit('users');
        break;
      case 'user_present':
        this.users.push(user(frame.user));
        this.emit('users');
        break;
      case 'user_gone':
        this.removeUser(user(frame.user));
        break;
      case 'name_changed':
        this.renameUser(user(frame.old), user(frame.new));
        break;
      case 'announcement':
        this.announcement = str(frame.text);
        this.emit('announcement');
        break;
      case 'muted':
      case 'unmuted':
        this.setMuted(frame.type === 'muted');
        break;
      case 'error':
        this.addLocalNotice(str(frame.text) || texts.sendFailed);
        this.emit('error', { code: str(frame.code), text: str(frame.text) });
        break;
      case 'history':
        this.applyHistory(Array.isArray(frame.items) ? frame.items : []);
        break;
      case 'queue':
        this.queue = Array.isArray(frame.songs) ? frame.songs.map(song).filter(Boolean) : [];
        this.emit('queue');
        break;
      case 'playing':
        this.playing = {
          song: song(frame.song),
          state: str(frame.state) || 'idle',
          positionMs: Math.max(0, Number(frame.position_ms) || 0),
          durationMs: Math.max(0, Number(frame.duration_ms) || 0),
          at: this.now(),
        };
        this.emit('playing');
        break;
      case 'votes':
        this.votes = {
          count: Math.max(0, Math.floor(Number(frame.count) || 0)),
          needed: Math.max(0, Math.floor(Number(frame.needed) || 0)),
        };
        this.emit('votes');
        break;
      default:
        if (kChatTypes.has(frame.type)) this.addItems([frame]);
    }
  }

  removeUser(gone) {
    const i = this.users.findIndex((u) => u.name === gone.name && u.address === gone.address);
    if (i < 0) return;
    this.users.splice(i, 1);
    this.emit('users');
  }

  renameUser(before, after) {
    const i = this.users.findIndex((u) => u.name === before.name && u.address === before.address);
    if (i >= 0) this.users[i] = after;
    if (this.me && after.address === this.me.address) {
      this.me = { ...this.me, name: after.name };
      this.emit('me');
    }
    this.emit('users');
  }

  setMuted(muted) {
    if (muted === this.muted) return;
    this.muted = muted;
    this.addLocalNotice(muted ? texts.muted : texts.unmuted);
    this.emit('muted');
  }

  // A notice of the page's own (not from the room): shown centred, no id.
  addLocalNotice(text) {
    this.push([{ key: this.nextKey++, id: 0, type: 'notice', kind: 'local', text }]);
  }

  // The last items of the room, sent on every join. After a reconnect they
  // repeat what is shown: only the newer ones are added. When the item under
  // the last id seen is another one (or the room's newest id is below it),
  // the server has started afresh and everything it sends is new.
  applyHistory(frames) {
    const items = frames.filter((f) => f && kChatTypes.has(f.type)).map((f) => this.item(f));
    if (items.length === 0) return;
    const newest = items[items.length - 1].id;
    const known = items.find((it) => it.id === this.lastId);
    const sameLife =
      this.lastId === 0 ||
      (known ? this.seen.get(known.id) === fingerprint(known) : items[0].id > this.lastId);
    if (!sameLife || newest < this.lastId) {
      this.lastId = 0;
      this.seen.clear();
    }
    this.addItems(items);
  }

  addItems(frames) {
    const fresh = [];
    for (const f of frames) {
      const it = f.key ? f : this.item(f);
      // Items without a number cannot be told apart: shown as they come.
      if (it.id > 0) {
        if (it.id <= this.lastId) continue;
        this.lastId = it.id;
        this.seen.set(it.id, fingerprint(it));
      }
      fresh.push(it);
    }
    if (fresh.length) this.push(fresh);
  }

  item(f) {
    const it = {
      key: this.nextKey++,
      id: Number.isSafeInteger(f.id) && f.id > 0 ? f.id : 0,
      type: f.type,
      nickname: str(f.nickname),
      avatar: str(f.avatar),
      sender: str(f.sender),
      text: str(f.text),
      url: str(f.url),
      kind: str(f.kind),
    };
    if (it.type === 'cover') {
      it.nickname = texts.coverSender;
      it.avatar = it.url;
    }
    it.own = it.sender !== '' && this.myAddresses.has(it.sender);
    return it;
  }

  push(added) {
    this.items.push(...added);
    let removed = [];
    if (this.items.length > kMaxItems) {
      removed = this.items.splice(0, this.items.length - kMaxItems);
      for (const it of removed) this.seen.delete(it.id);
    }
    this.emit('items', { added, removed });
  }

  // Where the song stands at `now`: the last frame's position, moved on by
  // the time since when it plays.
  positionAt(now = this.now()) {
    const p = this.playing;
    let pos = p.positionMs;
    if (p.state === 'playing') pos += Math.max(0, now - p.at);
    return p.durationMs > 0 ? Math.min(pos, p.durationMs) : pos;
  }
}
