// 已点歌曲: the room's queue (what waits, in order, who requested it) and the
// songs this guest requested, each one tap from being requested again.
import { h, fill, picture } from '../dom.js';
import { texts, requestedText } from '../texts.js';
import { songRow } from './search_view.js';

export function requestedView({ state, mySongs, request, toast }) {
  const queue = h('ol', { class: 'song-list queue-list', 'aria-label': texts.queue });
  const queueEmpty = h('p', { class: 'empty' }, texts.queueEmpty);
  const queueCount = h('span', { class: 'count' });
  const mine = h('ul', { class: 'song-list', 'aria-label': texts.mySongs });
  const mineEmpty = h('p', { class: 'empty' }, texts.mySongsEmpty);

  const showQueue = () => {
    queueEmpty.hidden = state.queue.length > 0;
    queueCount.textContent = state.queue.length ? String(state.queue.length) : '';
    fill(
      queue,
      state.queue.map((song, i) =>
        h(
          'li',
          { class: 'queue-row' },
          h('span', { class: 'queue-index' }, String(i + 1)),
          picture(song.cover, { alt: '', className: 'queue-cover' }),
          h('span', { class: 'song-text' }, h('span', { class: 'song-title' }, song.title), h('span', { class: 'song-singer' }, song.singer)),
          h('span', { class: 'queue-requester' }, song.requester, h('small', {}, texts.requestedBy)),
        ),
      ),
    );
  };
  const showMine = () => {
    const songs = mySongs();
    mineEmpty.hidden = songs.length > 0;
    fill(
      mine,
      songs.map((song) =>
        songRow({
          song,
          action: texts.requestAgain,
          onTap: () => toast(request(song) ? requestedText(song.title) : texts.requestFailed),
        }),
      ),
    );
  };
  state.subscribe((part) => {
    if (part === 'queue') showQueue();
    else if (part === 'mysongs') showMine();
  });
  showQueue();
  showMine();

  const root = h(
    'section',
    { class: 'panel requested-panel', 'aria-label': texts.requested },
    h(
      'div',
      { class: 'panel-scroll' },
      h('h2', { class: 'section-title' }, texts.queue, queueCount),
      queueEmpty,
      queue,
      h('h2', { class: 'section-title' }, texts.mySongs),
      mineEmpty,
      mine,
    ),
  );
  return { root, shown: () => {} };
}
