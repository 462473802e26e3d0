// The whole web room: the real catalogue and the real server (with its
// window on the offscreen platform and the operator's hand on it), phones in
// Chromium and desktop clients over raw TCP, all on loopback. The tests run in
// order and share the room: each one leaves it as the next expects.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { freePort, joinRoom, launchBrowser, openPhone, programs, sampleLibrary, startCatalog, startProgram, tempDir } from './programs.mjs';
import { connectTcpClient } from './tcp_client.mjs';

let temp, catalog, server, serverPort, browser, tcp, ming, qiang;

const operator = async (line) => {
  server.child.stdin.write(`${line}\n`);
  await server.waitFor(new RegExp(`^operator: done ${line}$`));
};
// The room's address of a joined phone ("127.0.0.1:port").
const addressOf = (phone) => phone.evaluate(() => window.vinylo.state.me.address);
const waitForUser = (phone, address, present) =>
  phone.waitForFunction(([a, p]) => window.vinylo.state.users.some((u) => u.address === a) === p, [address, present]);
const say = async (phone, text) => {
  await phone.getByRole('textbox', { name: '消息' }).fill(text);
  await phone.getByRole('button', { name: '发送信息' }).click();
};
// A room notice on the page whose text is exactly `text`.
const notice = (phone, text) => phone.locator('.notice').getByText(text, { exact: true });

before(async () => {
  temp = tempDir('room');
  const library = await sampleLibrary(`${temp.dir}/library`);
  const webPort = await freePort();
  catalog = await startCatalog({ library, dataDir: `${temp.dir}/data`, room: `ws://127.0.0.1:${webPort}/` });
  server = startProgram(
    programs.operatorServer,
    ['--port', '0', '--web-port', String(webPort), '--audio-output', 'null', '--catalog-url', catalog.url],
    { input: true },
  );
  const line = await server.waitFor(/listening on port \d+/);
  serverPort = Number(line.match(/port (\d+)/)[1]);
  tcp = await connectTcpClient(serverPort);
  browser = await launchBrowser();
  ming = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(ming, '小明');
  qiang = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(qiang, '阿强');
});

after(async () => {
  await tcp?.close();
  await browser?.close();
  await server?.stop();
  await catalog?.stop();
  temp?.remove();
});

test('phones and desktop clients see each other come and go', async () => {
  // The desktop client sees the phones come in as ordinary users.
  for (const [phone, name] of [[ming, '小明'], [qiang, '阿强']]) await tcp.waitFor(`<${name}>${await addressOf(phone)}|||2`);
  // The phones see the desktop client, and another one come and go.
  await waitForUser(ming, `127.0.0.1:${tcp.localPort}`, true);
  const other = await connectTcpClient(serverPort);
  const otherAddress = `127.0.0.1:${other.localPort}`;
  for (const phone of [ming, qiang]) await waitForUser(phone, otherAddress, true);
  await other.close();
  for (const phone of [ming, qiang]) await waitForUser(phone, otherAddress, false);
  await tcp.waitFor(`>${otherAddress}|||5`);

  // A page that is closed leaves the room for everyone. (A second tab of a
  // phone: more browsers on this one address would pass the catalogue's
  // bound on idle connections per address, which real phones never share.)
  const hong = await ming.context().newPage();
  await hong.goto(`${catalog.url}/`);
  await joinRoom(hong, '小红');
  const hongAddress = await addressOf(hong);
  await tcp.waitFor(`<小红>${hongAddress}|||2`);
  await waitForUser(ming, hongAddress, true);
  await hong.close();
  await tcp.waitFor(`<小红>${hongAddress}|||5`);
  await waitForUser(ming, hongAddress, false);
});

test('chat goes both ways between the phones and a desktop client', async () => {
  tcp.say('电脑前的人', '电脑这边说你好');
  for (const phone of [ming, qiang]) await phone.locator('.msg').filter({ hasText: '电脑这边说你好' }).waitFor();

  await say(ming, '手机这边也说你好');
  await ming.locator('.msg.own').filter({ hasText: '手机这边也说你好' }).waitFor();
  const seen = qiang.locator('.msg:not(.own)').filter({ hasText: '手机这边也说你好' });
  await seen.waitFor();
  assert.equal(await seen.locator('.msg-name').textContent(), '小明');
  await tcp.waitFor('手机这边也说你好');
});

test('a song requested from a phone plays; both phones show it with its cover, the desktop client gets NowPlaying', async () => {
  // What each phone showed at every change of what plays: the song may be
  // over before a test could look at the page.
  for (const phone of [ming, qiang]) {
    await phone.evaluate(() => {
      window.shown = [];
      window.vinylo.state.subscribe((part) => {
        if (part !== 'playing') return;
        window.shown.push({
          song: window.vinylo.state.playing.song,
          title: document.querySelector('.np-title').textContent,
          detail: document.querySelector('.np-detail').textContent,
          cover: document.querySelector('.np-cover').getAttribute('src'),
        });
      });
    });
  }
  await ming.getByRole('button', { name: '在线点歌' }).click();
  await ming.getByRole('searchbox', { name: '搜索' }).fill('qt');
  await ming.getByRole('button', { name: '搜索' }).click();
  await ming.getByRole('button', { name: /晴天/ }).click();
  await ming.locator('.search-status').getByText('点播歌曲《晴天》成功！', { exact: true }).waitFor();

  await tcp.waitFor('当前歌曲来自 小明 点播的《晴天》|||89');
  for (const phone of [ming, qiang]) {
    const handle = await phone.waitForFunction(() => window.shown.find((s) => s.song?.title === '晴天'));
    const shown = await handle.jsonValue();
    assert.equal(shown.song.requester, '小明');
    assert.equal(shown.title, '晴天');
    assert.match(shown.detail, /小明 点播/);
    assert.match(shown.song.cover, new RegExp(`^${catalog.url}/covers/[0-9a-f]{16}$`));
    assert.equal(shown.cover, shown.song.cover);
    const cover = await fetch(shown.cover);
    assert.equal(cover.status, 200);
    assert.match(cover.headers.get('content-type'), /^image\//);
  }
  await notice(qiang, '当前歌曲来自 小明 点播的《晴天》').waitFor();
});

test('切歌 from a phone reaches everyone with its nickname', async () => {
  // A cut only counts while a song waits, and the sample songs are short:
  // request two and cut at once, and try again should the queue have run dry
  // first (the chat line after the cut tells when the server has handled it).
  const cutText = '当前歌曲已被 阿强 切掉';
  for (let attempt = 1; !tcp.text.includes(`${cutText}|||91`); attempt++) {
    assert.ok(attempt <= 5, 'no SongCut after five cuts, each right after two requests');
    for (const title of ['七里香', '重庆森林']) {
      await ming.getByRole('searchbox', { name: '搜索' }).fill(title);
      await ming.getByRole('button', { name: '搜索' }).click();
      await ming.getByRole('button', { name: new RegExp(title) }).click();
      await ming.locator('.search-status').getByText(`点播歌曲《${title}》成功！`, { exact: true }).waitFor();
    }
    await qiang.getByRole('button', { name: '切歌' }).click();
    await say(qiang, `切歌之后 ${attempt}`);
    await tcp.waitFor(`切歌之后 ${attempt}`);
  }
  await ming.getByRole('button', { name: '聊天室' }).click();
  for (const phone of [ming, qiang]) await notice(phone, cutText).first().waitFor();
});

test("the operator's mute refuses a phone's chat and the page says so", async () => {
  await operator('mute 小明');
  const muted = notice(ming, '你被禁言了！');
  await muted.first().waitFor();
  const before = await muted.count();
  await say(ming, '禁言了还想说');
  await ming.waitForFunction(
    (n) => [...document.querySelectorAll('.notice')].filter((e) => e.textContent === '你被禁言了！').length > n,
    before,
  );
  // Nobody got it: a later line arrives, the refused one never came before it.
  await say(qiang, '禁言之后的一句');
  await tcp.waitFor('禁言之后的一句');
  await ming.locator('.msg').filter({ hasText: '禁言之后的一句' }).waitFor();
  assert.ok(!tcp.text.includes('禁言了还想说'));
  assert.equal(await qiang.getByText('禁言了还想说').count(), 0);
  await operator('unmute 小明');
  await notice(ming, '你被解封了！').waitFor();
  await say(ming, '解封了再说一句');
  await tcp.waitFor('解封了再说一句');
});

test('a phone whose socket is dropped reconnects by itself and catches up', async () => {
  await qiang.context().setOffline(true);
  await qiang.evaluate(() => window.vinylo.connection.drop());
  await qiang.getByText('未连接，正在重连…').waitFor();
  await say(ming, '你不在的时候说的');
  await tcp.waitFor('你不在的时候说的');
  await qiang.context().setOffline(false);
  await qiang.waitForFunction(() => window.vinylo.state.connection === 'joined');
  await qiang.locator('.msg').filter({ hasText: '你不在的时候说的' }).waitFor();
  const lines = await qiang.locator('.msg').allTextContents();
  assert.equal(lines.filter((t) => t.includes('手机这边也说你好')).length, 1, 'what it had seen is not shown twice');
  assert.ok(await qiang.getByText('未连接，正在重连…').isHidden());
  await tcp.waitFor(`<阿强>${await addressOf(qiang)}|||2`);
});

test("the operator's kick closes a phone's connection; the page says so and stays out", async () => {
  const address = await addressOf(qiang);
  await operator('kick 阿强');
  await qiang.getByText('你已被移出聊天室', { exact: true }).waitFor();
  await tcp.waitFor(`<阿强>${address}|||5`);
  await waitForUser(ming, address, false);
  assert.equal(await qiang.evaluate(() => window.vinylo.state.connection), 'kicked');
  assert.ok(await qiang.getByRole('button', { name: '发送信息' }).isDisabled());
  // The room goes on without it.
  await say(ming, '踢出之后的一句');
  await tcp.waitFor('踢出之后的一句');
  assert.equal(await qiang.locator('.msg').filter({ hasText: '踢出之后的一句' }).count(), 0);
  for (const phone of [ming, qiang]) assert.deepEqual(phone.errors, []);
});
