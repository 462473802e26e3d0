// The page in a real Chromium, served by the real catalogue, against a
// stand-in room that can kick, drop sockets and mute on demand.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startFakeRoom } from './fake_room.mjs';
import { joinRoom, launchBrowser, openPhone, sampleLibrary, startCatalog, tempDir } from './programs.mjs';

let room, catalog, browser, temp;

before(async () => {
  temp = tempDir('page');
  room = await startFakeRoom();
  const library = await sampleLibrary(`${temp.dir}/library`);
  catalog = await startCatalog({ library, dataDir: `${temp.dir}/data`, room: room.url });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await catalog?.stop();
  await room?.stop();
  temp?.remove();
});

const chatTexts = (page) => page.locator('.chat-list li').allTextContents();

test('joining: labelled controls, the avatar chosen, the nickname remembered by the browser', async () => {
  const page = await openPhone(browser, `${catalog.url}/`);
  const nickname = page.getByRole('textbox', { name: '昵称' });
  await nickname.waitFor();
  // Every avatar on offer is a picture the catalogue really serves.
  const avatars = page.locator('.avatar-choice img');
  assert.equal(await avatars.count(), 9);
  await page.waitForFunction(() => [...document.querySelectorAll('.avatar-choice img')].every((i) => i.complete && i.naturalWidth > 0));
  await page.getByRole('button', { name: '进入聊天室' }).click();
  await page.getByText('昵称不能为空！').waitFor();

  await page.getByRole('button', { name: '头像3' }).click();
  await joinRoom(page, '  小明  ');
  const joinFrame = room.received.filter((f) => f.type === 'join').at(-1);
  assert.deepEqual(joinFrame, { type: 'join', version: 1, nickname: '小明', avatar: `${catalog.url}/avatars/note.png` });
  for (const name of ['发送信息', '切歌', '聊天室', '在线点歌', '已点歌曲']) {
    assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
  }
  assert.equal(await page.getByRole('textbox', { name: '消息' }).count(), 1);

  // A reload goes straight back in; another visit starts at the first screen
  // with the nickname and the avatar as they were.
  await page.reload();
  await page.waitForFunction(() => window.vinylo?.state.connection === 'joined');
  const again = await page.context().newPage();
  await again.goto(`${catalog.url}/`);
  assert.equal(await again.getByRole('textbox', { name: '昵称' }).inputValue(), '小明');
  assert.equal(await again.getByRole('button', { name: '头像3' }).getAttribute('aria-pressed'), 'true');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('chat: own lines on the right, others on the left, notices centred, nothing a guest sends is markup', async () => {
  const evil = '<img src=x onerror=hacked=1>';
  const page = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(page, evil);
  room.addItem({ type: 'chat', avatar: '', nickname: '<b>阿强</b>', sender: '10.0.0.9:4000', text: '<script>window.hacked=2</script>来首晴天' });
  room.addItem({ type: 'notice', kind: 'now_playing', text: '当前歌曲来自 小明 点播的《晴天》' });
  await page.getByRole('textbox', { name: '消息' }).fill('<i>大家好</i>');
  await page.getByRole('button', { name: '发送信息' }).click();
  await page.locator('.msg.own').getByText('<i>大家好</i>').waitFor();
  assert.equal(await page.getByRole('textbox', { name: '消息' }).inputValue(), '', 'sent: the field is empty again');

  const other = page.locator('.msg:not(.own)').filter({ hasText: '来首晴天' });
  assert.equal(await other.locator('.msg-name').textContent(), '<b>阿强</b>');
  assert.equal(await other.locator('.bubble').textContent(), '<script>window.hacked=2</script>来首晴天');
  const own = page.locator('.msg.own').last();
  assert.equal(await own.locator('.msg-name').textContent(), evil);
  const width = 390;
  const ownBox = await own.locator('.bubble').boundingBox();
  const otherBox = await other.locator('.bubble').boundingBox();
  assert.ok(ownBox.x + ownBox.width > width - 70 && ownBox.x > width / 3, 'own bubble on the right');
  assert.ok(otherBox.x < width / 3, "another's bubble on the left");
  const notice = await page.locator('.notice').filter({ hasText: '点播的《晴天》' }).boundingBox();
  assert.ok(Math.abs(notice.x + notice.width / 2 - width / 2) < 4, 'notice centred');

  // The name in the online list and the title band is text too.
  assert.equal(await page.locator('.chat-list img[src="x"], .user-list img').count(), 0);
  assert.equal(await page.evaluate(() => window.hacked), undefined);

  // An emoticon is shared as a picture, by its address on the catalogue.
  await page.getByRole('button', { name: '表情', exact: true }).click();
  await page.getByRole('button', { name: '表情1', exact: true }).click();
  await page.locator('.msg.own .picture-bubble img').last().waitFor();
  assert.match(room.received.at(-1).url, new RegExp(`^${catalog.url}/t4/appstyle/expression/ext/normal/a1/2018new_doge02_org\\.png$`));
  await page.waitForFunction(() => document.querySelector('.msg.own .picture-bubble img')?.naturalWidth > 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('reading further up: new lines counted on a button that goes down to them; writing closes the emoticons; 切歌 only with a song', async () => {
  const page = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(page, '往上翻的');
  const say = (text) => room.addItem({ type: 'chat', avatar: '', nickname: '阿强', sender: '10.0.0.9:4000', text });
  for (let i = 0; i < 30; i++) say(`第${i}句`);
  await page.getByText('第29句', { exact: true }).waitFor();
  const newer = page.getByRole('button', { name: /条新消息$/ });
  assert.equal(await newer.isHidden(), true, 'at the bottom the newest line is in view');
  await page.locator('.chat-scroll').evaluate((el) => new Promise((resolve) => {
    el.addEventListener('scroll', resolve, { once: true });
    el.scrollTo(0, 0);
  }));
  say('翻上去时说的');
  say('又一句');
  await page.getByRole('button', { name: '2条新消息' }).click();
  await page.waitForFunction(() => {
    const s = document.querySelector('.chat-scroll');
    return s.scrollHeight - s.scrollTop - s.clientHeight < 2;
  });
  assert.equal(await newer.isHidden(), true);
  say('在底下看得见');
  await page.getByText('在底下看得见').waitFor();
  assert.equal(await newer.isHidden(), true);

  // The keyboard and the emoticons would leave no room for the chat.
  await page.getByRole('button', { name: '表情', exact: true }).click();
  const panel = page.getByRole('group', { name: '表情' });
  await panel.waitFor();
  await page.getByRole('textbox', { name: '消息' }).tap();
  await panel.waitFor({ state: 'hidden' });

  const cut = page.getByRole('button', { name: '切歌' });
  assert.equal(await cut.isDisabled(), true, 'nothing plays');
  room.setPlaying({ song: { title: '晴天', singer: '林小雨', requester: '阿强', cover: '' }, state: 'playing', position_ms: 0, duration_ms: 200000 });
  await cut.tap();
  assert.deepEqual(room.received.at(-1), { type: 'cut' });
  room.setPlaying({ song: null, state: 'idle', position_ms: 0, duration_ms: 0 });
  await page.waitForFunction(() => document.querySelector('.cut-button').disabled);
  await page.context().close();
});

test('a photo from the phone goes to the catalogue and is shared by its address, as a picture or an avatar', async () => {
  const photo = { name: 'photo.png', mimeType: 'image/png', buffer: Buffer.from(await (await fetch(`${catalog.url}/avatars/cat.png`)).arrayBuffer()) };
  const page = await openPhone(browser, `${catalog.url}/`);
  await page.locator('.join-card input[type=file]').setInputFiles(photo);
  const uploaded = page.getByRole('button', { name: '我的照片' });
  await uploaded.waitFor();
  assert.equal(await uploaded.getAttribute('aria-pressed'), 'true');
  await joinRoom(page, '发照片的');
  const avatar = room.received.filter((f) => f.type === 'join').at(-1).avatar;
  assert.match(avatar, new RegExp(`^${catalog.url}/pictures/[0-9a-f]{32}\\.png$`));

  await page.locator('.composer input[type=file]').setInputFiles(photo);
  await page.locator('.msg.own .picture-bubble img').waitFor();
  const shared = room.received.at(-1);
  assert.equal(shared.type, 'picture');
  assert.equal(shared.url, avatar, 'the same picture is kept once');
  await page.waitForFunction(() => document.querySelector('.msg.own .picture-bubble img').naturalWidth > 0);
  // A tap shows it big; the viewer closes again.
  await page.getByRole('button', { name: '查看图片：发照片的' }).click();
  await page.getByRole('button', { name: '关闭图片' }).click();
  await page.context().close();
});

test('a dropped socket: the page says so, comes back by itself and shows what it missed once', async () => {
  const page = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(page, '断线的');
  room.addItem({ type: 'chat', avatar: '', nickname: '阿强', sender: '10.0.0.9:4000', text: '掉线前' });
  await page.getByText('掉线前').waitFor();
  await page.evaluate(() => (window.joins = []));

  room.close('断线的', 4002);
  await page.getByText('未连接，正在重连…').waitFor();
  await page.getByRole('textbox', { name: '消息' }).fill('还没发出去的话');
  room.addItem({ type: 'chat', avatar: '', nickname: '阿强', sender: '10.0.0.9:4000', text: '掉线时说的' });
  await page.waitForFunction(() => window.vinylo.state.connection === 'joined');
  await page.getByText('掉线时说的').waitFor();
  const texts = await chatTexts(page);
  assert.equal(texts.filter((t) => t.includes('掉线前')).length, 1, 'the history repeats it; shown once');
  assert.equal(await page.getByRole('textbox', { name: '消息' }).inputValue(), '还没发出去的话');
  assert.ok(await page.getByText('未连接，正在重连…').isHidden());
  await page.context().close();
});

test('a kick says so and the page stays out', async () => {
  const page = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(page, '被踢的');
  room.close('被踢的', 4001);
  await page.getByText('你已被移出聊天室').waitFor();
  assert.equal(await page.getByRole('button', { name: '发送信息' }).isDisabled(), true);
  const left = await page.evaluate(() => ({ status: window.vinylo.connection.status, timer: window.vinylo.connection.timer }));
  assert.deepEqual(left, { status: 'kicked', timer: null });
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  assert.equal(await page.evaluate(() => window.vinylo.connection.status), 'kicked');
  await page.context().close();
});

test('search finds by initials and a tap requests the song; the queue shows who asked', async () => {
  const page = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(page, '点歌的');
  await page.getByRole('button', { name: '在线点歌' }).click();
  await page.getByRole('searchbox', { name: '搜索' }).fill('qt');
  await page.getByRole('button', { name: '搜索' }).click();
  await page.getByText(/^查询成功\d+条数据$/).waitFor();
  const found = await page.locator('.song-row').count();
  // The next page of the same words: nothing more in a small library.
  await page.getByRole('button', { name: '加载更多' }).click();
  await page.waitForFunction(() => document.querySelector('.load-more').disabled);
  assert.equal(await page.locator('.search-status').textContent(), `查询成功${found}条数据`);
  await page.getByRole('button', { name: /晴天/ }).click();
  await page.getByRole('status').filter({ hasText: '点播歌曲《晴天》成功！' }).first().waitFor();
  const request = room.received.at(-1);
  assert.equal(request.type, 'request');
  assert.equal(request.title, '晴天');
  assert.match(request.url, new RegExp(`^${catalog.url}/songs/[0-9a-f]{16}\\.ogg$`));
  assert.match(request.cover, new RegExp(`^${catalog.url}/covers/[0-9a-f]{16}$`));

  await page.getByRole('button', { name: '已点歌曲' }).click();
  const queueRow = page.locator('.queue-row').filter({ hasText: '晴天' });
  await queueRow.waitFor();
  assert.match(await queueRow.textContent(), /点歌的/);
  // The guest's own requests, one tap from asking again.
  await page.getByRole('button', { name: /晴天.*再点一次/ }).click();
  assert.equal(room.received.filter((f) => f.type === 'request').length >= 2, true);
  await page.context().close();
});

test('a phone held either way: the title whole, every control in view and on top, the chat given the room', async () => {
  const page = await openPhone(browser, `${catalog.url}/`);
  // Seen and tappable: inside the screen and the topmost thing at its centre.
  const reachable = (locator) =>
    locator.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return r.width > 0 && r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight && el.contains(hit);
    });
  const nickname = page.getByRole('textbox', { name: '昵称' });
  const join = page.getByRole('button', { name: '进入聊天室' });
  await nickname.waitFor();
  for (const [width, height] of [[390, 844], [360, 640], [844, 390], [640, 360]]) {
    await page.setViewportSize({ width, height });
    assert.deepEqual([await reachable(nickname), await reachable(join)], [true, true], `${width} x ${height}`);
  }
  await page.setViewportSize({ width: 390, height: 844 });
  await joinRoom(page, '一个名字特别特别长的派对客人');
  const layout = () =>
    page.evaluate(() => {
      const reachable = (el) => {
        const r = el.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return r.width > 0 && r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight && el.contains(hit);
      };
      const title = document.querySelector('.title-band h1');
      const controls = [...document.querySelectorAll('.tab, .cut-button, .message-field, .send-button, .tool-button, .header-button')];
      return {
        titleWhole: title.scrollWidth <= title.clientWidth && title.getBoundingClientRect().right <= document.querySelector('.header-button').getBoundingClientRect().left,
        unreachable: controls.filter((el) => !reachable(el)).map((el) => el.getAttribute('aria-label') || el.textContent),
        chatShare: Math.round((100 * document.querySelector('.chat-scroll').clientHeight) / innerHeight) / 100,
        wider: document.documentElement.scrollWidth > innerWidth,
      };
    });
  for (const [width, height] of [[390, 844], [360, 640], [844, 390], [640, 360]]) {
    await page.setViewportSize({ width, height });
    const seen = await layout();
    assert.deepEqual({ ...seen, chatShare: seen.chatShare >= 0.5 }, { titleWhole: true, unreachable: [], chatShare: true, wider: false }, `${width} x ${height}: ${JSON.stringify(seen)}`);
  }
  // Sideways with the keyboard up: the chat and the line to write in.
  await page.setViewportSize({ width: 844, height: 200 });
  await page.getByRole('textbox', { name: '消息' }).tap();
  const typing = await layout();
  const writing = ['消息', '发送信息', '表情', '发送图片'];
  assert.deepEqual([writing.filter((name) => typing.unreachable.includes(name)), typing.chatShare >= 0.5], [[], true], JSON.stringify(typing));

  // What just happened, in one line when it fits.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.getByRole('button', { name: '在线点歌' }).click();
  await page.getByRole('searchbox', { name: '搜索' }).fill('Morning Tide');
  await page.getByRole('button', { name: '搜索' }).click();
  await page.getByRole('button', { name: /Morning Tide/ }).first().click();
  const toast = page.locator('.toast.shown');
  await toast.waitFor();
  assert.equal(await toast.textContent(), '点播歌曲《Morning Tide》成功！');
  const lines = await toast.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
  });
  assert.equal(lines, 1);
  await page.context().close();
});

test('a part of the page that does not arrive: tried again by itself, the guest told, a reload offered', async () => {
  // Once (the catalogue too busy, a Wi-Fi hiccup): the page comes up all the same.
  const page = await openPhone(browser, null);
  let asked = 0;
  await page.route('**/web/js/views/chat_view.js', (route) => (++asked === 1 ? route.fulfill({ status: 503, body: '' }) : route.continue()));
  await page.goto(`${catalog.url}/`);
  await joinRoom(page, '重试的');
  assert.equal(asked, 2);
  assert.deepEqual([page.errors, page.refused], [[], []]);
  await page.context().close();

  // Every time: the guest is told at once, the page tries three times more,
  // then waits for the guest; the reload brings the page.
  const stuck = await openPhone(browser, null);
  let tries = 0;
  await stuck.route('**/web/js/dom.js', (route) => {
    tries += 1;
    return route.abort('internetdisconnected');
  });
  await stuck.goto(`${catalog.url}/`);
  await stuck.getByRole('alert').filter({ hasText: '页面加载失败，正在重试…' }).waitFor();
  await stuck.getByRole('alert').filter({ hasText: '页面加载失败，请检查网络后重新加载' }).waitFor();
  assert.equal(tries, 4);
  await stuck.unroute('**/web/js/dom.js');
  await stuck.getByRole('button', { name: '重新加载' }).click();
  await joinRoom(stuck, '重新加载的');
  assert.deepEqual([stuck.errors, stuck.refused], [[], []]);
  await stuck.context().close();

  // Not even the first script: the page's own words and a link, no script needed.
  const bare = await openPhone(browser, null);
  await bare.route('**/web/js/boot.js', (route) => route.abort('internetdisconnected'));
  await bare.goto(`${catalog.url}/`);
  const link = bare.getByRole('link', { name: '重新加载' });
  await link.waitFor({ state: 'visible' });
  assert.match(await bare.locator('#app').textContent(), /页面加载失败/);
  await bare.unroute('**/web/js/boot.js');
  await link.click();
  await joinRoom(bare, '没脚本的');
  await bare.context().close();
});

test('the catalogue down: search says 没找到, the chat goes on', async () => {
  const page = await openPhone(browser, `${catalog.url}/`);
  await joinRoom(page, '没目录的');
  await catalog.stop();
  await page.getByRole('button', { name: '在线点歌' }).click();
  await page.getByRole('searchbox', { name: '搜索' }).fill('qt');
  await page.getByRole('button', { name: '搜索' }).click();
  await page.locator('.search-status').getByText('没找到').waitFor();
  await page.getByRole('button', { name: '聊天室' }).click();
  await page.getByRole('textbox', { name: '消息' }).fill('目录没了也能聊');
  await page.getByRole('button', { name: '发送信息' }).click();
  await page.locator('.msg.own').getByText('目录没了也能聊').waitFor();
  await page.context().close();
});
