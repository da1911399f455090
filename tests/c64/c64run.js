// Runs a C64 program (.prg) or cartridge image (.crt) in VICE's cycle-exact
// x64sc core (the EmulatorJS build of it) in headless Chromium, and writes the
// emulator's screen of consecutive fields:
//
//   node c64run.js PROGRAM OUTDIR [--warmup FIELDS] [--fields N]
//
// The emulator runs FIELDS fields (default 300) at full speed, then one field
// at a time: after each, its raw frame (384 x 272, the display window at x 32,
// y 35) is taken with RetroArch's screenshot command while the emulator waits,
// and written to OUTDIR/NNNN.rgb as 3 bytes a pixel, top row first. One field
// a step: the page's requestAnimationFrame is held, and each step hands the
// emulator's main loop its calls.
//
// The files are served to the browser on 127.0.0.1 only, on a free port;
// nothing is fetched from elsewhere. CHROMIUM names the browser
// (default /usr/bin/chromium).
'use strict';
const fs = require('fs');
const os = require('os');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const modules = path.join(__dirname, 'node_modules', '@emulatorjs');
const emulatorData = path.join(modules, 'emulatorjs', 'data');
const coreData = path.join(modules, 'core-vice_x64sc');

function usage(message) {
  process.stderr.write(`c64run: ${message}\nusage: node c64run.js PROGRAM OUTDIR [--warmup FIELDS] [--fields N]\n`);
  process.exit(2);
}

function parseArguments(argv) {
  const options = {warmup: 300, fields: 10};
  const positional = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--warmup' || argv[i] === '--fields') {
      const value = Number(argv[++i]);
      if (!Number.isInteger(value) || value < 0) usage(`${argv[i - 1]} takes a whole number`);
      options[argv[i - 1].slice(2)] = value;
    } else {
      positional.push(argv[i]);
    }
  }
  if (positional.length !== 2) usage('a program and an output folder');
  [options.program, options.out] = positional;
  return options;
}

// The page: the emulator in a 768 x 544 box, its main loop's frames held when
// stepping is on.
function page(gameName) {
  return `<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><div style="width:768px;height:544px"><div id="game"></div></div>
<script>
const realFrame = window.requestAnimationFrame.bind(window);
window.c64held = [];
window.c64stepping = false;
window.requestAnimationFrame = callback => {
  if (!window.c64stepping) return realFrame(callback);
  window.c64held.push(callback);
  return 1;
};
window.c64step = () => {
  const held = window.c64held;
  window.c64held = [];
  held.forEach(callback => callback(performance.now()));
};
EJS_player = '#game';
EJS_core = 'vice_x64sc';
EJS_gameUrl = '/game/${gameName}';
EJS_pathtodata = '/data/';
EJS_startOnLoaded = true;
EJS_DEBUG_XX = true;
EJS_disableDatabases = true;
EJS_disableLocalStorage = true;
EJS_volume = 0;
</script>
<script src="/data/loader.js"></script></body></html>`;
}

const types = {'.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.wasm': 'application/wasm', '.html': 'text/html'};

// Serves the page, the emulator's files and the program, nothing else.
function serve(options) {
  const gameName = path.basename(options.program);
  const server = http.createServer((request, response) => {
    const url = decodeURIComponent(request.url.split('?')[0]);
    let file = null;
    if (url === '/') {
      response.writeHead(200, {'content-type': 'text/html'});
      response.end(page(gameName));
      return;
    }
    if (url === `/game/${gameName}`) file = options.program;
    else if (url.startsWith('/data/cores/')) file = path.join(coreData, url.slice('/data/cores/'.length));
    else if (url.startsWith('/data/')) file = path.join(emulatorData, url.slice('/data/'.length));
    const root = file === options.program ? file : url.startsWith('/data/cores/') ? coreData : emulatorData;
    if (!file || !path.resolve(file).startsWith(path.resolve(root)) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'content-type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  if (!fs.existsSync(options.program)) usage(`no such file: ${options.program}`);
  fs.mkdirSync(options.out, {recursive: true});
  const server = await serve(options);
  const args = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--mute-audio'];
  // Chromium's sandbox does not run as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // The browser's profile and temporary files go into a folder of this run's
  // own, removed at the end: Chromium removes some of its files only after it
  // has gone, too late for whoever looks at the temporary folder next. (Its
  // socket's path must stay short: a folder made in the temporary folder.)
  const own = fs.mkdtempSync(path.join(os.tmpdir(), 'c64run-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: path.join(own, 'profile'),
    env: {...process.env, TMPDIR: own},
    args,
  });
  try {
    const tab = await browser.newPage();
    const log = [];
    tab.on('console', message => log.push(message.text()));
    tab.on('pageerror', error => log.push(String(error)));
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    try {
      await tab.waitForFunction(() => window.EJS_emulator && window.EJS_emulator.started,
        {timeout: 60000, polling: 100});
    } catch (error) {
      throw new Error(`the emulator did not start:\n${log.join('\n')}`);
    }
    const warmup = options.warmup;
    await tab.evaluate(() => window.EJS_emulator.gameManager.toggleFastForward(1));
    await tab.waitForFunction(fields => window.EJS_emulator.gameManager.getFrameNum() >= fields,
      {timeout: 120000, polling: 20}, warmup);
    await tab.evaluate(() => {
      window.EJS_emulator.gameManager.toggleFastForward(0);
      window.c64stepping = true;
    });
    // The frames asked for before stepping began run out here.
    await new Promise(resolve => setTimeout(resolve, 200));
    const fields = [];
    for (let i = 0; i < options.fields; i++) {
      const shot = await tab.evaluate(async () => {
        const manager = window.EJS_emulator.gameManager;
        window.c64step();
        const field = manager.getFrameNum();
        // Paused, the main loop still takes commands but runs no field: it
        // takes the screenshot in its next calls.
        manager.toggleMainLoop(0);
        let taken = false;
        const screenshot = manager.screenshot().then(png => {
          taken = true;
          return png;
        });
        while (!taken) {
          window.c64step();
          await new Promise(resolve => setTimeout(resolve, 5));
        }
        const png = await screenshot;
        if (manager.getFrameNum() !== field) throw new Error('the emulator ran on while paused');
        manager.toggleMainLoop(1);
        const bitmap = await createImageBitmap(new Blob([png], {type: 'image/png'}));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        const rgb = new Uint8Array(bitmap.width * bitmap.height * 3);
        for (let p = 0, q = 0; p < rgba.length; p += 4) {
          rgb[q++] = rgba[p];
          rgb[q++] = rgba[p + 1];
          rgb[q++] = rgba[p + 2];
        }
        let text = '';
        for (let k = 0; k < rgb.length; k += 0x8000) text += String.fromCharCode(...rgb.subarray(k, k + 0x8000));
        return {field, width: bitmap.width, height: bitmap.height, rgb: btoa(text)};
      });
      if (shot.width !== 384 || shot.height !== 272)
        throw new Error(`the screenshot is ${shot.width} x ${shot.height}, not 384 x 272`);
      fs.writeFileSync(path.join(options.out, `${String(i).padStart(4, '0')}.rgb`),
        Buffer.from(shot.rgb, 'base64'));
      fields.push(shot.field);
    }
    // The emulator's own count of each capture's field, one a line.
    fs.writeFileSync(path.join(options.out, 'fields.txt'), fields.join('\n') + '\n');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(own, {recursive: true, force: true, maxRetries: 10, retryDelay: 100});
  }
}

main().catch(error => {
  process.stderr.write(`c64run: ${error.stack || error}\n`);
  process.exit(1);
});
