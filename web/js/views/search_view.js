// 在线点歌: the catalogue's search; a tap on a song requests it.
import { h, icon, picture, fill } from '../dom.js';
import { texts, requestedText } from '../texts.js';

export function songRow({ song, onTap, action, extra }) {
  return h(
    'li',
    {},
    h(
      'button',
      { type: 'button', class: 'song-row', onclick: onTap },
      picture(song.cover, { alt: '', className: 'song-cover' }),
      h('span', { class: 'song-text' }, h('span', { class: 'song-title' }, song.title), h('span', { class: 'song-singer' }, song.singer)),
      extra ? h('span', { class: 'song-extra' }, extra) : null,
      h('span', { class: 'song-action' }, action),
    ),
  );
}

// request(song) sends it and says whether it went.
export function searchView({ search, request, toast }) {
  const field = h('input', {
    type: 'search',
    class: 'search-field',
    'aria-label': texts.searchField,
    placeholder: texts.searchPlaceholder,
    enterKeyHint: 'search',
    autocomplete: 'off',
    maxLength: 100,
  });
  const button = h('button', { type: 'submit', class: 'primary search-button', 'aria-label': texts.searchButton }, icon('search'), h('span', {}, texts.searchButton));
  const status = h('p', { class: 'search-status', role: 'status' }, texts.searchHint);
  const results = h('ul', { class: 'song-list', 'aria-label': texts.search });
  const more = h('button', { type: 'button', class: 'load-more', hidden: true }, texts.loadMore);

  const showResults = () => {
    fill(
      results,
      search.results.map((song) =>
        songRow({
          song,
          action: '点歌',
          onTap: () => {
            const sent = request(song);
            status.textContent = sent ? requestedText(song.title) : texts.requestFailed;
            toast(status.textContent);
          },
        }),
      ),
    );
  };
  const showState = () => {
    status.textContent = search.status || texts.searchHint;
    more.hidden = search.results.length === 0;
    more.disabled = search.busy || search.exhausted;
    more.textContent = search.busy && search.page > 1 ? texts.pleaseWait : texts.loadMore;
    button.disabled = search.busy;
  };

  const form = h('form', { class: 'search-bar', role: 'search' }, field, button);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    field.blur();
    const asked = search.search(field.value);
    showState();
    if (!search.busy) {
      if (search.status === texts.emptySearchWords) toast(texts.emptySearchWords);
      return;
    }
    fill(results);
    await asked;
    showResults();
    showState();
  });
  more.addEventListener('click', async () => {
    const before = search.results.length;
    const asked = search.loadMore();
    showState();
    await asked;
    if (search.results.length !== before) showResults();
    showState();
  });

  const root = h(
    'section',
    { class: 'panel search-panel', 'aria-label': texts.search },
    form,
    h('div', { class: 'panel-scroll' }, status, results, more),
  );
  return { root, shown: () => {} };
}
