// The page's own logic, without a browser: reconnecting, the room's frames,
// the search's paging, the nickname's bound.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Backoff } from '../../web/js/backoff.js';
import { boundNickname } from '../../web/js/nickname.js';
import { RoomConnection } from '../../web/js/room_connection.js';
import { RoomState, kMaxItems } from '../../web/js/room_state.js';
import { SongSearch, searchForm } from '../../web/js/song_search.js';
import { fitted } from '../../web/js/upload.js';

test('back-off doubles from 1 s to 30 s, jitters within a tenth, and starts again after a join', () => {
  const steady = new Backoff({ random: () => 0.5 });
  assert.deepEqual(Array.from({ length: 8 }, () => steady.next()), [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
  steady.reset();
  assert.equal(steady.next(), 1000);

  const low = new Backoff({ random: () => 0 });
  const high = new Backoff({ random: () => 0.999999 });
  assert.equal(low.next(), 900);
  assert.equal(high.next(), 1100);
  for (let i = 0; i < 10; i++) low.next(), high.next();
  assert.equal(low.next(), 27000);
  assert.equal(high.next(), 30000, 'never past the cap');
});

// A WebSocket stand-in the test opens, feeds and closes by hand.
class FakeSocket {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  receive(frame) {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
  send(text) {
    this.sent.push(JSON.parse(text));
  }
  close(code = 1006) {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

function harness() {
  const sockets = [];
  const timers = [];
  const statuses = [];
  const frames = [];
  const connection = new RoomConnection({
    url: 'ws://room/',
    join: () => ({ type: 'join', version: 1, nickname: '小明', avatar: '' }),
    onFrame: (f) => frames.push(f),
    onStatus: (s) => statuses.push(s),
    makeSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    setTimer: (fn, ms) => {
      const t = { fn, ms, cleared: false };
      timers.push(t);
      return t;
    },
    clearTimer: (t) => t && (t.cleared = true),
    backoff: new Backoff({ random: () => 0.5 }),
  });
  const fire = () => {
    const t = timers.filter((x) => !x.cleared).at(-1);
    t.cleared = true;
    t.fn();
  };
  return { connection, sockets, timers, statuses, frames, fire };
}

test('the connection joins on open, reconnects with growing waits, and a join starts the waits again', () => {
  const { connection, sockets, timers, statuses, frames, fire } = harness();
  connection.start();
  assert.equal(connection.send({ type: 'chat', text: 'x' }), false, 'nothing is sent before the room answers');
  sockets[0].open();
  assert.deepEqual(sockets[0].sent, [{ type: 'join', version: 1, nickname: '小明', avatar: '' }]);
  sockets[0].receive({ type: 'welcome', version: 1, name: '小明', address: '1.2.3.4:5' });
  sockets[0].receive('not json');
  sockets[0].receive('[1,2]');
  assert.deepEqual(frames.map((f) => f.type), ['welcome'], 'what is not a JSON object is dropped');
  assert.equal(connection.send({ type: 'chat', text: '大家好' }), true);
  assert.deepEqual(sockets[0].sent.at(-1), { type: 'chat', text: '大家好' });

  // Lost, and the room does not answer for a while: 1 s, 2 s, 4 s.
  sockets[0].close(1006);
  assert.equal(connection.send({ type: 'chat', text: 'x' }), false);
  for (const [i, wait] of [1000, 2000, 4000].entries()) {
    assert.equal(timers.at(-1).ms, wait);
    fire();
    sockets[i + 1].close(1006);
  }
  // Back in: the next loss waits 1 s again.
  fire();
  sockets[4].open();
  sockets[4].receive({ type: 'welcome', version: 1, name: '小明', address: '1.2.3.4:6' });
  sockets[4].close(1001);
  assert.equal(timers.at(-1).ms, 1000);
  assert.deepEqual(statuses.slice(0, 4), ['connecting', 'joined', 'waiting', 'connecting']);
});

test('close codes: only a kick stops reconnecting; waking skips the wait', () => {
  for (const code of [1001, 1006, 4000, 4002, 4003, 4004]) {
    const { connection, sockets, timers } = harness();
    connection.start();
    sockets[0].open();
    sockets[0].close(code);
    assert.equal(connection.status, 'waiting', `code ${code}`);
    assert.equal(timers.length, 1);
  }
  const kicked = harness();
  kicked.connection.start();
  kicked.sockets[0].open();
  kicked.sockets[0].receive({ type: 'welcome', version: 1, name: 'a', address: 'b' });
  kicked.sockets[0].close(4001);
  assert.equal(kicked.connection.status, 'kicked');
  assert.equal(kicked.timers.length, 0);
  kicked.connection.wake();
  assert.equal(kicked.sockets.length, 1, 'a kicked guest stays out');

  const { connection, sockets, timers } = harness();
  connection.start();
  sockets[0].close(1006);
  connection.wake();
  assert.equal(timers[0].cleared, true);
  assert.equal(sockets.length, 2, 'visible again or online again: at once');
  connection.wake();
  assert.equal(sockets.length, 2, 'already connecting: nothing more');
});

const chat = (id, text, sender = '9.9.9.9:1') => ({ type: 'chat', id, avatar: '', nickname: '阿强', sender, text });

test('chat items: duplicates by id are dropped, a history after a reconnect adds only what is new', () => {
  const state = new RoomState();
  state.apply({ type: 'welcome', version: 1, name: '小明', address: '1.1.1.1:100' });
  state.apply({ type: 'history', items: [chat(1, 'a'), chat(2, 'b', '1.1.1.1:100')] });
  state.apply(chat(3, 'c'));
  state.apply(chat(3, 'c'));
  assert.deepEqual(state.items.map((i) => i.text), ['a', 'b', 'c']);
  assert.deepEqual(state.items.map((i) => i.own), [false, true, false]);

  // Reconnected under a new port: the history repeats 2 and 3 and brings 4.
  state.apply({ type: 'welcome', version: 1, name: '小明', address: '1.1.1.1:101' });
  state.apply({ type: 'history', items: [chat(2, 'b', '1.1.1.1:100'), chat(3, 'c'), chat(4, 'd', '1.1.1.1:101')] });
  assert.deepEqual(state.items.map((i) => i.text), ['a', 'b', 'c', 'd']);
  assert.equal(state.items.at(-1).own, true, 'the new address is this guest too');

  // More than the history holds was missed: everything in it is new.
  state.apply({ type: 'history', items: [chat(60, 'x'), chat(61, 'y')] });
  assert.deepEqual(state.items.slice(-2).map((i) => i.text), ['x', 'y']);
});

test('chat items: a server that started afresh is told apart by its ids and by what they hold', () => {
  const restartedLower = new RoomState();
  restartedLower.apply({ type: 'history', items: [chat(7, 'a'), chat(8, 'b')] });
  restartedLower.apply({ type: 'history', items: [chat(1, 'new 1'), chat(2, 'new 2')] });
  restartedLower.apply(chat(3, 'new 3'));
  assert.deepEqual(restartedLower.items.map((i) => i.text), ['a', 'b', 'new 1', 'new 2', 'new 3']);

  const restartedPast = new RoomState();
  restartedPast.apply({ type: 'history', items: [chat(1, 'a'), chat(2, 'b')] });
  restartedPast.apply({ type: 'history', items: [chat(1, 'other 1'), chat(2, 'other 2'), chat(3, 'other 3')] });
  assert.deepEqual(restartedPast.items.map((i) => i.text), ['a', 'b', 'other 1', 'other 2', 'other 3']);
});

test('chat items: covers come from the robot, notices and local notices keep order, the list is bounded', () => {
  const state = new RoomState();
  const changes = [];
  state.subscribe((part, detail) => part === 'items' && changes.push(detail));
  state.apply({ type: 'cover', id: 1, url: 'http://c/covers/1' });
  state.apply({ type: 'notice', id: 2, kind: 'now_playing', text: '当前歌曲来自 小明 点播的《晴天》' });
  state.apply({ type: 'muted' });
  state.apply({ type: 'muted' });
  state.apply({ type: 'error', code: 'muted', text: '你被禁言了！' });
  state.apply({ type: 'brand_new_kind', text: 'ignored' });
  assert.deepEqual(
    state.items.map((i) => [i.type, i.nickname || i.text]),
    [['cover', '系统机器人'], ['notice', '当前歌曲来自 小明 点播的《晴天》'], ['notice', '你被禁言了！'], ['notice', '你被禁言了！']],
  );
  assert.equal(state.items[0].avatar, 'http://c/covers/1');
  for (let id = 3; id < 3 + kMaxItems; id++) state.apply(chat(id, String(id)));
  assert.equal(state.items.length, kMaxItems);
  assert.equal(state.items[0].text, '3', 'the oldest went first');
  assert.ok(changes.at(-1).removed.length === 1);
});

test('users, names and what plays follow the frames', () => {
  let clock = 1000;
  const state = new RoomState({ now: () => clock });
  const u = (name, address) => ({ name, address });
  state.apply({ type: 'welcome', version: 1, name: '小明', address: '1.1.1.1:100' });
  state.apply({ type: 'users', users: [u('用户1', '2.2.2.2:1'), u('小明', '1.1.1.1:100')] });
  state.apply({ type: 'user_present', user: u('用户1', '3.3.3.3:1') });
  state.apply({ type: 'user_gone', user: u('用户1', '2.2.2.2:1') });
  state.apply({ type: 'name_changed', old: u('小明', '1.1.1.1:100'), new: u('明明', '1.1.1.1:100') });
  assert.deepEqual(state.users, [u('明明', '1.1.1.1:100'), u('用户1', '3.3.3.3:1')]);
  assert.equal(state.me.name, '明明');

  const song = { title: '晴天', singer: '周杰伦', requester: '小明', cover: 'http://c/1' };
  state.apply({ type: 'playing', song, state: 'playing', position_ms: 1200, duration_ms: 10000 });
  clock += 3000;
  assert.equal(state.positionAt(), 4200);
  clock += 60000;
  assert.equal(state.positionAt(), 10000, 'never past the end');
  state.apply({ type: 'playing', song, state: 'paused', position_ms: 5000, duration_ms: 10000 });
  clock += 3000;
  assert.equal(state.positionAt(), 5000, 'paused stands still');
  state.apply({ type: 'playing', song: null, state: 'idle', position_ms: 0, duration_ms: 0 });
  assert.equal(state.playing.song, null);

  // Vote-to-skip: the tally as the room says it; a room without it says nothing.
  assert.deepEqual(state.votes, { count: 0, needed: 0 });
  state.apply({ type: 'votes', count: 1, needed: 3 });
  assert.deepEqual(state.votes, { count: 1, needed: 3 });
  state.apply({ type: 'votes', count: 'x', needed: -2 });
  assert.deepEqual(state.votes, { count: 0, needed: 0 }, 'nonsense reads as no vote');
});

test('search: the desktop form, pages appended, a failed page asked again, 没找到 when the catalogue is down', async () => {
  assert.equal(searchForm('qt 周', 2), 'input=qt+%E5%91%A8&filter=name&type=qq&page=2');
  const pages = [];
  let answer = null;
  const search = new SongSearch({
    post: async (body) => {
      pages.push(new URLSearchParams(body).get('page'));
      if (answer instanceof Error) throw answer;
      return answer;
    },
  });
  const songs = (n, from = 0) =>
    JSON.stringify({ data: Array.from({ length: n }, (_, i) => ({ title: `t${from + i}`, author: 's', url: `u${from + i}`, pic: 'p' })) });

  assert.equal(await search.search('   '), false);
  assert.equal(search.status, '歌曲名称不能为空！');

  answer = songs(20);
  await search.search('qt');
  assert.equal(search.status, '查询成功20条数据');
  answer = new Error('catalogue down');
  await search.loadMore();
  assert.equal(search.status, '没找到');
  assert.equal(search.results.length, 20, 'what was found stays');
  answer = songs(5, 20);
  await search.loadMore();
  assert.deepEqual(pages, ['1', '2', '2']);
  assert.equal(search.status, '查询成功25条数据');
  assert.deepEqual(search.results[24], { title: 't24', singer: 's', url: 'u24', cover: 'p' });
  answer = songs(0);
  await search.loadMore();
  assert.equal(search.exhausted, true);
  assert.equal(await search.loadMore(), false, 'the end was reached: nothing more is asked');

  answer = '<html>not json</html>';
  await search.search('晴天');
  assert.equal(search.status, '没找到');
  assert.deepEqual(search.results, []);
  answer = new Error('catalogue down');
  await search.search('晴天');
  assert.equal(search.status, '没找到');
});

test('a nickname is cut as the room cuts names: 32 bytes of GBK, whole characters', () => {
  const cases = [
    ['  小明  ', '小明'],
    ['a'.repeat(40), 'a'.repeat(32)],
    ['周'.repeat(20), '周'.repeat(16)],
    ['a' + '周'.repeat(16), 'a' + '周'.repeat(15)],
    ['第一行\n第二行', '第一行 第二行'],
    ['<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
    ['😀'.repeat(9), '😀'.repeat(8)],
  ];
  for (const [typed, kept] of cases) assert.equal(boundNickname(typed), kept, typed);
});

test('photos are made to fit 1600 pixels on their long side, never enlarged', () => {
  assert.deepEqual(fitted(4032, 3024), { width: 1600, height: 1200 });
  assert.deepEqual(fitted(3024, 4032), { width: 1200, height: 1600 });
  assert.deepEqual(fitted(640, 480), { width: 640, height: 480 });
});
