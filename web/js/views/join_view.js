// The first screen: a nickname and an avatar, then 进入聊天室.
import { kPicturesPath } from '../catalog_api.js';
import { h, icon, picture } from '../dom.js';
import { boundNickname } from '../nickname.js';
import { texts } from '../texts.js';
import { uploadPicture } from '../upload.js';

// avatars: the catalogue's avatar addresses; chosen: the remembered one.
export function joinView({ avatars, nickname, avatar, defaultAvatar, onJoin }) {
  let chosen = avatar || avatars[0] || defaultAvatar;
  const error = h('p', { class: 'join-error', role: 'alert' });
  const field = h('input', {
    id: 'nickname',
    type: 'text',
    autocomplete: 'nickname',
    enterKeyHint: 'go',
    placeholder: texts.nicknamePlaceholder,
    value: nickname,
    maxLength: 32,
  });
  field.addEventListener('input', () => {
    const bounded = boundNickname(field.value);
    // Only a cut is applied while typing; blanks at the ends go on joining.
    if (bounded.length < field.value.trim().length) field.value = bounded;
    error.textContent = '';
  });

  const preview = picture(chosen, { fallback: defaultAvatar, className: 'join-avatar', alt: '' });
  const grid = h('div', { class: 'avatar-grid', role: 'group', 'aria-label': texts.avatar });
  const choices = [];
  const choose = (url) => {
    chosen = url;
    preview.dataset.fellBack = '';
    preview.src = url;
    for (const c of choices) c.setAttribute('aria-pressed', String(c.dataset.url === url));
  };
  const addChoice = (url, label) => {
    const b = h(
      'button',
      { type: 'button', class: 'avatar-choice', 'aria-label': label, 'aria-pressed': String(url === chosen), onclick: () => choose(url) },
      picture(url, { fallback: defaultAvatar, alt: '' }),
    );
    b.dataset.url = url;
    choices.push(b);
    return b;
  };
  avatars.forEach((url, i) => grid.append(addChoice(url, `${texts.avatar}${i + 1}`)));
  if (chosen && !avatars.includes(chosen)) grid.append(addChoice(chosen, texts.myPhoto));

  const file = h('input', { type: 'file', accept: 'image/*', class: 'hidden-file', tabIndex: -1, 'aria-hidden': 'true' });
  const upload = h('button', { type: 'button', class: 'avatar-upload' }, icon('camera'), h('span', {}, texts.uploadAvatar));
  upload.addEventListener('click', () => file.click());
  file.addEventListener('change', async () => {
    const picked = file.files && file.files[0];
    file.value = '';
    if (!picked) return;
    upload.disabled = true;
    upload.lastChild.textContent = texts.uploading;
    try {
      const url = await uploadPicture(picked, kPicturesPath);
      const existing = choices.find((c) => c.dataset.url === url);
      if (!existing) grid.append(addChoice(url, texts.myPhoto));
      choose(url);
    } catch {
      error.textContent = texts.uploadFailed;
    } finally {
      upload.disabled = false;
      upload.lastChild.textContent = texts.uploadAvatar;
    }
  });

  const form = h(
    'form',
    { class: 'join-card', novalidate: true },
    h('div', { class: 'join-logo' }, icon('note', 'join-logo-icon')),
    h('h1', {}, texts.appTitle),
    h('p', { class: 'join-hint' }, texts.joinHint),
    h('div', { class: 'join-preview' }, preview),
    grid,
    upload,
    file,
    h('label', { class: 'field-label', htmlFor: 'nickname' }, texts.nickname),
    field,
    error,
    h('button', { type: 'submit', class: 'primary join-button' }, texts.join),
  );
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const name = boundNickname(field.value);
    if (name === '') {
      error.textContent = texts.nicknameEmpty;
      field.focus();
      return;
    }
    field.value = name;
    onJoin({ nickname: name, avatar: chosen });
  });
  return h('main', { class: 'join-screen' }, form);
}
