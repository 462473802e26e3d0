// The room's screen: the title band with the announcement and who is online,
// the connection banner, the now-playing bar, the three pages and the
// picture viewer.
import { h, icon, fill } from '../dom.js';
import { texts } from '../texts.js';
import { chatView } from './chat_view.js';
import { nowPlayingView } from './now_playing_view.js';
import { requestedView } from './requested_view.js';
import { searchView } from './search_view.js';

function usersList({ state }) {
  const list = h('ul', { class: 'user-list', 'aria-label': texts.onlineUsers });
  const show = () =>
    fill(
      list,
      state.users.map((u) => {
        const mine = state.me && u.address === state.me.address;
        return h(
          'li',
          { class: mine ? 'me' : '' },
          h('span', { class: 'user-dot', 'aria-hidden': 'true' }),
          h('span', { class: 'user-name' }, u.name),
          mine ? h('span', { class: 'user-me' }, texts.me) : null,
          h('span', { class: 'user-address' }, u.address),
        );
      }),
    );
  state.subscribe((part) => (part === 'users' || part === 'me') && show());
  show();
  return list;
}

export function roomView({ state, connection, search, emoticons, defaultAvatar, request, mySongs }) {
  // A short-lived line at the bottom for what just happened.
  const toastLine = h('p', { class: 'toast', role: 'status', 'aria-live': 'polite' });
  let toastTimer = 0;
  const toast = (text) => {
    clearTimeout(toastTimer);
    toastLine.textContent = text;
    toastLine.classList.toggle('shown', Boolean(text));
    if (text) toastTimer = setTimeout(() => toastLine.classList.remove('shown'), 2600);
  };

  // The picture viewer.
  const big = h('img', { alt: '' });
  const viewer = h('div', { class: 'viewer', hidden: true }, h('button', { type: 'button', class: 'viewer-close', 'aria-label': texts.closePicture, onclick: () => (viewer.hidden = true) }, icon('close')), big);
  viewer.addEventListener('click', (e) => e.target === viewer && (viewer.hidden = true));
  const showPicture = (url) => {
    big.src = url;
    viewer.hidden = false;
  };

  // Title band.
  const onlineCount = h('span', { class: 'online-count' });
  const usersButton = h('button', { type: 'button', class: 'header-button', 'aria-expanded': 'false' }, icon('users'), onlineCount);
  const announcement = h('p', { class: 'announcement' });
  const myName = h('span', { class: 'my-name' });
  const header = h(
    'header',
    { class: 'title-band' },
    h('div', { class: 'title-row' }, h('span', { class: 'logo', 'aria-hidden': 'true' }, icon('note')), h('h1', {}, texts.appTitle), myName, usersButton),
    announcement,
  );
  const users = usersList({ state });
  const sheet = h('aside', { class: 'users-sheet', hidden: true, 'aria-label': texts.onlineUsers }, h('div', { class: 'sheet-head' }, h('h2', {}, texts.onlineUsers), h('button', { type: 'button', class: 'sheet-close', 'aria-label': texts.close, onclick: () => toggleUsers(false) }, icon('close'))), users);
  const sidebar = h('aside', { class: 'users-side', 'aria-label': texts.onlineUsers }, h('h2', {}, texts.onlineUsers), usersList({ state }));
  const backdrop = h('div', { class: 'backdrop', hidden: true, onclick: () => toggleUsers(false) });
  const toggleUsers = (open = sheet.hidden) => {
    sheet.hidden = !open;
    backdrop.hidden = !open;
    usersButton.setAttribute('aria-expanded', String(open));
  };
  usersButton.addEventListener('click', () => toggleUsers());
  const showUsers = () => {
    onlineCount.textContent = `${texts.online} ${state.users.length}`;
    usersButton.setAttribute('aria-label', `${texts.onlineUsers} ${state.users.length}`);
  };
  const showMe = () => {
    myName.textContent = state.me ? state.me.name : '';
  };
  const showAnnouncement = () => {
    announcement.textContent = state.announcement;
    announcement.hidden = state.announcement === '';
  };

  // Not connected, or kicked.
  const bannerText = h('span', {});
  const retry = h('button', { type: 'button', class: 'banner-button', onclick: () => connection.wake() }, texts.reconnectNow);
  const banner = h('div', { class: 'banner', role: 'alert', hidden: true }, icon('offline'), bannerText, retry);
  const showConnection = () => {
    const c = state.connection;
    document.body.dataset.connection = c;
    banner.hidden = c === 'joined';
    banner.classList.toggle('kicked', c === 'kicked');
    bannerText.textContent = c === 'kicked' ? texts.kicked : c === 'connecting' && !state.me ? texts.connecting : texts.disconnected;
    retry.hidden = c !== 'waiting';
  };

  const np = nowPlayingView({
    state,
    defaultCover: '',
    onCut: () => toast(connection.send({ type: 'cut' }) ? '' : texts.cutFailed),
  });

  const pages = {
    chat: chatView({ state, connection, emoticons, defaultAvatar, toast, showPicture }),
    search: searchView({ search, request, toast }),
    requested: requestedView({ state, mySongs, request, toast }),
  };
  const tabs = {};
  const select = (name) => {
    for (const [key, page] of Object.entries(pages)) {
      page.root.hidden = key !== name;
      tabs[key].setAttribute('aria-pressed', String(key === name));
    }
    pages[name].shown();
  };
  const tab = (name, label, iconName) => {
    tabs[name] = h('button', { type: 'button', class: 'tab', onclick: () => select(name) }, icon(iconName), h('span', {}, label));
    return tabs[name];
  };
  const queueBadge = h('span', { class: 'badge', hidden: true });
  const tabBar = h('nav', { class: 'tabs', 'aria-label': '页面' }, tab('chat', texts.chat, 'chat'), tab('search', texts.search, 'search'), tab('requested', texts.requested, 'list'));
  tabs.requested.append(queueBadge);
  const showQueueBadge = () => {
    queueBadge.hidden = state.queue.length === 0;
    queueBadge.textContent = String(state.queue.length);
  };

  state.subscribe((part, detail) => {
    if (part === 'users') showUsers();
    else if (part === 'me') showMe();
    else if (part === 'announcement') showAnnouncement();
    else if (part === 'connection') showConnection();
    else if (part === 'queue') showQueueBadge();
    else if (part === 'error') toast(detail.text || texts.sendFailed);
  });
  showUsers();
  showMe();
  showAnnouncement();
  showConnection();
  showQueueBadge();
  select('chat');

  const main = h('div', { class: 'room-main' }, header, banner, np.root, tabBar, h('div', { class: 'pages' }, pages.chat.root, pages.search.root, pages.requested.root), toastLine);
  return h('div', { class: 'room' }, main, sidebar, backdrop, sheet, viewer);
}
