// The room records at most 32 bytes of a name in the desktop clients'
// encoding (GBK: a byte for ASCII, two for a Chinese character, four for what
// only GB18030 has), cut at a character boundary. The page cuts the same way,
// so the name a guest sees while typing is the name the room keeps.
export const kMaxNicknameBytes = 32;

export function gbkBytes(ch) {
  const code = ch.codePointAt(0);
  if (code < 0x80) return 1;
  return code > 0xffff ? 4 : 2;
}

// `text` without line breaks and control characters, blanks at both ends
// removed, cut to `maxBytes`.
export function boundNickname(text, maxBytes = kMaxNicknameBytes) {
  // eslint-disable-next-line no-control-regex
  const clean = String(text).replace(/[\u0000-\u001f\u007f]+/g, ' ').trim();
  let out = '';
  let bytes = 0;
  for (const ch of clean) {
    const size = gbkBytes(ch);
    if (bytes + size > maxBytes) break;
    out += ch;
    bytes += size;
  }
  return out.trim();
}
