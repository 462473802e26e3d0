// A desktop client as the room sees one: a raw TCP connection speaking the
// designed GBK messages. It keeps everything the server sends as text, so a
// test can wait for a notice or a chat line to appear in it.
import { connect } from 'node:net';

let encoder = null;
// GBK bytes of `text`: the reverse of the decoder, built once.
export function gbk(text) {
  if (!encoder) {
    encoder = new Map();
    const decoder = new TextDecoder('gbk');
    for (let lead = 0x81; lead <= 0xfe; lead++) {
      for (let trail = 0x40; trail <= 0xfe; trail++) {
        if (trail === 0x7f) continue;
        const ch = decoder.decode(Uint8Array.of(lead, trail));
        if (ch.length === 1 && ch !== '\ufffd' && !encoder.has(ch)) encoder.set(ch, [lead, trail]);
      }
    }
  }
  const bytes = [];
  for (const ch of text) {
    if (ch.codePointAt(0) < 0x80) bytes.push(ch.codePointAt(0));
    else bytes.push(...(encoder.get(ch) || [0x3f]));
  }
  return Buffer.from(bytes);
}

export async function connectTcpClient(port) {
  const socket = connect({ host: '127.0.0.1', port });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('error', reject);
  });
  const decoder = new TextDecoder('gbk');
  const client = {
    // The client's own port: its address in the room is 127.0.0.1:localPort.
    localPort: socket.localPort,
    text: '',
    waiters: [],
    // ChatText: avatar, "ouutx%tx", nickname, "bq<", server address, ">cjbjk", text, "|||1"
    say(nickname, text) {
      socket.write(Buffer.concat([gbk('http://127.0.0.1/avatar.png'), gbk('ouutx%tx'), gbk(nickname), gbk('bq<127.0.0.1>cjbjk'), gbk(text), gbk('|||1')]));
    },
    waitFor(part, timeoutMs = 30000) {
      if (client.text.includes(part)) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          client.waiters = client.waiters.filter((x) => x !== w);
          reject(new Error(`the TCP client never got ${part}; it got:\n${client.text}`));
        }, timeoutMs);
        const w = {
          part,
          resolve: () => {
            clearTimeout(timer);
            resolve();
          },
        };
        client.waiters.push(w);
      });
    },
    // Closes the connection and resolves once it is closed.
    close: () =>
      new Promise((resolve) => {
        if (socket.destroyed) resolve();
        else socket.once('close', resolve).destroy();
      }),
  };
  socket.on('data', (bytes) => {
    client.text += decoder.decode(bytes, { stream: true });
    client.waiters = client.waiters.filter((w) => {
      if (!client.text.includes(w.part)) return true;
      w.resolve();
      return false;
    });
  });
  return client;
}
