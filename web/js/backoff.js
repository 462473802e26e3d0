// How long to wait before the next reconnect: 1 s, then doubling up to 30 s,
// each wait moved by up to a tenth either way so that a room full of phones
// that lost the Wi-Fi together does not come back in one burst.
export class Backoff {
  constructor({ firstMs = 1000, maxMs = 30000, jitter = 0.1, random = Math.random } = {}) {
    this.firstMs = firstMs;
    this.maxMs = maxMs;
    this.jitter = jitter;
    this.random = random;
    this.attempts = 0;
  }

  // The wait before the next try; each call counts one more failure.
  next() {
    const base = Math.min(this.maxMs, this.firstMs * 2 ** Math.min(this.attempts, 30));
    this.attempts += 1;
    const spread = base * this.jitter * (this.random() * 2 - 1);
    return Math.round(Math.min(this.maxMs, Math.max(0, base + spread)));
  }

  // After a connection that got as far as joining the room.
  reset() {
    this.attempts = 0;
  }
}
