// What the browser remembers for the guest: nickname, avatar and the songs it
// requested. Private windows may refuse storage: then nothing is remembered.
const kPrefix = 'vinylo.';
export const kMaxMySongs = 100;

function read(key, fallback) {
  try {
    const text = localStorage.getItem(kPrefix + key);
    return text === null ? fallback : JSON.parse(text);
  } catch {
    return fallback;
  }
}

function write(key, value) {
  try {
    localStorage.setItem(kPrefix + key, JSON.stringify(value));
  } catch {
    // Full or refused: the page goes on without it.
  }
}

export const storage = {
  nickname: () => {
    const v = read('nickname', '');
    return typeof v === 'string' ? v : '';
  },
  setNickname: (v) => write('nickname', v),
  avatar: () => {
    const v = read('avatar', '');
    return typeof v === 'string' ? v : '';
  },
  setAvatar: (v) => write('avatar', v),
  mySongs: () => {
    const v = read('songs', []);
    return Array.isArray(v) ? v.filter((s) => s && typeof s.title === 'string').slice(0, kMaxMySongs) : [];
  },
  setMySongs: (songs) => write('songs', songs.slice(0, kMaxMySongs)),
  // This tab joined before: a reload goes straight back into the room.
  joinedInThisTab: () => {
    try {
      return sessionStorage.getItem(kPrefix + 'joined') === '1';
    } catch {
      return false;
    }
  },
  setJoinedInThisTab: () => {
    try {
      sessionStorage.setItem(kPrefix + 'joined', '1');
    } catch {
      // nothing to remember it in
    }
  },
};

// The newest request first; the same song again moves to the top.
export function rememberSong(songs, song) {
  const rest = songs.filter((s) => s.url !== song.url);
  return [song, ...rest].slice(0, kMaxMySongs);
}
