// PNG pictures of the web room's page as guests see it, for looking at its
// design: a phone of 390 x 844 (join, chat, emoticons, search results, queue,
// now playing, who is online, reconnecting) and a desktop browser. The page
// comes from the real catalogue over the sample library; the room is a
// stand-in filled with a party's evening.
//   node tests/web/screenshots.mjs OUTDIR     (tools/web_screenshots.sh)
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';

import { WebSocket } from 'ws';

import { startFakeRoom } from './fake_room.mjs';
import { launchBrowser, openPhone, sampleLibrary, startCatalog, tempDir, joinRoom } from './programs.mjs';

const out = resolve(process.argv[2] || 'web-screenshots');
mkdirSync(out, { recursive: true });
const temp = tempDir('shots');
const room = await startFakeRoom({ announcement: '欢迎来到周五点歌会！文明聊天，一人最多点 10 首' });
const catalog = await startCatalog({ library: await sampleLibrary(`${temp.dir}/library`), dataDir: `${temp.dir}/data`, room: room.url });
const browser = await launchBrowser();
const others = [];
const shot = async (page, name) => {
  await page.evaluate(() => document.fonts.ready);
  // Every picture in view has arrived (those out of view load lazily).
  await page.waitForFunction(() =>
    [...document.images].every((i) => {
      const box = i.getBoundingClientRect();
      return i.complete || i.offsetParent === null || box.bottom < 0 || box.top > innerHeight;
    }),
  );
  await page.screenshot({ path: `${out}/${name}.png` });
  console.log(`wrote ${out}/${name}.png`);
};

try {
  const search = async (words) => {
    const answer = await fetch(`${catalog.url}/music/so/`, { method: 'POST', body: new URLSearchParams({ input: words, page: '1' }) });
    return (await answer.json()).data;
  };
  const songs = [...(await search('林小雨')), ...(await search('夜航')), ...(await search('Vinylo'))];
  const base = catalog.url;
  const guests = [
    { nickname: '阿杰', avatar: `${base}/avatars/headphones.png`, sender: '192.168.1.23:50112' },
    { nickname: 'Lily', avatar: `${base}/avatars/cat.png`, sender: '192.168.1.31:41876' },
  ];
  room.addItem({ type: 'chat', ...guests[0], text: '大家好，今晚听什么？' });
  room.addItem({ type: 'chat', ...guests[1], text: '先来一首《晴天》热热场子' });
  room.addItem({ type: 'picture', ...guests[0], url: `${base}/t4/appstyle/expression/ext/normal/7b/2018new_miaomiao_thumb.png` });
  room.addItem({ type: 'notice', kind: 'now_playing', text: `当前歌曲来自 Lily 点播的《${songs[0].title}》` });
  room.addItem({ type: 'cover', url: songs[0].pic });
  room.addItem({ type: 'chat', avatar: `${base}/avatars/operator.png`, nickname: '管理员', sender: '', text: '欢迎来到今晚的点歌会，手机扫码就能点歌' });
  room.setPlaying({ song: { title: songs[0].title, singer: songs[0].author, requester: 'Lily', cover: songs[0].pic }, state: 'playing', position_ms: 83000, duration_ms: 269000 });
  room.setQueue(songs.slice(1, 6).map((s, i) => ({ title: s.title, singer: s.author, requester: ['阿杰', 'Lily', '小明', '阿杰', 'Lily'][i], cover: s.pic })));

  // Two more guests in the room (over the room's own frames), so the online
  // list has people in it.
  for (const g of guests) {
    const other = new WebSocket(room.url);
    await new Promise((resolve) => other.once('open', resolve));
    other.send(JSON.stringify({ type: 'join', version: 1, nickname: g.nickname, avatar: g.avatar }));
    others.push(other);
  }
  const phone = await openPhone(browser, `${base}/`);
  await phone.getByRole('textbox', { name: '昵称' }).fill('小明');
  await phone.getByRole('button', { name: '头像7' }).click();
  await shot(phone, 'join');

  await joinRoom(phone, '小明');
  await phone.getByRole('textbox', { name: '消息' }).fill('');
  room.addItem({ type: 'chat', avatar: `${base}/avatars/bear.png`, nickname: '小明', sender: room.guestNamed('小明')[1].address, text: '我来点一首《七里香》' });
  await phone.locator('.msg.own').waitFor();
  await shot(phone, 'chat');

  await phone.getByRole('button', { name: '表情', exact: true }).click();
  await shot(phone, 'emoticons');
  await phone.getByRole('button', { name: '表情', exact: true }).click();

  await phone.getByRole('button', { name: '在线点歌' }).click();
  await phone.getByRole('searchbox', { name: '搜索' }).fill('lxy');
  await phone.getByRole('button', { name: '搜索' }).click();
  await phone.getByText(/^查询成功\d+条数据$/).waitFor();
  await phone.locator('.song-row').first().click();
  await shot(phone, 'search');

  await phone.waitForFunction(() => !document.querySelector('.toast.shown'));
  await phone.getByRole('button', { name: '已点歌曲' }).click();
  await phone.locator('.queue-row').first().waitFor();
  await shot(phone, 'queue');

  // The next song starts: the bar, the notice and the robot's cover.
  await phone.getByRole('button', { name: '聊天室' }).click();
  const next = songs[1];
  room.addItem({ type: 'notice', kind: 'now_playing', text: `当前歌曲来自 阿杰 点播的《${next.title}》` });
  room.addItem({ type: 'cover', url: next.pic });
  room.setPlaying({ song: { title: next.title, singer: next.author, requester: '阿杰', cover: next.pic }, state: 'playing', position_ms: 12000, duration_ms: 245000 });
  room.setQueue(room.queue.slice(1));
  await phone.locator('.np-title').getByText(next.title).waitFor();
  await shot(phone, 'now_playing');

  await phone.getByRole('button', { name: /在线用户/ }).click();
  await shot(phone, 'online');
  await phone.getByRole('button', { name: '关闭', exact: true }).click();

  room.close('小明', 1001);
  await phone.getByText('未连接，正在重连…').waitFor();
  await shot(phone, 'reconnecting');

  const desktop = await openPhone(browser, `${base}/`, { viewport: { width: 1280, height: 800 }, mobile: false });
  await joinRoom(desktop, '桌面上的客人');
  await shot(desktop, 'desktop');
} finally {
  for (const other of others) other.close();
  await browser.close();
  await catalog.stop();
  await room.stop();
  temp.remove();
}
