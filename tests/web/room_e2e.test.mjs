// The whole web room: the real catalogue and the real server (with its
// window on the offscreen platform and the operator's hand on it), two phones
// in Chromium and one desktop client over raw TCP, all on loopback.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { freePort, joinRoom, launchBrowser, openPhone, programs, sampleLibrary, startCatalog, startProgram, tempDir } from './programs.mjs';
import { connectTcpClient } from './tcp_client.mjs';

let temp, catalog, server, browser, tcp, ming, qiang;

const operator = async (line) => {
  server.child.stdin.write(`${line}\n`);
  await server.waitFor(new RegExp(`^operator: done ${line}$`));
};
const playing = (page) => page.evaluate(() => window.vinylo.state.playing);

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
  tcp = await connectTcpClient(Number(line.match(/port (\d+)/)[1]));
  browser = await launchBrowser();
  ming = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(ming, '小明');
  qiang = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(qiang, '阿强');
});

after(async () => {
  tcp?.close();
  await browser?.close();
  await server?.stop();
  await catalog?.stop();
  temp?.remove();
});

test('chat goes both ways between the phones and a desktop client', async () => {
  tcp.say('电脑前的人', '电脑这边说你好');
  for (const phone of [ming, qiang]) await phone.locator('.msg').filter({ hasText: '电脑这边说你好' }).waitFor();

  await ming.getByRole('textbox', { name: '消息' }).fill('手机这边也说你好');
  await ming.getByRole('button', { name: '发送信息' }).click();
  await ming.locator('.msg.own').filter({ hasText: '手机这边也说你好' }).waitFor();
  const seen = qiang.locator('.msg:not(.own)').filter({ hasText: '手机这边也说你好' });
  await seen.waitFor();
  assert.equal(await seen.locator('.msg-name').textContent(), '小明');
  await tcp.waitFor('手机这边也说你好');
  // The desktop client sees the phones come in like anyone.
  await tcp.waitFor('<小明>127.0.0.1:');
});

test('a song requested from a phone plays; both phones show it with its cover, the desktop client gets NowPlaying', async () => {
  await ming.getByRole('button', { name: '在线点歌' }).click();
  await ming.getByRole('searchbox', { name: '搜索' }).fill('qt');
  await ming.getByRole('button', { name: '搜索' }).click();
  await ming.getByRole('button', { name: /晴天/ }).click();
  await ming.locator('.search-status').getByText('点播歌曲《晴天》成功！').waitFor();

  await tcp.waitFor('当前歌曲来自 小明 点播的《晴天》');
  for (const phone of [ming, qiang]) {
    await phone.waitForFunction(() => window.vinylo.state.playing.song?.title === '晴天');
    const { song } = await playing(phone);
    assert.equal(song.requester, '小明');
    assert.match(song.cover, new RegExp(`^${catalog.url}/covers/[0-9a-f]{16}$`));
    await phone.waitForFunction(() => {
      const cover = document.querySelector('.np-cover');
      return cover.complete && cover.naturalWidth > 0 && cover.src.includes('/covers/');
    });
    assert.equal(await phone.locator('.np-title').textContent(), '晴天');
    assert.match(await phone.locator('.np-detail').textContent(), /小明 点播/);
  }
  await qiang.locator('.notice').filter({ hasText: '当前歌曲来自 小明 点播的《晴天》' }).waitFor();
});

test('切歌 from a phone reaches everyone with its nickname', async () => {
  // Two more, so that one plays when the cut comes and one waits.
  for (const words of ['qlx', 'cqsl']) {
    await ming.getByRole('searchbox', { name: '搜索' }).fill(words);
    await ming.getByRole('button', { name: '搜索' }).click();
    await ming.locator('.song-row').first().waitFor();
    await ming.locator('.song-row').first().click();
  }
  await qiang.waitForFunction(() => ['七里香', '重庆森林'].includes(window.vinylo.state.playing.song?.title));
  await qiang.getByRole('button', { name: '切歌' }).click();
  await tcp.waitFor('当前歌曲已被 阿强 切掉');
  for (const phone of [ming, qiang]) await phone.locator('.notice').filter({ hasText: '当前歌曲已被 阿强 切掉' }).first().waitFor();
});

test("the operator's mute refuses a phone's chat and the page says so", async () => {
  await operator('mute 小明');
  await ming.getByRole('button', { name: '聊天室' }).click();
  await ming.locator('.notice').filter({ hasText: '你被禁言了！' }).first().waitFor();
  const before = await ming.locator('.notice').filter({ hasText: '你被禁言了！' }).count();
  await ming.getByRole('textbox', { name: '消息' }).fill('禁言了还想说');
  await ming.getByRole('button', { name: '发送信息' }).click();
  await ming.waitForFunction((n) => [...document.querySelectorAll('.notice')].filter((e) => e.textContent === '你被禁言了！').length > n, before);
  // Nobody got it: a later line arrives, the refused one never came before it.
  await qiang.getByRole('textbox', { name: '消息' }).fill('禁言之后的一句');
  await qiang.getByRole('button', { name: '发送信息' }).click();
  await tcp.waitFor('禁言之后的一句');
  assert.ok(!tcp.text.includes('禁言了还想说'));
  assert.equal(await qiang.getByText('禁言了还想说').count(), 0);
  await operator('unmute 小明');
  await ming.locator('.notice').filter({ hasText: '你被解封了！' }).waitFor();
});

test('a phone whose socket is dropped reconnects by itself and catches up', async () => {
  await qiang.context().setOffline(true);
  await qiang.evaluate(() => window.vinylo.connection.drop());
  await qiang.getByText('未连接，正在重连…').waitFor();
  await ming.getByRole('textbox', { name: '消息' }).fill('你不在的时候说的');
  await ming.getByRole('button', { name: '发送信息' }).click();
  await tcp.waitFor('你不在的时候说的');
  await qiang.context().setOffline(false);
  await qiang.waitForFunction(() => window.vinylo.state.connection === 'joined');
  await qiang.locator('.msg').filter({ hasText: '你不在的时候说的' }).waitFor();
  const lines = await qiang.locator('.msg').allTextContents();
  assert.equal(lines.filter((t) => t.includes('手机这边也说你好')).length, 1, 'what it had seen is not shown twice');
  assert.ok(await qiang.getByText('未连接，正在重连…').isHidden());
  for (const phone of [ming, qiang]) assert.deepEqual(phone.errors, []);
});
