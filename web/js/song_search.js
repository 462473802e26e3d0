// The song search against the catalogue, as the desktop client asks it: the
// same form, 20 songs a page, 加载更多 asks for the next page of the same
// words. Any failure (catalogue down, an answer that is not the expected
// JSON) reads 没找到, and a page that did not come is asked for again by the
// next 加载更多.
import { texts, foundText } from './texts.js';

export const kMaxResults = 10000;

export function searchForm(words, page) {
  return new URLSearchParams({ input: words, filter: 'name', type: 'qq', page: String(page) }).toString();
}

// The songs of an answer's text; null when it is not a search answer.
export function parseAnswer(text) {
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    return null;
  }
  if (!answer || typeof answer !== 'object' || !Array.isArray(answer.data)) return null;
  const str = (v) => (typeof v === 'string' ? v : '');
  return answer.data
    .filter((s) => s && typeof s === 'object')
    .map((s) => ({ title: str(s.title), singer: str(s.author), url: str(s.url), cover: str(s.pic) }));
}

export class SongSearch {
  // post(body) resolves to the answer's text or rejects.
  constructor({ post }) {
    this.post = post;
    this.words = '';
    this.page = 1;
    this.results = [];
    this.status = '';
    this.busy = false;
    this.exhausted = false;
    this.generation = 0;
  }

  // A new search for `words`; resolves to false when nothing was asked.
  async search(words) {
    words = words.trim();
    if (this.busy) return false;
    if (words === '') {
      this.status = texts.emptySearchWords;
      return false;
    }
    this.words = words;
    this.page = 1;
    this.results = [];
    this.exhausted = false;
    await this.ask(false);
    return true;
  }

  async loadMore() {
    if (this.busy || this.exhausted) return false;
    if (this.results.length === 0) {
      this.status = this.words === '' ? texts.emptySearchWords : this.status;
      return false;
    }
    this.page += 1;
    await this.ask(true);
    return true;
  }

  async ask(more) {
    this.busy = true;
    this.status = texts.loading;
    const generation = ++this.generation;
    let songs = null;
    try {
      songs = parseAnswer(await this.post(searchForm(this.words, this.page)));
    } catch {
      songs = null;
    }
    if (generation !== this.generation) return;
    this.busy = false;
    if (songs === null) {
      if (more) this.page -= 1;
      this.status = texts.nothingFound;
      return;
    }
    const room = Math.max(0, kMaxResults - this.results.length);
    this.results = this.results.concat(songs.slice(0, room));
    if (songs.length === 0 && more) {
      this.page -= 1;
      this.exhausted = true;
    }
    this.status = foundText(more ? this.results.length : songs.length);
  }
}
