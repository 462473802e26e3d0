// Building the page's elements. Texts always become text nodes (never
// markup): whatever a guest typed shows as the characters it is.
const kSvg = 'http://www.w3.org/2000/svg';
const kEmpty = 'data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==';

// h('button', { class: 'x', 'aria-label': '切歌', onclick: fn }, '切歌', child...)
export function h(tag, props, ...children) {
  const el = document.createElement(tag);
  setProps(el, props);
  append(el, children);
  return el;
}

export function setProps(el, props) {
  for (const [name, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (name.startsWith('on') && typeof value === 'function') {
      el.addEventListener(name.slice(2), value);
    } else if (name === 'class') {
      el.className = value;
    } else if (name in el && !name.includes('-') && name !== 'list') {
      el[name] = value;
    } else {
      el.setAttribute(name, value === true ? '' : String(value));
    }
  }
}

export function append(el, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
}

// Replaces what `el` holds.
export function fill(el, ...children) {
  el.replaceChildren();
  append(el, children);
  return el;
}

// The page's line icons, 24 x 24, drawn with the current text colour.
const kIcons = {
  smile: ['M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z', 'M8.5 14.5c1.9 2 5.1 2 7 0', 'M9 9.5v.5', 'M15 9.5v.5'],
  picture: ['M4 5h16v14H4z', 'M4 16l4.5-4.5 3.5 3.5 2.5-2.5L20 18', 'M15.5 8.5v.01'],
  users: ['M9 11a3.5 3.5 0 1 0 0-7a3.5 3.5 0 1 0 0 7z', 'M2.5 20c.6-3.6 3.2-5.5 6.5-5.5s5.9 1.9 6.5 5.5', 'M16 4.3a3.5 3.5 0 0 1 0 6.4', 'M18 14.8c1.9.8 3.1 2.5 3.5 5.2'],
  next: ['M5 5l9 7-9 7z', 'M18 5v14'],
  note: ['M9 18V6l11-2v12', 'M9 18a3 3 0 1 1-6 0a3 3 0 1 1 6 0z', 'M20 16a3 3 0 1 1-6 0a3 3 0 1 1 6 0z'],
  search: ['M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z', 'M15.5 15.5L20 20'],
  close: ['M6 6l12 12', 'M18 6L6 18'],
  chat: ['M4 5h16v11H9l-5 4z'],
  list: ['M8 6h12', 'M8 12h12', 'M8 18h12', 'M4 6v.01', 'M4 12v.01', 'M4 18v.01'],
  camera: ['M4 8h3l2-3h6l2 3h3v11H4z', 'M12 10a3.5 3.5 0 1 0 0 7a3.5 3.5 0 1 0 0-7z'],
  plus: ['M12 5v14', 'M5 12h14'],
  down: ['M12 5v14', 'M6 13l6 6 6-6'],
  offline: ['M3 3l18 18', 'M8.5 16.5a5 5 0 0 1 7 0', 'M5 13a10 10 0 0 1 5-2.7', 'M19 13a10 10 0 0 0-2.3-1.7', 'M2 9.5a15 15 0 0 1 4.4-2.8', 'M22 9.5A15 15 0 0 0 11 5.6', 'M12 20v.01'],
};

export function icon(name, extraClass = '') {
  const svg = document.createElementNS(kSvg, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('class', extraClass ? `icon ${extraClass}` : 'icon');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  for (const d of kIcons[name] || []) {
    const path = document.createElementNS(kSvg, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}

// An <img> that shows `fallback` when `src` cannot be loaded (an avatar on
// a host the phone cannot reach, a picture that is gone).
export function picture(src, { fallback = '', alt = '', className = '' } = {}) {
  const img = h('img', { class: className, alt, loading: 'lazy', decoding: 'async', draggable: false });
  img.addEventListener('error', () => {
    if (fallback && img.dataset.fellBack !== '1') {
      img.dataset.fellBack = '1';
      img.src = fallback;
    } else if (!img.classList.contains('broken')) {
      // Nothing to show: an empty picture, so the element's own look (a
      // drawn stand-in in the style sheet) shows instead of a broken icon.
      img.classList.add('broken');
      img.src = kEmpty;
    }
  });
  if (src || fallback) img.src = src || fallback;
  else {
    img.classList.add('broken');
    img.src = kEmpty;
  }
  return img;
}
