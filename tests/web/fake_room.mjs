// A stand-in for vinylo_server's web room, speaking the room's frames (see
// docs/WEB_ROOM.md), for tests of the page that need the room to do what a
// real one does only now and then: kick, drop a socket, start afresh.
import { WebSocketServer } from 'ws';

import { boundNickname } from '../../web/js/nickname.js';

export async function startFakeRoom({ announcement = '软件使用请看说明书！' } = {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => server.once('listening', resolve));
  const room = {
    port: server.address().port,
    url: `ws://127.0.0.1:${server.address().port}/`,
    guests: new Map(), // socket -> { name, address, avatar, muted }
    items: [],
    nextId: 1,
    queue: [],
    playing: { song: null, state: 'idle', position_ms: 0, duration_ms: 0 },
    announcement,
    received: [],
    joins: 0,
  };
  let port = 50000;
  const send = (socket, frame) => socket.readyState === 1 && socket.send(JSON.stringify(frame));
  const everyone = (frame) => {
    for (const s of room.guests.keys()) send(s, frame);
  };
  const users = () => [...room.guests.values()].map(({ name, address }) => ({ name, address }));

  room.addItem = (frame) => {
    const item = { ...frame, id: room.nextId++ };
    room.items.push(item);
    everyone(item);
    return item;
  };
  room.setQueue = (songs) => {
    room.queue = songs;
    everyone({ type: 'queue', songs });
  };
  room.setPlaying = (playing) => {
    room.playing = playing;
    everyone({ type: 'playing', ...playing });
  };
  room.guestNamed = (name) => [...room.guests.entries()].find(([, g]) => g.name === name);
  room.close = (name, code) => room.guestNamed(name)?.[0].close(code);
  room.mute = (name) => {
    const found = room.guestNamed(name);
    found[1].muted = true;
    send(found[0], { type: 'muted' });
  };
  room.stop = () =>
    new Promise((resolve) => {
      for (const s of room.guests.keys()) s.terminate();
      server.close(resolve);
    });

  server.on('connection', (socket) => {
    let guest = null;
    socket.on('message', (data) => {
      let frame;
      try {
        frame = JSON.parse(String(data));
      } catch {
        return;
      }
      room.received.push(frame);
      if (!guest) {
        if (frame.type !== 'join') return;
        room.joins += 1;
        guest = { name: boundNickname(String(frame.nickname)), avatar: frame.avatar, address: `127.0.0.1:${port++}`, muted: false };
        everyone({ type: 'user_present', user: { name: guest.name, address: guest.address } });
        room.guests.set(socket, guest);
        send(socket, { type: 'welcome', version: 1, name: guest.name, address: guest.address });
        send(socket, { type: 'users', users: users() });
        send(socket, { type: 'announcement', text: room.announcement });
        send(socket, { type: 'history', items: room.items.slice(-50) });
        send(socket, { type: 'queue', songs: room.queue });
        send(socket, { type: 'playing', ...room.playing });
        return;
      }
      const said = { avatar: guest.avatar, nickname: guest.name, sender: guest.address };
      if ((frame.type === 'chat' || frame.type === 'picture') && guest.muted) {
        send(socket, { type: 'error', code: 'muted', text: '你被禁言了！' });
      } else if (frame.type === 'chat') {
        room.addItem({ type: 'chat', ...said, text: frame.text });
      } else if (frame.type === 'picture') {
        room.addItem({ type: 'picture', ...said, url: frame.url });
      } else if (frame.type === 'request') {
        room.setQueue([...room.queue, { title: frame.title, singer: frame.singer, requester: guest.name, cover: frame.cover }]);
      } else if (frame.type === 'cut') {
        room.addItem({ type: 'notice', kind: 'song_cut', text: `${guest.name} 切掉了当前歌曲` });
      }
    });
    socket.on('close', () => {
      if (!guest) return;
      room.guests.delete(socket);
      everyone({ type: 'user_gone', user: { name: guest.name, address: guest.address } });
    });
  });
  return room;
}
