// The page's first script. It loads the rest of the page (app.js and what that
// imports), and when a part cannot be loaded (a Wi-Fi hiccup on the phone, a
// catalogue too busy to answer) it tells the guest and tries again by itself,
// waiting longer each time, then offers a reload. It imports nothing itself,
// so it works whichever part is missing; that is why its few texts live here
// and not in texts.js.
const kWaitsMs = [1000, 2000, 4000];
const kTexts = {
  title: 'Vinylo 点歌聊天室',
  retrying: '页面加载失败，正在重试…',
  failed: '页面加载失败，请检查网络后重新加载',
  reload: '重新加载',
};

let failures = 0;
let timer = null;
let loading = false;

// Says that this script runs (the page's own fallback message for a page
// whose scripts never arrive stays hidden).
document.documentElement.classList.add('booting');

function show(retrying) {
  const app = document.getElementById('app');
  const title = document.createElement('h1');
  title.textContent = kTexts.title;
  const message = document.createElement('p');
  message.className = 'boot-message';
  message.setAttribute('role', 'alert');
  message.textContent = retrying ? kTexts.retrying : kTexts.failed;
  // A reload fetches every part afresh, also in browsers that remember a
  // part that failed once.
  const reload = document.createElement('button');
  reload.type = 'button';
  reload.className = 'primary';
  reload.textContent = kTexts.reload;
  reload.addEventListener('click', () => location.reload());
  const card = document.createElement('div');
  card.className = 'join-card boot-card';
  card.append(title, message, reload);
  const screen = document.createElement('div');
  screen.className = 'join-screen';
  screen.append(card);
  app.replaceChildren(screen);
}

async function load() {
  timer = null;
  loading = true;
  try {
    await import('./app.js');
    loading = false;
    if (failures > 0) {
      // Loaded after all: the first screen again until the page fills it.
      const starting = document.createElement('p');
      starting.className = 'starting';
      starting.textContent = kTexts.title;
      if (document.querySelector('.boot-card')) document.getElementById('app').replaceChildren(starting);
    }
    failures = -1;
  } catch {
    loading = false;
    failures += 1;
    const wait = kWaitsMs[failures - 1];
    show(wait !== undefined);
    // Spread by a fifth either way, so that phones that failed together do
    // not all come back at the same moment.
    if (wait !== undefined) timer = setTimeout(load, Math.round(wait * (0.8 + 0.4 * Math.random())));
  }
}

// The network is back: no reason to wait out the rest of the pause, nor for
// the guest to press the button.
window.addEventListener('online', () => {
  if (failures <= 0 || loading) return;
  clearTimeout(timer);
  load();
});

load();
