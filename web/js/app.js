// The web room's page: asks the catalogue where the room is, lets the guest
// join, then keeps the room's state and its views in step with the room.
import { kConfigPath, kDefaultAvatarPath, kSearchPath } from './catalog_api.js';
import { fill } from './dom.js';
import { RoomConnection } from './room_connection.js';
import { RoomState } from './room_state.js';
import { SongSearch } from './song_search.js';
import { storage, rememberSong } from './storage.js';
import { joinView } from './views/join_view.js';
import { roomView } from './views/room_view.js';

const kSearchTimeoutMs = 15000;

async function loadConfig() {
  const here = new URL(location.href);
  const fallback = {
    room: `ws://${here.hostname}:8081/`,
    avatars: [new URL(kDefaultAvatarPath, here).href],
    emoticons: [],
    defaultAvatar: new URL(kDefaultAvatarPath, here).href,
  };
  try {
    const answer = await fetch(kConfigPath, { cache: 'no-store' });
    const config = await answer.json();
    const list = (v) => (Array.isArray(v) ? v.filter((s) => typeof s === 'string') : []);
    return {
      room: typeof config.room === 'string' ? config.room : fallback.room,
      avatars: list(config.avatars).length ? list(config.avatars) : fallback.avatars,
      emoticons: list(config.emoticons),
      defaultAvatar: typeof config.default_avatar === 'string' ? config.default_avatar : fallback.defaultAvatar,
    };
  } catch {
    return fallback;
  }
}

function postSearch(body) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), kSearchTimeoutMs);
  return fetch(kSearchPath, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' },
    body,
    signal: abort.signal,
  })
    .then((answer) => (answer.ok ? answer.text() : Promise.reject(new Error(String(answer.status)))))
    .finally(() => clearTimeout(timer));
}

function enterRoom(app, config, { nickname, avatar }) {
  storage.setNickname(nickname);
  storage.setAvatar(avatar);
  storage.setJoinedInThisTab();

  const state = new RoomState();
  const connection = new RoomConnection({
    url: config.room,
    join: () => ({ type: 'join', version: 1, nickname, avatar }),
    onFrame: (frame) => state.apply(frame),
    onStatus: (status) => state.setConnection(status === 'idle' ? 'connecting' : status),
  });
  const request = (song) => {
    const sent = connection.send({ type: 'request', title: song.title, singer: song.singer, url: song.url, cover: song.cover });
    if (sent) {
      storage.setMySongs(rememberSong(storage.mySongs(), song));
      state.emit('mysongs');
    }
    return sent;
  };
  fill(
    app,
    roomView({
      state,
      connection,
      search: new SongSearch({ post: postSearch }),
      emoticons: config.emoticons,
      defaultAvatar: config.defaultAvatar,
      request,
      mySongs: () => storage.mySongs(),
    }),
  );
  document.addEventListener('visibilitychange', () => document.visibilityState === 'visible' && connection.wake());
  window.addEventListener('online', () => connection.wake());
  window.addEventListener('pageshow', () => connection.wake());
  // For the tests and anyone curious in the console.
  window.vinylo = { state, connection };
  connection.start();
}

async function main() {
  const app = document.getElementById('app');
  const config = await loadConfig();
  const nickname = storage.nickname();
  const avatar = storage.avatar() || config.avatars[0];
  if (nickname && storage.joinedInThisTab()) {
    enterRoom(app, config, { nickname, avatar });
    return;
  }
  fill(
    app,
    joinView({
      avatars: config.avatars,
      nickname,
      avatar,
      defaultAvatar: config.defaultAvatar,
      onJoin: (choice) => enterRoom(app, config, choice),
    }),
  );
}

main();
