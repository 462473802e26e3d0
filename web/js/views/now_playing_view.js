// The bar of what plays now: cover, title, singer, who requested it, where
// the song stands, and 切歌 (with vote-to-skip, the votes so far: 切歌 1/3).
import { h, icon, picture } from '../dom.js';
import { texts } from '../texts.js';

export function clock(ms) {
  const s = Math.floor(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export function nowPlayingView({ state, onCut, defaultCover }) {
  const cover = picture('', { alt: '', className: 'np-cover' });
  const coverBox = h('div', { class: 'np-cover-box' }, cover, icon('note', 'np-cover-note'));
  const title = h('span', { class: 'np-title' });
  const detail = h('span', { class: 'np-detail' });
  const bar = h('div', { class: 'np-progress', role: 'progressbar', 'aria-valuemin': '0', 'aria-valuemax': '100' }, h('div', { class: 'np-played' }));
  const time = h('span', { class: 'np-time' });
  const tally = h('span', { class: 'cut-tally' });
  const cut = h('button', { type: 'button', class: 'cut-button', onclick: onCut }, icon('next'), h('span', {}, texts.cut, tally));
  const showVotes = () => {
    const { count, needed } = state.votes;
    tally.textContent = needed > 0 ? ` ${count}/${needed}` : '';
    cut.title = needed > 0 ? texts.voteToCut(count, needed) : '';
  };

  let shownCover = null;
  const show = () => {
    const { song, state: playState } = state.playing;
    const root = title.closest('.now-playing');
    if (root) root.classList.toggle('idle', !song);
    // Nothing to cut: a tap would do nothing, so the button says so.
    cut.disabled = !song;
    if (!song) {
      title.textContent = texts.nothingPlaying;
      detail.textContent = texts.waitingFirst;
      time.textContent = '';
      bar.firstChild.style.width = '0%';
      bar.setAttribute('aria-valuenow', '0');
      coverBox.classList.remove('has-cover');
      shownCover = null;
      return;
    }
    if (song.cover !== shownCover) {
      shownCover = song.cover;
      cover.classList.remove('broken');
      cover.dataset.fellBack = '';
      cover.src = song.cover || defaultCover || '';
      coverBox.classList.toggle('has-cover', Boolean(song.cover));
    }
    title.textContent = song.title;
    const who = song.requester ? ` · ${song.requester} ${texts.requestedBy}` : '';
    const mark = playState === 'paused' ? ` · ${texts.paused}` : playState === 'loading' ? ` · ${texts.loadingSong}` : '';
    detail.textContent = song.singer + who + mark;
    tick();
  };
  const tick = () => {
    const { song, durationMs } = state.playing;
    if (!song) return;
    const pos = state.positionAt();
    const share = durationMs > 0 ? Math.min(100, (pos / durationMs) * 100) : 0;
    bar.firstChild.style.width = `${share.toFixed(2)}%`;
    bar.setAttribute('aria-valuenow', String(Math.round(share)));
    time.textContent = durationMs > 0 ? `${clock(pos)} / ${clock(durationMs)}` : clock(pos);
  };
  state.subscribe((part) => {
    if (part === 'playing') show();
    else if (part === 'votes') showVotes();
  });
  setInterval(tick, 500);

  const root = h(
    'section',
    { class: 'now-playing', 'aria-label': '正在播放' },
    coverBox,
    h('div', { class: 'np-text' }, title, detail, h('div', { class: 'np-progress-row' }, bar, time)),
    cut,
  );
  show();
  showVotes();
  return { root, cut, tally };
}
