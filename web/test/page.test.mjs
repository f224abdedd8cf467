// The page from disk in headless Chromium, as a person uses it: a pasted
// dump and a dropped one give downloads of the program's bytes under the
// dump's name, a refused name gives no download, a dropped file gives the
// dump hexloom-dump writes.  Screenshots at a desktop's and a phone's width
// go to $CI_ARTIFACTS (or build-wasm/artifacts).
//   node --test web/test/   (after wasm/build, which assembles build-wasm/page)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { pathToFileURL } from 'node:url';

import puppeteer from 'puppeteer-core';

const root = new URL('../../', import.meta.url);
const read = (name) => fs.readFileSync(new URL(name, root));
const pageDir = process.env.HEXLOOM_PAGE ?? new URL('build-wasm/page/', root).pathname;
const artifacts = process.env.CI_ARTIFACTS ?? new URL('build-wasm/artifacts/', root).pathname;
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';

test('the page', { skip: !fs.existsSync(chromium) && `no ${chromium}` }, async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hexloom-page-'));
  const downloads = path.join(scratch, 'downloads');
  fs.mkdirSync(downloads);
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses to run as root, as CI does.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
    userDataDir: path.join(scratch, 'profile') });
  t.after(async () => {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('requestfailed', (request) => problems.push(`request ${request.url()}`));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
  await page.waitForSelector('body[data-ready]', { timeout: 20000 });

  // Clicks a link and gives the file it downloads, by its name.
  const download = async (selector, name) => {
    await page.waitForSelector(`${selector}[aria-disabled=false]`);
    const file = path.join(downloads, name);
    fs.rmSync(file, { force: true });
    await page.click(selector);
    for (let i = 0; i < 200 && !fs.existsSync(file); ++i) await new Promise((ok) => setTimeout(ok, 50));
    return fs.readFileSync(file);
  };
  // Drops a file of these bytes on a zone, as a drag from the desktop does.
  const drop = (zone, name, bytes) => page.evaluate((zoneId, fileName, data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName));
    document.getElementById(zoneId).dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
      cancelable: true }));
  }, zone, name, [...bytes]);
  const text = (selector) => page.$eval(selector, (e) => e.textContent);

  await t.test('a pasted dump downloads as its name, the program\'s bytes', async () => {
    // A textarea makes every line end LF, which CR LF reads as.
    await page.$eval('#text', (e, dump) => { e.value = dump; },
      read('tests/fixtures/canonical-crlf.dump').toString('latin1'));
    await page.click('#decode');
    assert.deepEqual(await download('#download', 'canonical-crlf.bin'), read('tests/fixtures/canonical-crlf.bin'));
    assert.match(await text('#report'), /^pasted dump: name "canonical-crlf\.bin"/m);
  });

  await t.test('a dropped dump, read in pieces, downloads as its name', async () => {
    await drop('drop-dump', 'syntax.dump', read('tests/fixtures/syntax.dump'));
    await page.waitForFunction(() => document.getElementById('report').textContent.startsWith('syntax.dump:'));
    assert.deepEqual(await download('#download', 'syntax.bin'), read('tests/fixtures/syntax.bin'));
  });

  await t.test('a refused name gives no download until another is given', async () => {
    await page.$eval('#text', (e) => { e.value = 'Filename:../up.bin\nx\ny\n41 42\n'; });
    await page.click('#decode');
    assert.match(await text('#dump-result'), /refuses the dump's name "\.\.\/up\.bin": a dump name cannot have a \.\. component/);
    assert.equal(await page.$eval('#download', (a) => a.getAttribute('aria-disabled')), 'true');
    await page.type('#save-as', 'up.bin');
    assert.deepEqual([...await download('#download', 'up.bin')], [0x41, 0x42]);
  });

  await t.test('a pasted text in another form, or through mail, is repaired and downloads as its name', async () => {
    // No form at all: nothing to download.
    await page.$eval('#text', (e) => { e.value = 'no dump at all\n'; });
    await page.click('#repair');
    assert.match(await text('#dump-result'), /Nothing recovered/);
    assert.equal(await page.$eval('#download', (a) => a.getAttribute('aria-disabled')), 'true');
    // The example's dump quoted by a mail reader, a 0 read as O.
    const quoted = read('examples/hello.dump').toString('latin1').replaceAll('\r\n', '\n')
      .replace(' 20 ', ' 2O ').replace(/^/gm, '> ');
    await page.$eval('#text', (e, text) => { e.value = text; }, quoted);
    await page.click('#repair');
    assert.match(await text('#dump-result'), /every byte proven/);
    assert.match(await text('#report'), /^pasted text: undone: mail quotes before the lines$/m);
    assert.match(await text('#report'), /'O' mended into '0'/);
    assert.deepEqual(await download('#download', 'hello.txt'), read('examples/hello.txt'));
    // xxd's form names no file: the name typed.
    const xxd = '00000000: 4142 4344                                ABCD\n';
    await page.$eval('#save-as', (e) => { e.value = 'abcd.bin'; });
    await page.$eval('#text', (e, text) => { e.value = text; }, xxd);
    await page.click('#repair');
    assert.deepEqual([...await download('#download', 'abcd.bin')], [0x41, 0x42, 0x43, 0x44]);
  });

  await t.test('a dropped file gives the dump hexloom-dump writes', async () => {
    await page.click('#crlf');  // the example dump's line ends
    await drop('drop-file', 'hello.txt', read('examples/hello.txt'));
    await page.waitForFunction(() => !document.getElementById('dump').hidden);
    const dump = await page.$eval('#dump', (e) => e.value);
    assert.equal(dump, read('examples/hello.dump').toString('latin1').replaceAll('\r\n', '\n'));
    assert.deepEqual(await download('#dump-download', 'hello.txt.dump'), read('examples/hello.dump'));
  });

  await t.test('the keyboard reaches every control, and the page fits a phone', async () => {
    const reached = new Set();
    for (let i = 0; i < 20; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => document.activeElement.id));
    }
    for (const id of ['text', 'decode', 'repair', 'dump-file', 'save-as', 'download', 'plain-file', 'dump-name', 'make',
      'copy', 'dump-download', 'crlf']) assert.ok(reached.has(id), `Tab reaches #${id}`);
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, 'page.png'), fullPage: true });
    await page.setViewport({ width: 390, height: 844 });
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= 390, `the page is ${wide} pixels wide on a phone`);
    await page.screenshot({ path: path.join(artifacts, 'page-phone.png'), fullPage: true });
  });

  await t.test('the package\'s own browser entry, from a server, decodes as Node does', async () => {
    // The npm folder served on the loopback, with no type for .wasm: the
    // entry falls back from compileStreaming.
    const npm = new URL('npm/', root);
    const server = http.createServer((request, response) => {
      if (request.url === '/') {
        response.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>hexloom</title>');
        return;
      }
      const file = new URL(`.${new URL(request.url, 'http://x').pathname}`, npm);
      if (!file.href.startsWith(npm.href) || !fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      const type = file.pathname.endsWith('.mjs') ? 'text/javascript' : 'application/octet-stream';
      response.writeHead(200, { 'content-type': type }).end(fs.readFileSync(file));
    });
    await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
    t.after(() => server.close());
    const tab = await browser.newPage();
    tab.on('pageerror', (error) => problems.push(error.message));
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    const got = await tab.evaluate(async (dump) => {
      const hl = await import('/hexloom.mjs');
      const decoded = hl.decode(Uint8Array.from(dump, (c) => c.charCodeAt(0)));
      return { kernels: hl.kernelSet, name: decoded.name, data: [...decoded.data] };
    }, read('tests/fixtures/syntax.dump').toString('latin1'));
    assert.equal(got.kernels, 'simd128');
    assert.equal(got.name, 'syntax.bin');
    assert.deepEqual(Buffer.from(got.data), read('tests/fixtures/syntax.bin'));
    await tab.close();
  });

  assert.deepEqual(problems, []);
});
