// The real programs and the real browser for the page's tests: the catalogue
// (and the server) as child processes on free loopback ports, Chromium from
// the system (never a downloaded one), phones of 390 x 844.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const build = process.env.VINYLO_BUILD_DIR || new URL('../../build', import.meta.url).pathname;
export const programs = {
  catalog: process.env.VINYLO_CATALOG || join(build, 'catalog/vinylo_catalog'),
  server: process.env.VINYLO_SERVER || join(build, 'server/vinylo_server'),
  sampleLibrary: process.env.VINYLO_SAMPLE_LIBRARY || join(build, 'tools/jukebox/vinylo_sample_library'),
  operatorServer: process.env.VINYLO_OPERATOR_SERVER || join(build, 'tests/web/vinylo_operator_server'),
};

export function tempDir(name) {
  const dir = mkdtempSync(join(tmpdir(), `vinylo-${name}-`));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// A program whose output is read line by line; waitFor(pattern) resolves to
// the first line that matches (also one already seen).
export function startProgram(path, args, { env = {}, input = false } = {}) {
  const child = spawn(path, args, {
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', ...env },
    stdio: [input ? 'pipe' : 'ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  const waiters = [];
  let ended = false;
  const take = (stream) => {
    let rest = '';
    stream.setEncoding('utf8');
    stream.on('data', (text) => {
      const parts = (rest + text).split('\n');
      rest = parts.pop();
      for (const line of parts) {
        lines.push(line);
        if (process.env.VINYLO_TEST_VERBOSE) console.error(`[${path.split('/').pop()}] ${line}`);
        for (const w of waiters.slice()) {
          if (w.pattern.test(line)) {
            waiters.splice(waiters.indexOf(w), 1);
            w.resolve(line);
          }
        }
      }
    });
  };
  take(child.stdout);
  take(child.stderr);
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => {
      ended = true;
      for (const w of waiters.splice(0)) w.reject(new Error(`${path} ended (${code ?? signal}) before: ${w.pattern}\n${lines.join('\n')}`));
      resolve(code ?? signal);
    }),
  );
  return {
    child,
    lines,
    waitFor(pattern, timeoutMs = 60000) {
      const seen = lines.find((l) => pattern.test(l));
      if (seen) return Promise.resolve(seen);
      if (ended) return Promise.reject(new Error(`${path} has ended: ${pattern}`));
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          const i = waiters.indexOf(w);
          if (i >= 0) {
            waiters.splice(i, 1);
            reject(new Error(`no line ${pattern} from ${path}:\n${lines.join('\n')}`));
          }
        }, timeoutMs);
        const done = (settle) => (value) => {
          clearTimeout(timer);
          settle(value);
        };
        const w = { pattern, resolve: done(resolve), reject: done(reject) };
        waiters.push(w);
      });
    },
    async stop() {
      if (!ended) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
}

// The sample library (made once per folder) the catalogue serves.
export async function sampleLibrary(dir) {
  const maker = startProgram(programs.sampleLibrary, [dir]);
  const code = await new Promise((resolve) => maker.child.on('exit', resolve));
  if (code !== 0) throw new Error(`the sample library was not made:\n${maker.lines.join('\n')}`);
  return dir;
}

export async function startCatalog({ library, dataDir, room, address = '127.0.0.1' }) {
  const args = ['--library', library, '--port', '0', '--address', address, '--data-dir', dataDir];
  if (room) args.push('--room', room);
  const catalog = startProgram(programs.catalog, args);
  const line = await catalog.waitFor(/^vinylo_catalog: serving http:\/\/[^:]+:\d+/);
  catalog.port = Number(line.match(/:(\d+)/)[1]);
  catalog.url = `http://127.0.0.1:${catalog.port}`;
  return catalog;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.VINYLO_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
  });
}

export const kPhone = { width: 390, height: 844 };

// A phone of its own (its own storage), opened at `url` (if any).
export async function openPhone(browser, url, { viewport = kPhone, mobile = true } = {}) {
  const context = await browser.newContext({
    viewport,
    deviceScaleFactor: mobile ? 2 : 1,
    isMobile: mobile,
    hasTouch: mobile,
    locale: 'zh-CN',
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  // What the page's Content-Security-Policy refused (it should never need to).
  page.refused = [];
  page.on('console', (m) => /Content Security Policy/i.test(m.text()) && page.refused.push(m.text()));
  if (url) await page.goto(url);
  return page;
}

// Joins the room from the page's first screen.
export async function joinRoom(page, nickname) {
  await page.getByRole('textbox', { name: '昵称' }).fill(nickname);
  await page.getByRole('button', { name: '进入聊天室' }).click();
  await page.waitForFunction(() => window.vinylo && window.vinylo.state.connection === 'joined');
}

// A loopback port free at this moment (for a program that cannot be told to
// choose one itself and say which).
export async function freePort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}
