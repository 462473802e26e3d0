// 聊天室: the chat items as bubbles (own on the right, notices centred,
// pictures and covers as pictures) and the line to write in, with the
// emoticons and pictures from the phone.
import { kPicturesPath } from '../catalog_api.js';
import { h, icon, picture } from '../dom.js';
import { texts } from '../texts.js';
import { uploadPicture } from '../upload.js';

const kMaxMessageChars = 2000;

function itemView(item, { defaultAvatar, showPicture }) {
  if (item.type === 'notice') {
    return h('li', { class: `notice${item.kind === 'local' ? ' local' : ''}` }, h('span', {}, item.text));
  }
  let content;
  if (item.type === 'chat') {
    content = h('div', { class: 'bubble' }, item.text);
  } else {
    const img = picture(item.url, { alt: '', className: 'shared' });
    content = h(
      'button',
      { type: 'button', class: 'bubble picture-bubble', 'aria-label': `${texts.viewPicture}：${item.nickname}`, onclick: () => showPicture(item.url) },
      img,
    );
  }
  return h(
    'li',
    { class: `msg${item.own ? ' own' : ''}${item.type === 'cover' ? ' cover' : ''}` },
    picture(item.avatar, { fallback: defaultAvatar, alt: '', className: 'avatar' }),
    h('div', { class: 'msg-body' }, h('div', { class: 'msg-name' }, item.nickname), content),
  );
}

export function chatView({ state, connection, emoticons, defaultAvatar, toast, showPicture }) {
  const list = h('ol', { class: 'chat-list', role: 'log', 'aria-live': 'polite', 'aria-label': texts.chat });
  const scroller = h('div', { class: 'chat-scroll' }, list);
  const nodes = new Map();
  // Lines that came while the guest was reading further up: counted on a
  // button that takes them down to the newest.
  let unseen = 0;
  const newer = h('button', { type: 'button', class: 'newer', hidden: true }, icon('down'), h('span', {}));
  const showUnseen = () => {
    newer.hidden = unseen === 0;
    newer.lastChild.textContent = `${unseen}${texts.newMessagesAfter}`;
  };

  const nearBottom = () => scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight < 80;
  const toBottom = () => {
    scroller.scrollTop = scroller.scrollHeight;
  };
  // Pictures grow the list when they arrive: keep the bottom in view.
  list.addEventListener('load', () => stick && toBottom(), true);
  let stick = true;
  scroller.addEventListener('scroll', () => {
    stick = nearBottom();
    if (stick && unseen) {
      unseen = 0;
      showUnseen();
    }
  });
  newer.addEventListener('click', () => {
    stick = true;
    toBottom();
    unseen = 0;
    showUnseen();
  });
  // The banner, the emoticons or the phone's keyboard take room: the newest
  // line stays in view.
  if (typeof ResizeObserver === 'function') new ResizeObserver(() => stick && toBottom()).observe(scroller);

  const show = ({ added, removed }) => {
    const follow = stick || nearBottom();
    for (const it of removed) {
      nodes.get(it.key)?.remove();
      nodes.delete(it.key);
    }
    const fragment = document.createDocumentFragment();
    for (const it of added) {
      const node = itemView(it, { defaultAvatar, showPicture });
      nodes.set(it.key, node);
      fragment.append(node);
    }
    list.append(fragment);
    if (follow) toBottom();
    else if (added.length) {
      unseen += added.length;
      showUnseen();
    }
  };
  show({ added: state.items, removed: [] });

  // The line to write in.
  const field = h('input', {
    type: 'text',
    class: 'message-field',
    'aria-label': texts.message,
    placeholder: texts.messagePlaceholder,
    enterKeyHint: 'send',
    maxLength: kMaxMessageChars,
    autocomplete: 'off',
  });
  const sendButton = h('button', { type: 'submit', class: 'primary send-button' }, texts.send);
  const emoticonButton = h('button', { type: 'button', class: 'tool-button', 'aria-label': texts.emoticons, 'aria-expanded': 'false' }, icon('smile'));
  const pictureButton = h('button', { type: 'button', class: 'tool-button', 'aria-label': texts.sendPicture }, icon('picture'));
  const file = h('input', { type: 'file', accept: 'image/*', class: 'hidden-file', tabIndex: -1, 'aria-hidden': 'true' });

  const panel = h('div', { class: 'emoticon-panel', hidden: true, role: 'group', 'aria-label': texts.emoticons });
  emoticons.forEach((url, i) =>
    panel.append(
      h(
        'button',
        {
          type: 'button',
          class: 'emoticon',
          'aria-label': `${texts.emoticons}${i + 1}`,
          onclick: () => {
            togglePanel(false);
            if (!connection.send({ type: 'picture', url })) toast(texts.sendFailed);
          },
        },
        h('img', { src: url, alt: '', loading: 'lazy', draggable: false }),
      ),
    ),
  );
  const togglePanel = (open = panel.hidden) => {
    panel.hidden = !open;
    emoticonButton.setAttribute('aria-expanded', String(open));
    if (open && stick) requestAnimationFrame(toBottom);
  };
  emoticonButton.addEventListener('click', () => togglePanel());
  // The phone's keyboard and the emoticons together would leave no room for
  // the chat: writing closes the emoticons.
  field.addEventListener('focus', () => togglePanel(false));

  pictureButton.addEventListener('click', () => file.click());
  file.addEventListener('change', async () => {
    const picked = file.files && file.files[0];
    file.value = '';
    if (!picked) return;
    pictureButton.disabled = true;
    toast(texts.uploading);
    try {
      const url = await uploadPicture(picked, kPicturesPath);
      if (!connection.send({ type: 'picture', url })) toast(texts.sendFailed);
      else toast('');
    } catch {
      toast(texts.uploadFailed);
    } finally {
      pictureButton.disabled = false;
    }
  });

  const form = h('form', { class: 'composer' }, emoticonButton, pictureButton, field, sendButton, file);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const text = field.value;
    if (text.trim() === '') {
      field.focus();
      return;
    }
    if (!connection.send({ type: 'chat', text })) {
      toast(texts.sendFailed);
      return;
    }
    field.value = '';
    stick = true;
  });

  const showMuted = () => {
    field.placeholder = state.muted ? texts.muted : texts.messagePlaceholder;
  };
  // Kicked: there is nothing to send to any more.
  const showConnection = () => {
    const out = state.connection === 'kicked';
    for (const control of [field, sendButton, emoticonButton, pictureButton]) control.disabled = out;
    if (out) togglePanel(false);
  };
  state.subscribe((part, detail) => {
    if (part === 'items') show(detail);
    else if (part === 'muted') showMuted();
    else if (part === 'connection') showConnection();
  });
  showMuted();

  const root = h('section', { class: 'panel chat-panel', 'aria-label': texts.chat }, h('div', { class: 'chat-area' }, scroller, newer), panel, form);
  return { root, shown: () => stick && toBottom() };
}
